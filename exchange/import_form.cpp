/*
 * Helpers without state of their own: the two path fields pass through ok_enabled and check, then
 * options packs them for the import. Texts are fetched in the current interface language on each
 * call.
 */
#include "exchange/import_form.h"

#include "exchange/gedcom_text.h"
#include "store/fileutil.h"
#include "store/strutil.h"
#include "texts/uitext.h"

namespace importform {

// A case-sensitive substring match: "GEDCOM 5.5" passes, "gedcom" does not.
bool is_gedcom_format(std::u16string_view format) { return format.find(u"GEDCOM") != std::u16string_view::npos; }

// Lengths count UTF-16 units: 1024 is accepted, 1025 is not.
bool ok_enabled(std::u16string_view file, std::u16string_view folder) {
  return !file.empty() && !folder.empty() && file.size() <= kMaxPathChars && folder.size() <= kMaxPathChars;
}

std::u16string file_filter() {
  return uitext::get_text(txt::kGedcomFilesFilter) + u";;" + uitext::get_text(txt::kAllFilesFilter);
}

// The views need not end in a null, so each is copied before its pointer is passed on. The file is
// tested first: with both missing, the answer is file_missing.
Check check(std::u16string_view file, std::u16string_view folder) {
  const std::u16string f(file);
  if (!fileutil::exists(f.c_str()) || fileutil::is_directory(f.c_str())) return Check::file_missing;
  const std::u16string d(folder);
  if (!fileutil::is_directory(d.c_str())) return Check::folder_missing;
  return Check::ready;
}

// A plain file already holding the name still gives 1.
int create_folder(const std::u16string& folder) {
  if (fileutil::create_directories(folder.c_str()) == 0) return 0;
  // Made meanwhile by someone else is as good.
  return fileutil::is_directory(folder.c_str()) ? 0 : 1;
}

gedcom::ImportOptions options(std::u16string_view file, std::u16string_view folder, std::u16string_view open_database) {
  gedcom::ImportOptions o;
  o.gedcom_path = file;
  o.target_folder = folder;
  o.open_database = open_database;
  o.code_page = gedcom::code_page_for_language(uitext::current_code());
  return o;
}

int failure_message(gedcom::ImportStatus status) { return gedcom::failure_message(status); }

// The lambda captures nothing, so it may outlive this call.
gedcom::LineLabel problem_line_label() {
  return [](int line) {
    return strutil::wide_to_utf8(
        uitext::format_text(txt::kImportProblemLine, strutil::utf8_to_wide(std::to_string(line)).c_str(), nullptr));
  };
}

// The uitext:: qualifier keeps this from calling itself.
std::u16string message_text(int text_id, const std::u16string& argument) {
  return uitext::message_text(text_id, argument);
}

core::Answer tell(int text_id, const std::u16string& argument, core::Buttons buttons) {
  return core::host().message(message_text(text_id, argument), buttons);
}

int save_error_list(const std::u16string& path, const std::string& text) {
  return fileutil::write_all(path.c_str(), text.data(), text.size());
}

}  // namespace importform
