// The services that need a window: dispatching pending events during long work,
// the open and save file dialogs, and keeping the caller's window out of reach
// while a started program is waited for. The user interface installs its own
// hooks at start-up; until then (and in headless tests) nothing is dispatched
// and every dialog answers "cancelled". These run on the user-interface thread
// only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace osutil {

// A window of the user interface, opaque here.
using Window = void*;
// Stands for the active window.
inline const Window kActiveWindow = reinterpret_cast<Window>(static_cast<std::intptr_t>(-1));

struct FileDialogRequest {
  // Save dialog: asks before overwriting an existing file, refuses read-only
  // files and keeps the file out of the recent documents. Open dialog: the
  // chosen files must exist.
  bool save = false;
  bool multiple = false;  // open dialog: several files may be chosen, from one folder
  std::u16string initial_folder;
};

struct UiHooks {
  // Dispatches the pending events of the window (kActiveWindow: the active one)
  // while it exists. A quit request met here must stay pending, not be dropped,
  // so that closing the program during long work is not lost.
  std::function<void(Window)> pump_messages;
  // Shows the dialog owned by the active window, without a file-type filter;
  // fills chosen with full paths and returns true, or false when cancelled.
  std::function<bool(const FileDialogRequest&, std::vector<std::u16string>& chosen)> choose_files;
  // Disables the active window and returns it (null when there is none).
  std::function<Window()> begin_process_wait;
  // Enables that window again and brings it to the front.
  std::function<void(Window)> end_process_wait;
};

// Installs the hooks; a member left empty keeps its headless behaviour.
void install_ui_hooks(UiHooks hooks);
// Back to the headless behaviour.
void remove_ui_hooks();

// Dispatches the window's pending events; a null window does nothing. Returns 1.
int pump_messages(Window window);

// The open-file dialog with the chosen path in the buffer (size characters with
// the terminator). With multiple set the buffer holds a list ended by an empty
// string: one file gives its full path; several give the folder, then each name.
// Null buffer or size 0: 10102. Cancel, or a choice that does not fit: 10304.
[[nodiscard]] int choose_open_file(char16_t* buffer, size_t size, const char16_t* initial_folder,
                     bool multiple = false);

// The save-file dialog, as choose_open_file for one file.
[[nodiscard]] int choose_save_file(char16_t* buffer, size_t size, const char16_t* initial_folder);

// Used around the wait for a started program.
Window begin_process_wait();
void end_process_wait(Window window);

// A stand-in user interface for tests: installs itself for its lifetime, answers
// the dialogs from a script and records what was asked of it.
class FakeUi {
 public:
  FakeUi();
  ~FakeUi();
  FakeUi(const FakeUi&) = delete;
  FakeUi& operator=(const FakeUi&) = delete;

  // The next dialog answers: the chosen paths, or nullopt for cancel. With no
  // answer left a dialog is cancelled.
  std::deque<std::optional<std::vector<std::u16string>>> answers;
  Window active = nullptr;  // what begin_process_wait disables

  std::vector<FileDialogRequest> requests;
  std::vector<Window> pumped;
  int disabled = 0;           // begin_process_wait calls
  int enabled = 0;            // end_process_wait calls
  bool window_enabled = true;
  Window raised = nullptr;    // the window last brought to the front
};

}  // namespace osutil
