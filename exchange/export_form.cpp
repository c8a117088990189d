/*
 * Turns the dialog's values into the output file's name, the filter's flag word and the status
 * line. The functions keep no state and open no file.
 */
#include "exchange/export_form.h"

#include "model/chart_graph.h"
#include "store/strutil.h"
#include "texts/text_ids.h"
#include "texts/uitext.h"

namespace exportform {

const char16_t* extension_of(Format format) { return format == Format::own ? kOwnExtension : kGedcomExtension; }

std::u16string with_extension(std::u16string_view name, std::u16string_view extension) {
  std::u16string out(name);
  const size_t dot = out.rfind(u'.');
  if (dot == std::u16string::npos) {
    out += u'.';
  } else if (dot == 0) {
    // ".tree" becomes "_tree.ged", while "tree.old.db" becomes "tree.old.ged".
    out[0] = u'_';
    out += u'.';
  } else {
    out.resize(dot + 1);
  }
  out += extension;
  return out;
}

std::u16string whole_database_name(std::u16string_view database_path) {
  // The folder is cut off first, since with_extension would take a "." in it for the start of an
  // extension. An empty name stays empty instead of becoming ".ged".
  const size_t slash = database_path.find_last_of(u"/\\");
  const std::u16string_view name = slash == std::u16string_view::npos ? database_path : database_path.substr(slash + 1);
  if (name.empty()) return std::u16string();
  return with_extension(name, kGedcomExtension);
}

bool ok_enabled(std::u16string_view folder, std::u16string_view file) { return importform::ok_enabled(folder, file); }

std::u16string join(std::u16string_view folder, std::u16string_view file) {
  std::u16string out(folder);
  if (!out.empty() && out.back() != u'/') out += u'/';
  out += file;
  return out;
}

int flags(bool selected_genera, const Omitted& omitted) {
  int out = selected_genera ? dbexchange::kOnlySelected : 0;
  // Box i stands for bit i + 1, so the boxes must keep the order of the kKeep constants. With only
  // box 3 ticked, 0x10 is missing and the result is 0xEE.
  for (int i = 0; i < kOmitBoxes; ++i)
    if (!omitted[static_cast<size_t>(i)]) out |= dbexchange::kKeepLiving << i;
  return out;
}

bool anyone_selected(const ChartGraph& graph) {
  for (int row = 0; row < graph.node_count(); ++row)
    if (dbexchange::is_person_selected(graph, row)) return true;
  return false;
}

std::u16string written_message(std::u16string_view path, int persons, int text_id) {
  const std::u16string file(path), count = strutil::utf8_to_wide(std::to_string(persons));
  return uitext::format_text(text_id, file.c_str(), count.c_str());
}

}  // namespace exportform
