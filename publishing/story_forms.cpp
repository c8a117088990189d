/*
 * Turns text between what a story or table holds, what a dialog shows and what the user typed. A
 * table's stored attributes pass through shown_table_attributes on the way to the dialog, and the
 * typed ones through table_change on the way back. Widths and heights lose their "px" on the first
 * path and regain it on the second.
 */
#include "publishing/story_forms.h"

namespace story {

namespace {

bool blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\u00A0'; }

std::u16string without_px(std::u16string text) {
  // The search resumes at the same position because the erase moves the rest of the text there.
  for (size_t at = text.find(u"px"); at != std::u16string::npos; at = text.find(u"px", at)) text.erase(at, 2);
  return text;
}

std::u16string upper_ascii(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return text;
}

std::u16string_view trimmed(std::u16string_view text) {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Digits with at most one decimal point: a length the style needs a unit for.
bool plain_number(std::u16string_view text) {
  int digits = 0, points = 0;
  for (const char16_t c : text) {
    if (c >= u'0' && c <= u'9') {
      ++digits;
    } else if (c == u'.') {
      ++points;
    } else {
      return false;
    }
  }
  // "300" and "1.5" pass; "." has no digit, "1.2.3" has two points, and "50%" already failed at
  // the "%".
  return digits > 0 && points <= 1;
}

// A plain number is in pixels; a length with its unit ("300px", "50%",
// "2em") stays as typed.
std::optional<std::u16string> dimension(const std::u16string& typed) {
  const std::u16string_view text = trimmed(typed);
  if (text.empty()) return std::nullopt;
  std::u16string value(text);
  // " 300 " becomes "300px", while "50%" is kept.
  if (plain_number(text)) value += u"px";
  return value;
}

}  // namespace

std::optional<std::u16string> story_title(std::u16string_view typed) {
  typed = trimmed(typed);
  if (typed.empty()) return std::nullopt;
  std::u16string title(typed.substr(0, kMaxStoryTitle));
  // With 79 letters and then an emoji, the cut keeps only the first half of its surrogate pair as
  // unit 80; dropping that leaves 79 units. A shorter title was not cut and needs no check.
  if (title.size() == kMaxStoryTitle && title.back() >= 0xD800 && title.back() <= 0xDBFF) title.pop_back();
  return title;
}

TableAttributes shown_table_attributes(const TableAttributes& stored) {
  TableAttributes shown = stored;
  if (shown.border.empty()) shown.border = u"0";
  if (shown.cell_spacing.empty()) shown.cell_spacing = u"2";
  if (shown.cell_padding.empty()) shown.cell_padding = u"1";
  shown.border_color = upper_ascii(shown.border_color);
  shown.width = without_px(shown.width);
  shown.height = without_px(shown.height);
  return shown;
}

TableChange table_change(const TableAttributes& typed) {
  TableChange change;
  const std::pair<const char*, const std::u16string*> fields[] = {{"bgColor", &typed.bg_color},
                                                                  {"borderColor", &typed.border_color},
                                                                  {"border", &typed.border},
                                                                  {"cellSpacing", &typed.cell_spacing},
                                                                  {"cellPadding", &typed.cell_padding}};
  for (const auto& [name, value] : fields)
    if (!value->empty()) change.attributes.emplace_back(name, *value);
  change.width = dimension(typed.width);
  change.height = dimension(typed.height);
  return change;
}

}  // namespace story
