// The grids' own cells: a shown text with the program's value behind it
// (a name, a note, a date, a place, a cited source), the text made from the
// value, and the order in which cells sort. The Qt grids carry a GridCell in
// a model role; a delegate opens the value's dialog.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "editing/name_form.h"
#include "editing/source_ref_value.h"
#include "model/date_value.h"
#include "model/place_value.h"

namespace cells {

enum class CellKind {
  kText,           // a text that sorts without regard to accents
  kName,           // a person's name in its parts
  kNote,           // a note, shown up to its first line break
  kDate,           // a date value
  kPlace,          // a place value
  kPlaceSuperior,  // a place value whose parts other cells of the row show
  kSourceRef,      // a cited source, shown by its title
  kSubordinate,    // one part of the row's place: editing it edits the place
  kCombo,          // a choice among texts of the table of texts
};

struct GridCell {
  CellKind kind = CellKind::kText;
  std::u16string text;

  editing::NameParts name;   // kName (surname_first: the reversed order)
  int text_id = 0;           // kNote: caption; kDate, kPlace*: kind of value
  size_t note_capacity = 0;  // kNote: room of the note, grown as needed
  std::u16string note;       // kNote
  DateValue date;            // kDate
  bool editable = true;      // kDate: in-place editing opens the dialog
  int sort_key = 0;          // kDate: 0 none
  PlaceValue place;          // kPlace, kPlaceSuperior
  // kPlaceSuperior: the columns of the row showing each part (-1 none);
  // kSubordinate: in links[0] the column of its place.
  std::array<int, PlaceValue::kPartCount> links{-1, -1, -1, -1, -1, -1, -1};
  SourceRefValue source;     // kSourceRef
  std::vector<std::pair<int, std::u16string>> items;  // kCombo: text id and text

  // The shown text made again from the value.
  void update_text();
  // kCombo: every item with an id above 0 takes that id's current text,
  // when it has one.
  void relocalise();
  // Copies the value of a cell of the same kind (texts too); another kind
  // gives only its text. Links are the row's own and stay.
  void assign(const GridCell& other);
};

GridCell text_cell(std::u16string text);
// Empty parts, surname first when the interface language puts it first.
GridCell name_cell(int language_index);
GridCell note_cell(int caption_text_id);
GridCell date_cell(int kind_text_id, bool editable);
GridCell place_cell(int kind_text_id, bool superior = false);
GridCell source_ref_cell();
GridCell subordinate_cell(int place_column);
GridCell combo_cell(const std::vector<int>& text_ids);

void set_name(GridCell& cell, const editing::NameParts& parts);
void set_note(GridCell& cell, const std::u16string& note);
void set_date(GridCell& cell, const DateValue& value);

// A note's first line: up to its first LF, a CR right before it dropped.
std::u16string first_line(std::u16string_view note);
// The text a linked cell of a superior place cell shows for a part.
std::u16string part_text(const GridCell& superior, int part);

// Sort order: negative, 0 or positive. Texts compare without regard to
// accents, then exactly; dates by their sort keys when either has one, else
// by their markers, then as texts.
int compare(const GridCell& a, const GridCell& b);

}  // namespace cells
