// Pieces shared by the units of the open database (opening, saving,
// closing); not for other callers.
#pragma once

namespace family {

// Releases g_mmfiles_cursor when it is open.
void release_mmfiles_cursor();

// Starts the last save of a close: like save_database, but an earlier failed
// save is not told to the user, because the close asks about its own.
void start_final_save();

}  // namespace family
