// The rules of the Import dialog without the dialog: when OK is offered,
// what OK finds before the import starts, and what a failed import says.
#pragma once

#include <string>
#include <string_view>

#include "exchange/gedcom_errors.h"
#include "exchange/gedcom_import.h"
#include "platform/host.h"
#include "texts/text_ids.h"

namespace importform {

constexpr size_t kMaxPathChars = 1024;

// Text ids of the dialog's messages.
constexpr int kFileMissing = txt::kFileNotExist;          // File "%s" not exist.
constexpr int kCreateFolder = txt::kFolderMissingCreate;  // The folder "%s" doesn't exist. Do you want to create it?
constexpr int kCannotCreateFolder = txt::kCantCreateDirectory;  // Can't create directory "%s".
constexpr int kCannotCreateFile = txt::kCantCreateFile;         // Can't create file "%s".
constexpr int kIsOpenDatabase = txt::kFileIsOpenDatabase;       // the file is the open database
constexpr int kOverwrite = txt::kFileExistsOverwrite;           // The file ... already exist. Overwrite?

// The format list's one entry: the import runs for a format whose name
// names GEDCOM.
inline constexpr char16_t kGedcomFormat[] = u"GEDCOM 5.5";
bool is_gedcom_format(std::u16string_view format);

// The file types the file chooser offers: GEDCOM files first, then every
// file, in the interface language.
std::u16string file_filter();

// OK is offered while both fields are filled.
bool ok_enabled(std::u16string_view file, std::u16string_view folder);

enum class Check {
  ready,           // run the import
  file_missing,    // kFileMissing with the file, stay
  folder_missing,  // ask kCreateFolder; on Yes create it (kCannotCreateFolder when that fails)
};
// The file must be a file (a folder does not count); the folder must exist.
Check check(std::u16string_view file, std::u16string_view folder);

// Creates the folder with every missing parent: 0, or 1 when it still does
// not exist afterwards.
[[nodiscard]] int create_folder(const std::u16string& folder);

// The import's options for the dialog's fields: the code page of "ANSI"
// files from the interface language, the open database to protect.
gedcom::ImportOptions options(std::u16string_view file, std::u16string_view folder, std::u16string_view open_database);

// The message of a failed import with its argument, or 0 when there is none
// to show (the error list or the refusing window has said it, or the user
// declined).
int failure_message(gedcom::ImportStatus status);

// The text of the id with its "%s" filled; the table's CR LF line breaks
// become plain LF for the message box.
std::u16string message_text(int text_id, const std::u16string& argument);
// Shows that text through the host.
core::Answer tell(int text_id, const std::u16string& argument, core::Buttons buttons = core::Buttons::Ok);

// The words before a problem of a line in the error list ("Line 12"), in
// the interface language.
gedcom::LineLabel problem_line_label();

// The error list's text file (UTF-8, CR LF), written whole or not at all.
[[nodiscard]] int save_error_list(const std::u16string& path, const std::string& text);

}  // namespace importform
