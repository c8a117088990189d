// The rules of the Export dialog without the dialog: the output file's
// name, what OK is offered for, and the export flags of its omit boxes.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "exchange/export_filter.h"
#include "exchange/import_form.h"

class ChartGraph;

namespace exportform {

using importform::kMaxPathChars;

// The formats of the format list: the own format (offered only for the
// selected genera) and GEDCOM.
enum class Format { own, gedcom };
inline constexpr char16_t kOwnExtension[] = u"qvn";
inline constexpr char16_t kGedcomExtension[] = u"ged";
const char16_t* extension_of(Format format);

// The name with the extension: from the name's last "." on it is replaced;
// a name whose only "." is its first character keeps its text with that
// "." made "_"; a name without "." gets it appended.
std::u16string with_extension(std::u16string_view name, std::u16string_view extension);

// The file field's text when the whole database is exported: the
// database's file name as a GEDCOM file.
std::u16string whole_database_name(std::u16string_view database_path);

// OK is offered while both fields are filled.
bool ok_enabled(std::u16string_view folder, std::u16string_view file);

// The folder and the file name joined.
std::u16string join(std::u16string_view folder, std::u16string_view file);

// The seven omit boxes, in the order of the dialog.
constexpr int kOmitBoxes = 7;
using Omitted = std::array<bool, kOmitBoxes>;

// ExportFlags: only the selected people for the selected genera; each
// kind of data kept whose box is not ticked.
int flags(bool selected_genera, const Omitted& omitted);

// Whether anyone is selected on the chart of selected genera: with nobody
// selected there is nothing to export, and nothing is written.
bool anyone_selected(const ChartGraph& graph);
inline constexpr int kNobodySelected = txt::kExportNobodySelected;

// The status bar's line after an export: the file written and the number
// of persons in it; text_id: another line of the same two values (a site).
std::u16string written_message(std::u16string_view path, int persons, int text_id = txt::kExportWritten);

}  // namespace exportform
