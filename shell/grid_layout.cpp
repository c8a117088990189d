/*
 * Reads a list's saved column layout, reconciles it with the list's column table, and writes it
 * back. load_layout() fetches the document and hands it to layout_from_document(), or uses
 * default_layout() when the read fails; save_layout() goes the other way through
 * layout_to_document(). The table decides which columns exist, while the document decides order,
 * widths and sort. The xml and regstore calls used here return 0 on success.
 */
#include "shell/grid_layout.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/regstore.h"
#include "store/last_error.h"
#include "store/xml.h"

namespace grid {

namespace {

int read_number(xml& doc, XmlCursorHandle c, const char* path, bool* ok) {
  const char* text = nullptr;
  *ok = doc.get_text_ptr(c, path, &text) == 0 && text && *text;
  if (!*ok) return 0;
  char* end = nullptr;
  // strtol() stops at the first character that does not belong to the number, so "120px" reads as
  // 120. Text without a number and values beyond a million either way are refused, which also
  // catches overflow.
  const long value = std::strtol(text, &end, 10);
  *ok = end != text && value >= -1000000 && value <= 1000000;
  return *ok ? static_cast<int>(value) : 0;
}

int width_for(const LargeGridColumn& column, int saved) {
  if (saved <= 0) return 0;
  // A hidden column stays hidden even when its width is fixed; a fixed one saved at 80 with a
  // default of 120 is shown at 120.
  return column.min_width < 0 ? column.default_width : saved;
}

}  // namespace

const LargeGridColumn* find_column(const LargeGridColumn* table, size_t count, int id) {
  for (size_t i = 0; i < count; ++i) {
    if (table[i].id == id) return &table[i];
  }
  return nullptr;
}

GridLayout default_layout(const LargeGridColumn* table, size_t count) {
  GridLayout layout;
  for (size_t i = 0; i < count; ++i) {
    layout.columns.push_back({table[i].id, table[i].shown_by_default ? table[i].default_width : 0});
  }
  return layout;
}

GridLayout layout_from_document(const LargeGridColumn* table, size_t count, xml& doc) {
  KeepLastError keep;
  GridLayout layout;
  // The saved columns that the table knows, each once.
  struct Saved {
    int id;
    int width;
  };
  std::vector<Saved> saved;
  ScopedCursor c(doc);
  if (c.open(0, "Settings") == 0 && doc.select(c.handle(), "Settings/cols/col") == 0) {
    do {
      bool ok = false;
      const int id = read_number(doc, c.handle(), "Settings/cols/col/id", &ok);
      // A continue in a do-while loop jumps to the condition, so doc.next() still moves on from a
      // skipped record.
      if (!ok || !find_column(table, count, id)) continue;
      if (std::any_of(saved.begin(), saved.end(), [id](const Saved& s) { return s.id == id; })) continue;
      bool width_ok = false;
      const int width = read_number(doc, c.handle(), "Settings/cols/col/width", &width_ok);
      saved.push_back({id, width_ok ? std::max(0, width) : 0});
      const char* sort = nullptr;
      if (doc.get_text_ptr(c.handle(), "Settings/cols/col/sort", &sort) == 0 && sort) {
        layout.sort_column = id;
        layout.ascending = std::string_view(sort).substr(0, 3) == "asc";
      }
    } while (doc.next(c.handle(), "Settings/cols/col") == 0);
  }

  // Columns without a saved record go before the next table column that has one.
  for (size_t i = 0; i < count; ++i) {
    const LargeGridColumn& column = table[i];
    if (std::any_of(saved.begin(), saved.end(), [&](const Saved& s) { return s.id == column.id; })) continue;
    // With table order 10, 20, 30 and saved order 30, 10, the missing 20 goes before 30, giving
    // 20, 30, 10. When no later table column is saved, it goes to the end. Inserted columns count
    // as saved from then on, so neighbours missing together keep their table order.
    auto at = saved.end();
    for (size_t j = i + 1; j < count && at == saved.end(); ++j) {
      at = std::find_if(saved.begin(), saved.end(), [&](const Saved& s) { return s.id == table[j].id; });
    }
    saved.insert(at, {column.id, column.shown_by_default ? column.default_width : 0});
  }
  for (const Saved& s : saved) {
    // find_column() cannot return null here, because both loops put only ids from the table into
    // saved.
    layout.columns.push_back({s.id, width_for(*find_column(table, count, s.id), s.width)});
  }
  return layout;
}

void layout_to_document(const GridLayout& layout, xml& doc) {
  XmlCursorHandle root = xml::kNoCursor;
  if (doc.create(&root, "Settings")) return;
  for (const ColumnState& column : layout.columns) {
    // A layout written only in part would drop columns: none at all is
    // better, the defaults then apply.
    if (doc.append(root, "Settings/cols/col") || doc.set_int(root, "Settings/cols/col/id", column.id) ||
        doc.set_uint(root, "Settings/cols/col/width", static_cast<unsigned>(std::max(0, column.width))) ||
        (column.id == layout.sort_column &&
         doc.set_text(root, "Settings/cols/col/sort", layout.ascending ? "asc" : "desc"))) {
      doc.clear();
      return;
    }
  }
}

GridLayout load_layout(const LargeGridColumn* table, size_t count, const char16_t* settings_name) {
  xml doc;
  if (KeepLastError keep; regstore::read_xml(settings_name, doc, "Settings") != 0) return default_layout(table, count);
  return layout_from_document(table, count, doc);
}

int save_layout(const GridLayout& layout, const char16_t* settings_name) {
  xml doc;
  layout_to_document(layout, doc);
  return regstore::write_xml(settings_name, doc);
}

}  // namespace grid
