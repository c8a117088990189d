// The open and save file dialogs and the wait for a started program, on the
// host of the core (platform/host.h): headless, every dialog answers
// "cancelled". These run on the user-interface thread only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/host.h"

namespace osutil {

using Window = core::Window;

// The open-file dialog with the chosen path in the buffer (size characters with
// the terminator). With multiple set the buffer holds a list ended by an empty
// string: one file gives its full path; several give the folder, then each name.
// Null buffer or size 0: 10102. Cancel, or a choice that does not fit: 10304.
// The filter lists the file types offered, the first one chosen ("Name
// (*.ext);;Name (*)"); null or empty: every file.
[[nodiscard]] int choose_open_file(char16_t* buffer, size_t size, const char16_t* initial_folder,
                     bool multiple = false, const char16_t* filter = nullptr);

// The save-file dialog, as choose_open_file for one file.
[[nodiscard]] int choose_save_file(char16_t* buffer, size_t size, const char16_t* initial_folder);

// Used around the wait for a started program.
Window begin_process_wait();
void end_process_wait(Window window);

}  // namespace osutil
