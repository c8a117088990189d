/*
 * Builds grid cells, derives the text they show from the value behind them, and orders them for
 * sorting. The factory functions set the kind, which decides what fields count; set_name(),
 * set_note() and set_date() store a value and call update_text() at once. Code that changes a
 * place or a source directly has to call update_text() itself, or the cell goes on showing the old
 * text. compare() works on that shown text, except that date keys and markers take precedence
 * between two dates.
 */
#include "shell/grid_cells.h"

#include "store/strutil.h"
#include "texts/uitext.h"

namespace cells {

namespace {

int sign(int v) { return (v > 0) - (v < 0); }

// The grids' plain order: the texts, character by character.
int plain_compare(const GridCell& a, const GridCell& b) { return sign(a.text.compare(b.text)); }

int text_compare(const GridCell& a, const GridCell& b) {
  const int folded = sign(strutil::compare_noaccent_w(a.text.c_str(), b.text.c_str()));
  // Texts that differ only in accents fall to the exact comparison, so distinct texts never count
  // as equal and their order is fixed.
  return folded ? folded : plain_compare(a, b);
}

}  // namespace

void GridCell::assign(const GridCell& other) {
  if (&other == this) return;
  text = other.text;
  if (other.kind != kind) return;
  // The whole-struct copy overwrites links too, so this row's column numbers are set aside and put
  // back after it.
  const auto own_links = links;
  *this = other;
  links = own_links;
}

void GridCell::update_text() {
  switch (kind) {
    case CellKind::kName:
      text = name.full;
      break;
    case CellKind::kNote:
      text = first_line(note);
      break;
    case CellKind::kDate: {
      char16_t out[date::kTempChars];
      text = date::format_value(date, text_id, out, date::kTempChars);
      break;
    }
    case CellKind::kPlace:
    case CellKind::kPlaceSuperior: {
      char16_t out[place::kTempChars];
      text = place::format_value(place, text_id, out, place::kTempChars);
      break;
    }
    case CellKind::kSourceRef:
      text = source.title.empty() ? u"-" : source.title;
      break;
    // Plain, subordinate and combo cells have no value to format here, so their text stays as set.
    default:
      break;
  }
}

void GridCell::relocalise() {
  for (auto& [id, item_text] : items) {
    if (id <= 0) continue;
    std::u16string now = uitext::get_text(id);
    if (!now.empty()) item_text = std::move(now);
  }
}

GridCell text_cell(std::u16string text) {
  GridCell c;
  c.text = std::move(text);
  return c;
}

GridCell name_cell(int language_index) {
  GridCell c;
  c.kind = CellKind::kName;
  c.name.surname_first = language_index == editing::NameForm::kSurnameFirstLanguage;
  return c;
}

GridCell note_cell(int caption_text_id) {
  GridCell c;
  c.kind = CellKind::kNote;
  c.text_id = caption_text_id;
  return c;
}

GridCell date_cell(int kind_text_id, bool editable) {
  GridCell c;
  c.kind = CellKind::kDate;
  c.text_id = kind_text_id;
  c.editable = editable;
  return c;
}

GridCell place_cell(int kind_text_id, bool superior) {
  GridCell c;
  c.kind = superior ? CellKind::kPlaceSuperior : CellKind::kPlace;
  c.text_id = kind_text_id;
  return c;
}

GridCell source_ref_cell() {
  GridCell c;
  c.kind = CellKind::kSourceRef;
  return c;
}

GridCell subordinate_cell(int place_column) {
  GridCell c;
  c.kind = CellKind::kSubordinate;
  c.links[0] = place_column;
  return c;
}

GridCell combo_cell(const std::vector<int>& text_ids) {
  GridCell c;
  c.kind = CellKind::kCombo;
  for (int id : text_ids) c.items.emplace_back(id, uitext::get_text(id));
  return c;
}

void set_name(GridCell& cell, const editing::NameParts& parts) {
  const auto bounded = [](const std::u16string& s, size_t n) { return s.substr(0, n); };
  cell.name = {bounded(parts.full, editing::NameForm::kFullChars), bounded(parts.title, editing::NameForm::kPartChars),
               bounded(parts.given, editing::NameForm::kPartChars),
               bounded(parts.surname, editing::NameForm::kPartChars),
               bounded(parts.suffix, editing::NameForm::kPartChars), parts.surname_first};
  cell.update_text();
}

void set_note(GridCell& cell, const std::u16string& note) {
  cell.note = note;
  // The capacity counts one unit beyond the note's length and is only raised here: a 40-unit note
  // needs 41, and a later 10-unit note leaves it at 41.
  if (note.size() + 1 > cell.note_capacity) cell.note_capacity = note.size() + 1;
  cell.update_text();
}

void set_date(GridCell& cell, const DateValue& value) {
  cell.date = value;
  cell.update_text();
}

std::u16string first_line(std::u16string_view note) {
  const size_t lf = note.find(u'\n');
  if (lf == std::u16string_view::npos) return std::u16string(note);
  // For "ab\r\ncd" the LF is at 3 and the CR at 2, so "ab" remains. The lf > 0 test keeps a note
  // that begins with an LF from being read before its start.
  const size_t end = lf > 0 && note[lf - 1] == u'\r' ? lf - 1 : lf;
  return std::u16string(note.substr(0, end));
}

std::u16string part_text(const GridCell& superior, int part) {
  return first_line(superior.place.part_or_empty(part));
}

int compare(const GridCell& a, const GridCell& b) {
  if (a.kind == CellKind::kDate && b.kind == CellKind::kDate) {
    // Either key decides, both ways alike: a sort needs a symmetric order.
    if (a.sort_key > 0 || b.sort_key > 0) return (a.sort_key > b.sort_key) - (a.sort_key < b.sort_key);
    // Reached only when neither date has a sort key above 0; equal markers fall through to the
    // text comparison.
    const int by_marker = sign(date::compare_markers(a.date.date.c_str(), b.date.date.c_str()));
    if (by_marker) return by_marker;
  }
  if (a.kind == CellKind::kCombo || b.kind == CellKind::kCombo) return plain_compare(a, b);
  return text_compare(a, b);
}

}  // namespace cells
