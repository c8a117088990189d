/*
 * Judges language files by loading them and creates the file of a new language. check_file sorts a
 * path into one of four states; unloaded_files applies it to the paths the text table could not
 * take, and refusal_text turns a state into a message id. For a new language, write_new_language
 * builds a small document, makes sure the user's folder exists and saves it packed.
 */
#include "texts/language_set.h"

#include <cstring>

#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "store/xml.h"
#include "texts/text_ids.h"
#include "texts/uitext.h"

namespace langset {

FileState check_file(const std::u16string& path) {
  KeepLastError keep;
  xml document(0);
  XmlCursorHandle cursor = 0;
  // Existence is tested before loading, so that an absent file is told apart from a damaged one.
  if (path.empty() || !fileutil::exists(path.c_str())) return FileState::missing;
  if (document.load_from_encrypted_file(&cursor, path.c_str(), nullptr)) return FileState::unreadable;
  char root[32] = {};
  // A document whose root name cannot be read counts as foreign too.
  if (document.get_root_name(0, root, sizeof root) || std::strcmp(root, "rcstrings") != 0) return FileState::foreign;
  return FileState::loadable;
}

int refusal_text(FileState state) {
  switch (state) {
    case FileState::loadable:
      return 0;
    case FileState::missing:
      return txt::kFileNotExist;  // File "%s" not exist.
    case FileState::unreadable:
      return txt::kFileDamaged;  // The file "%s" is damaged or has an unknown format.
    case FileState::foreign:
      return txt::kNotLanguageFile;  // The file "%s" is not a language file.
  }
  return 0;
}

std::u16string language_path(int index) {
  const std::u16string name = uitext::file_name(index);
  if (name.empty()) return u"";
  const std::u16string folder = uitext::program_folder(index);
  return fileutil::join_path(folder.c_str(), name.c_str());
}

std::vector<UnloadedFile> unloaded_files() {
  std::vector<UnloadedFile> files;
  for (std::u16string& path : uitext::files_not_loaded()) {
    const FileState state = check_file(path);
    if (state == FileState::loadable) continue;  // only past the limit
    // The name is taken before the path is moved into the list, since the move leaves the path
    // without its text.
    std::u16string name = fileutil::name_part(path.c_str());
    files.push_back({std::move(path), std::move(name), state});
  }
  return files;
}

std::u16string new_file_name(const char* tag) { return u"Quorvane-" + strutil::utf8_to_wide(tag ? tag : "") + u".lng"; }

std::u16string new_file_path(const char* tag) {
  const std::u16string folder = uitext::program_folder();
  if (folder.empty()) return u"";
  return fileutil::join_path(folder.c_str(), new_file_name(tag).c_str());
}

int make_user_folder() {
  const std::u16string folder = uitext::program_folder();
  if (folder.empty()) return err::fail(err::create);
  if (fileutil::is_directory(folder.c_str())) return 0;
  return fileutil::create_directories(folder.c_str());
}

int write_new_language(const langtable::WindowsLanguage& language, const std::u16string& path) {
  if (path.empty() || !language.name) return err::fail(err::bad_parameter);
  xml document(0);
  // The order matters: the root must exist before its attribute, and the "str" element before its
  // id and text. The first failure ends the chain, so the folder is made only once the document is
  // complete. That folder is the user's data folder whatever the path says, so a path elsewhere
  // needs a folder that already exists.
  if (document.create(nullptr, "rcstrings") || document.set_attr_int(0, "rcstrings/icode", language.id) ||
      document.append(0, "rcstrings/str") ||
      document.set_attr_int(0, "rcstrings/str/id", uitext::kDisplayNameId) ||
      document.set_text(0, "rcstrings/str", language.name) || make_user_folder()) {
    return 1;
  }
  return document.save_packed(0, path.c_str(), xml::kPackCompressCrypt);
}

std::vector<int> language_ids() {
  std::vector<int> ids;
  // Position i in the result is language index i of the set; repeated ids are kept.
  for (int i = 0; i < uitext::count(); ++i) ids.push_back(uitext::code(i));
  return ids;
}

}  // namespace langset
