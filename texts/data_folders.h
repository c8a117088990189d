// The folders of the program's data files on Linux: the installation's data
// folder (read only once installed) and the user's own data folder, which
// takes every file the program writes.
#pragma once

#include <string>

namespace datafolder {

// The folder of the running executable, or "<prefix>/share/quorvane" when
// the executable lies in "<prefix>/bin" and that folder exists. "" when the
// executable cannot be found.
std::u16string installation();

// "$XDG_DATA_HOME/Quorvane" when XDG_DATA_HOME is an absolute path, else
// "$HOME/.local/share/Quorvane"; "" when neither is known.
std::u16string user();

}  // namespace datafolder
