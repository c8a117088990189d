/*
 * Answers the story window's questions from a WindowState and one constant table, without touching
 * a widget. A command id is looked up in the table; its guard is tested against the state first,
 * and only then is the page asked for the enabled bit. Ticks and the page command to run come from
 * the same row, so a new command needs a row there before anything else works for it. The rest are
 * functions without state that turn page texts into colours, font sizes and family names, and the
 * decision whether a window may close.
 */
#include "publishing/story_window_rules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "texts/text_ids.h"

namespace story {

namespace {

// The conditions on the WindowState that a command needs before the page is asked about it.
enum class Guard : uint8_t {
  kAlways,
  kUsable,  // the document is ready
  kDesign,  // ... and in design mode
  kSave,    // ... a story is open and changed
  kCell,    // the selection lies in a table cell
  kBody,    // design mode and the document has a BODY
};

// One row of the command table. The status and the executed command are separate, so a command can
// follow the page's enabled bit and still be carried out by the window, as kFileLink does.
struct Command {
  int id;
  Guard guard;
  int status;  // the page command whose enabled bit must be set too; 0: none
  int check;   // the page command whose latched bit ticks it; 0: no tick
  int exec;    // the page command it runs; 0: the window's own
};

// The order of the rows is the order window_commands gives out. The array's size must match the
// number of rows: a spare one would be filled with zeros and answer to id 0, which the menus use
// for a separator.
constexpr std::array<Command, 38> kCommands = {{
    {txt::kStoryClose, Guard::kAlways, 0, 0, 0},
    {txt::kStorySave, Guard::kSave, 0, 0, 0},
    {txt::kEmail, Guard::kAlways, 0, 0, 0},
    {txt::kStoryPrint, Guard::kUsable, 0, 0, 0},
    {txt::kCut, Guard::kDesign, 16, 0, 16},
    {txt::kStoryCopy, Guard::kDesign, 15, 0, 15},
    {txt::kStoryPaste, Guard::kDesign, 26, 0, 26},
    {txt::kSelectAll, Guard::kUsable, 31, 0, 31},
    {txt::kUndo, Guard::kDesign, 43, 0, 43},
    {txt::kRedo, Guard::kDesign, 29, 0, 29},
    {txt::kFileLink, Guard::kDesign, 2124, 0, 0},
    {txt::kPicture, Guard::kDesign, 0, 0, 0},
    {txt::kStoryFind, Guard::kUsable, 0, 0, 0},
    {txt::kInsertTable, Guard::kAlways, 0, 0, 0},
    {txt::kInsertRow, Guard::kCell, 0, 0, 0},
    {txt::kDeleteRow, Guard::kCell, 0, 0, 0},
    {txt::kInsertColumn, Guard::kCell, 0, 0, 0},
    {txt::kDeleteColumn, Guard::kCell, 0, 0, 0},
    {txt::kCombineCells, Guard::kCell, 0, 0, 0},
    {txt::kSplitCell, Guard::kCell, 0, 0, 0},
    {txt::kTableProperties, Guard::kCell, 0, 0, 0},
    {txt::kFont, Guard::kDesign, 0, 0, 0},
    {txt::kFontName, Guard::kDesign, 0, 0, 18},
    {txt::kFontSize, Guard::kDesign, 0, 0, 19},
    {txt::kBold, Guard::kDesign, 0, 95, 52},
    {txt::kItalic, Guard::kDesign, 0, 96, 56},
    {txt::kUnderline, Guard::kDesign, 0, 97, 63},
    {txt::kAlignLeft, Guard::kDesign, 0, 94, 94},
    {txt::kCenter, Guard::kDesign, 0, 57, 57},
    {txt::kAlignRight, Guard::kDesign, 0, 60, 60},
    {txt::kJustified, Guard::kDesign, 0, 50, 50},
    {txt::kBullets, Guard::kDesign, 0, 2185, 2185},
    {txt::kDecreaseIndent, Guard::kDesign, 2187, 0, 2187},
    {txt::kIncreaseIndent, Guard::kDesign, 2186, 0, 2186},
    {txt::kFontColor, Guard::kDesign, 0, 0, 55},
    {txt::kHighlighting, Guard::kDesign, 0, 0, 51},
    {txt::kStoryBackgroundColor, Guard::kBody, 0, 0, 0},
    // The Delete key only; no menu item shows it.
    {txt::kStoryDelete, Guard::kDesign, 17, 0, 17},
}};

// Null for an id without a row; the callers turn that into disabled, no tick and no page command.
const Command* find(int id) {
  const auto it = std::find_if(kCommands.begin(), kCommands.end(), [id](const Command& c) { return c.id == id; });
  return it == kCommands.end() ? nullptr : &*it;
}

// Without a query function the flags are 0, so commands that depend on a page status are disabled
// and none is ticked.
int query(const WindowState& state, int page_command) { return state.query ? state.query(page_command) : 0; }

// The value 0 to 15 of a digit in either case, or -1, which parse_color takes as a refusal.
int hex_digit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The result is a view into the caller's text, not a copy, and lasts only as long as that text.
std::u16string_view trimmed(std::u16string_view text) {
  const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// A decimal number of the text, with an optional fraction; none for
// anything else.
std::optional<double> number(std::u16string_view text) {
  text = trimmed(text);
  if (text.empty() || text.size() > 16) return std::nullopt;
  // A scale of 0 means that no point was met yet. For "12.5" the value grows to 1 and 12, the
  // point sets scale to 1, and the 5 is added at scale 0.1, giving 12.5. A second point finds
  // scale set and ends in the refusal below, as does a sign.
  double value = 0, scale = 0;
  for (char16_t c : text) {
    if (c == u'.' && scale == 0) {
      scale = 1;
    } else if (c >= u'0' && c <= u'9') {
      if (scale > 0) {
        scale /= 10;
        value += (c - u'0') * scale;
      } else {
        value = value * 10 + (c - u'0');
      }
    } else {
      return std::nullopt;
    }
  }
  return value;
}

}  // namespace

const std::vector<int>& window_commands() {
  // Built at the first call and kept, so the reference handed out stays valid.
  static const std::vector<int> ids = [] {
    std::vector<int> out;
    for (const Command& c : kCommands) out.push_back(c.id);
    return out;
  }();
  return ids;
}

const std::vector<Menu>& window_menus() {
  static const std::vector<Menu> menus = {
      {txt::kFileMenu, {txt::kStorySave, 0, txt::kStoryPrint, 0, txt::kStoryClose}},
      {txt::kEditMenu,
       {txt::kUndo, txt::kRedo, 0, txt::kCut, txt::kStoryCopy, txt::kStoryPaste, 0, txt::kSelectAll, 0,
        txt::kStoryFind}},
      {txt::kInsertMenu, {txt::kFileLink, txt::kPicture}},
      {txt::kTables,
       {txt::kInsertTable, txt::kInsertRow, txt::kDeleteRow, txt::kInsertColumn, txt::kDeleteColumn, txt::kCombineCells,
        txt::kSplitCell, txt::kTableProperties}},
      {txt::kFormatMenu, {txt::kFont}},
  };
  return menus;
}

// An id without a row is disabled. The guard is decided first, and the page's own state can only
// take away what it allowed.
bool command_enabled(int id, const WindowState& state) {
  const Command* c = find(id);
  if (!c) return false;
  bool on = false;
  switch (c->guard) {
    case Guard::kAlways:
      on = true;
      break;
    case Guard::kUsable:
      on = state.usable;
      break;
    case Guard::kDesign:
      on = state.usable && state.design;
      break;
    case Guard::kSave:
      on = state.usable && state.has_story && state.modified;
      break;
    case Guard::kCell:
      on = state.usable && state.in_cell;
      break;
    case Guard::kBody:
      on = state.usable && state.design && state.has_body;
      break;
  }
  // The hidden E-mail button has no handler.
  if (id == txt::kEmail) on = false;
  // The page is asked only when the guard has passed, so no query goes to a document that is not
  // ready.
  if (on && c->status) on = (query(state, c->status) & 2) != 0;
  return on;
}

int command_check(int id, const WindowState& state) {
  const Command* c = find(id);
  if (!c || !c->check || !state.usable) return 0;
  const int flags = query(state, c->check);
  // Latched wins over indeterminate: flags of 12 give 1, flags of 8 give 2.
  if (flags & 4) return 1;
  return (flags & 8) ? 2 : 0;
}

int page_command(int id) {
  const Command* c = find(id);
  return c ? c->exec : 0;
}

std::string color_text(std::optional<Rgb> color) {
  const Rgb rgb = color.value_or(Rgb{});
  // Room for "#", six digits and the closing zero; a channel of at most 255 never needs more than
  // two digits.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb.red, rgb.green, rgb.blue);
  return text;
}

std::optional<Rgb> parse_color(std::u16string_view text) {
  text = trimmed(text);
  if (!text.empty() && text.front() == u'#') {
    text.remove_prefix(1);
    if (text.size() != 3 && text.size() != 6) return std::nullopt;
    int digits[6] = {};
    for (size_t i = 0; i < text.size(); ++i) {
      digits[i] = hex_digit(text[i]);
      if (digits[i] < 0) return std::nullopt;
    }
    // A single digit stands for itself doubled, which is a factor of 17: "#f80" gives 15 * 17 =
    // 255, 8 * 17 = 136 and 0, the same as "#ff8800".
    if (text.size() == 3) {
      return Rgb{static_cast<uint8_t>(digits[0] * 17), static_cast<uint8_t>(digits[1] * 17),
                 static_cast<uint8_t>(digits[2] * 17)};
    }
    return Rgb{static_cast<uint8_t>(digits[0] * 16 + digits[1]), static_cast<uint8_t>(digits[2] * 16 + digits[3]),
               static_cast<uint8_t>(digits[4] * 16 + digits[5])};
  }
  const bool alpha = text.starts_with(u"rgba(");
  if (!alpha && !text.starts_with(u"rgb(")) return std::nullopt;
  // One of the prefixes matched, so the text is not empty and has a last character.
  if (text.back() != u')') return std::nullopt;
  text.remove_prefix(alpha ? 5 : 4);
  text.remove_suffix(1);
  std::vector<std::u16string_view> parts;
  // Splits at each comma and keeps empty pieces, so "1,,3" has three parts and is refused by
  // number rather than read as two.
  for (size_t at = 0;;) {
    const size_t comma = text.find(u',', at);
    parts.push_back(text.substr(at, comma == std::u16string_view::npos ? std::u16string_view::npos : comma - at));
    if (comma == std::u16string_view::npos) break;
    at = comma + 1;
  }
  if (parts.size() != (alpha ? 4u : 3u)) return std::nullopt;
  uint8_t channel[3] = {};
  for (size_t i = 0; i < 3; ++i) {
    const std::optional<double> v = number(parts[i]);
    // The limit is tested before rounding, which keeps the cast in range; number gives no negative
    // values. A channel of 127.5 becomes 128.
    if (!v || *v > 255) return std::nullopt;
    channel[i] = static_cast<uint8_t>(std::lround(*v));
  }
  if (alpha) {
    // Only a fully transparent colour is refused. Any other alpha is dropped: "rgba(255, 0, 0,
    // 0.5)" gives plain red.
    const std::optional<double> a = number(parts[3]);
    if (!a || *a == 0) return std::nullopt;
  }
  return Rgb{channel[0], channel[1], channel[2]};
}

std::optional<int> font_size_choice(std::u16string_view text) {
  text = trimmed(text);
  if (text.size() != 1 || text[0] < u'1' || text[0] > u'7') return std::nullopt;
  return text[0] - u'0';
}

std::u16string first_font_family(std::u16string_view value) {
  const size_t comma = value.find(u',');
  // Without a comma the position is npos and substr takes the whole text.
  std::u16string_view first = trimmed(value.substr(0, comma));
  // At least two characters are needed, or a lone quote would count as both the opening and the
  // closing one.
  if (first.size() >= 2 && (first.front() == u'"' || first.front() == u'\'') && first.back() == first.front()) {
    first = trimmed(first.substr(1, first.size() - 2));
  }
  return std::u16string(first);
}

int font_size_for_points(double points) {
  // The page's sizes 1 to 7 in points.
  static constexpr double kPoints[] = {7.5, 10, 12, 13.5, 18, 24, 36};
  int best = 1;
  for (int size = 1; size <= 7; ++size) {
    // The strict comparison gives a tie to the smaller size: 11 points lie 1 from both 10 and 12
    // and give size 2. Points below the range end at 1, those above at 7.
    if (std::abs(kPoints[size - 1] - points) < std::abs(kPoints[best - 1] - points)) best = size;
  }
  return best;
}

// An unmodified document closes without a question. A missing ask function counts as Cancel, so
// changes are not dropped unasked.
bool may_close(ClosingEditor& editor, const std::function<CloseAnswer()>& ask) {
  if (!editor.modified()) return true;
  switch (ask ? ask() : CloseAnswer::kCancel) {
    case CloseAnswer::kYes:
      return editor.save();
    case CloseAnswer::kNo:
      return true;
    case CloseAnswer::kCancel:
      break;
  }
  return false;
}

}  // namespace story
