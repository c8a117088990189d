// What the story title and table properties dialogs do with what the user
// typed, without the dialogs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace story {

constexpr size_t kMaxStoryTitle = 80;

// The title as typed, blanks trimmed at both ends and cut to 80 units (never
// inside a surrogate pair); none when nothing is left.
std::optional<std::u16string> story_title(std::u16string_view typed);

// A table's attributes as text: as the table holds them, as the dialog shows
// them, or as the user typed them.
struct TableAttributes {
  std::u16string border, border_color, cell_padding, cell_spacing, width, height, bg_color;
  bool operator==(const TableAttributes&) const = default;
};

// The dialog's fields for a table: the browser's defaults where an attribute
// is missing (border 0, spacing 2, padding 1), the border colour in upper
// case, width and height without their "px".
TableAttributes shown_table_attributes(const TableAttributes& stored);

// The changes OK makes: each field typed sets its attribute (an empty one
// leaves it as it is); a width or height typed as a plain number is in
// pixels, one with its unit stays as typed.
struct TableChange {
  std::vector<std::pair<std::string, std::u16string>>
      attributes;                               // bgColor, borderColor, border, cellSpacing, cellPadding
  std::optional<std::u16string> width, height;  // the inline style's
  bool operator==(const TableChange&) const = default;
};
TableChange table_change(const TableAttributes& typed);

}  // namespace story
