// What opening a document or an "app:" link means: a story for the story
// window, a file or address for the program registered for its extension, a
// person to show, a missing file, or something refused. Paths come from
// database records and from generated HTML, so they are hostile: a local
// file must lie inside the store folder (after "..", "." and symbolic links
// are resolved), and programs and scripts are never opened.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace docopen {

enum class Action {
  Nothing,   // nothing to open
  Story,     // path: the story's store name ("\" separators)
  Launch,    // path: the file or address, extension: for the program lookup
  Person,    // person_id: the person to show
  Missing,   // path: the full path of the file that does not exist
  Refused,   // path: what was refused (outside the store, or a program)
};

struct Target {
  Action action = Action::Nothing;
  std::u16string path;
  std::u16string extension;  // lower case, without the dot
  int person_id = 0;
  bool operator==(const Target&) const = default;
};

// The file system as the opener sees it; tests give their own.
struct Disk {
  std::function<bool(const std::u16string&)> exists;
  // The path with its symbolic links resolved; "" when it cannot be.
  std::function<std::u16string(const std::u16string&)> canonical;
  // The file's content starts as a program does (ELF, "#!", "MZ").
  std::function<bool(const std::u16string&)> is_program;
};
Disk real_disk();

// The extension after the last "." of the name part, lower case; "" when
// the name has none.
std::u16string extension_of(std::u16string_view path);
// Extensions of programs, scripts and launchers.
bool is_program_extension(std::u16string_view extension);

// A document: an address ("http:", "https:", "ftp:", "mailto:"), a path after
// "file://" or an absolute path when absolute is set, else a path relative
// to the store folder ("/" or "\" separators).
Target classify_document(std::u16string_view path, bool absolute, std::u16string_view store, const Disk& disk);
// The target of an "app:" link: a person id (digits only), or a percent-
// encoded file path (longer than 4 characters, with a separator).
Target classify_link(std::u16string_view target, std::u16string_view store, const Disk& disk);

// The help's start page in the data folder: the Hungarian pages for the
// Hungarian language (index 1), the English ones for every other.
std::u16string help_page(std::u16string_view data_folder, int language_index);

}  // namespace docopen
