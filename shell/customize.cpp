/*
 * Loads, edits and stores the tool bar layout, which is a list of bars holding buttons. It comes
 * from a flat id list for the defaults or from a "Customize" document kept in the registry store.
 * The editor works on its own copy of the layout, and nothing is stored until save is called. Its
 * callers speak in visible rows, which current_rows maps to button positions, because buttons of
 * unknown commands are hidden but kept.
 */
#include "shell/customize.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/regstore.h"
#include "shell/main_menu.h"
#include "store/last_error.h"
#include "store/xml.h"

namespace customize {

namespace {

constexpr const char16_t* kValueName = u"Customize";

// False for text that is missing, empty or does not start with a number. The range check also
// rejects the limit values strtol returns on overflow, and keeps the result small enough for the
// cast to int. The output may have been changed even on failure, so callers must not use it then.
bool read_int(xml& doc, XmlCursorHandle c, const char* path, long* out) {
  const char* text = nullptr;
  if (doc.get_text_ptr(c, path, &text) || !text || !*text) return false;
  char* end = nullptr;
  *out = std::strtol(text, &end, 10);
  return end != text && *out >= -1000000 && *out <= 1000000;
}

}  // namespace

// A single 0 starts the next bar and two in a row end the list: 5, 6, 0, 7, 0, 0 gives the bars
// {5, 6} and {7}. An empty list still gives one empty bar.
Layout layout_from_ids(const std::vector<int>& ids) {
  Layout layout;
  layout.bars.emplace_back();
  for (size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] != 0) {
      layout.bars.back().buttons.push_back({ids[i], false});
      continue;
    }
    if (i + 1 < ids.size() && ids[i + 1] == 0) break;
    // Ids after the last permitted bar are dropped, not added to that bar.
    if (layout.bars.size() == kMaxBars) break;
    layout.bars.emplace_back();
  }
  // A list that ends with the start of a bar has no such bar.
  if (layout.bars.size() > 1 && layout.bars.back().buttons.empty() && !ids.empty() && ids.back() == 0)
    layout.bars.pop_back();
  return layout;
}

Layout default_layout() { return layout_from_ids(mainmenu::default_toolbars()); }

// Returns a layout without bars when the document has no "Customize" root. A toolbar element
// without commands still becomes an empty bar, so the later bars keep their numbers.
Layout layout_from_document(xml& doc) {
  KeepLastError keep;
  Layout layout;
  ScopedCursor c(doc);
  int bars = 0;
  if (c.open(0, "Customize") == 0 && doc.count(c.handle(), "Customize/toolbar", &bars) == 0) {
    for (int b = 0; b < std::min(bars, kMaxBars); ++b) {
      std::vector<std::pair<long, Button>> commands;
      const std::string first = xml::format_path("Customize/toolbar[%d]/command", b);
      if (doc.select(c.handle(), first.c_str()) == 0) {
        do {
          long id = 0;
          long index = 0;
          // Here continue goes to the loop's condition, which moves the cursor on, so a command
          // without a usable id is skipped and the loop still ends.
          if (!read_int(doc, c.handle(), "Customize/toolbar/command/cmd_id", &id)) continue;
          // The highest accepted index puts such a button at the end of its bar.
          if (!read_int(doc, c.handle(), "Customize/toolbar/command/cmd_index", &index)) index = 1000000;
          bool has_text = false;
          if (doc.get_bool(c.handle(), "Customize/toolbar/command/has_text", &has_text)) has_text = false;
          commands.push_back({index, {static_cast<int>(id), has_text}});
        } while (doc.next(c.handle(), "Customize/toolbar/command") == 0);
      }
      // The stable sort keeps document order among equal indexes. Buttons A, B, C with index 2,
      // none and 0 come out as C, A, B.
      std::stable_sort(commands.begin(), commands.end(),
                       [](const auto& x, const auto& y) { return x.first < y.first; });
      Toolbar bar;
      for (const auto& [index, button] : commands) bar.buttons.push_back(button);
      layout.bars.push_back(std::move(bar));
    }
  }
  return layout;
}

void layout_to_document(const Layout& layout, xml& doc) {
  XmlCursorHandle root = xml::kNoCursor;
  if (doc.create(&root, "Customize")) return;
  for (size_t b = 0; b < layout.bars.size() && b < kMaxBars; ++b) {
    bool failed = doc.append(root, "Customize/toolbar") != 0;
    const std::vector<Button>& buttons = layout.bars[b].buttons;
    for (size_t i = 0; i < buttons.size() && !failed; ++i) {
      failed = doc.append(root, "Customize/toolbar/command") ||
               doc.set_int(root, "Customize/toolbar/command/cmd_id", buttons[i].id) ||
               doc.set_int(root, "Customize/toolbar/command/cmd_index", static_cast<int>(i)) ||
               doc.set_bool(root, "Customize/toolbar/command/has_text", buttons[i].has_text);
    }
    // Half a layout would lose buttons: none at all is written instead.
    if (failed) {
      doc.clear();
      return;
    }
  }
}

// The defaults replace only a layout that cannot be read; one that was read is used as it is, even
// with no bars.
Layout load() {
  xml doc;
  KeepLastError keep;
  const bool read = regstore::read_xml(kValueName, doc, "Customize") == 0;
  if (!read) return default_layout();
  return layout_from_document(doc);
}

int save(const Layout& layout) {
  xml doc;
  layout_to_document(layout, doc);
  // A failed build leaves the document without a root. Stopping here keeps the stored layout from
  // being overwritten by nothing.
  if (!doc.is_cursor_open(0)) return 1;
  return regstore::write_xml(kValueName, doc);
}

// The known callback must not be empty, because calling an empty std::function throws.
Editor::Editor(Layout layout, std::function<bool(int)> known, std::vector<int> offered)
    : layout_(std::move(layout)), known_(std::move(known)), offered_(std::move(offered)) {
  if (layout_.bars.size() > kMaxBars) layout_.bars.resize(kMaxBars);
}

// Each row carries its button's position on the bar. If the middle one of three buttons is
// unknown, rows 0 and 1 stand for positions 0 and 2. An invalid bar has no rows, which lets the
// other methods check bar and row with one test.
std::vector<Row> Editor::current_rows(int bar) const {
  std::vector<Row> rows;
  if (!valid_bar(bar)) return rows;
  const std::vector<Button>& buttons = layout_.bars[static_cast<size_t>(bar)].buttons;
  for (size_t i = 0; i < buttons.size(); ++i) {
    if (buttons[i].id == kSeparator || known_(buttons[i].id)) rows.push_back({buttons[i].id, i});
  }
  return rows;
}

std::vector<int> Editor::available_rows(int bar) const {
  std::vector<int> rows;
  if (!valid_bar(bar)) return rows;
  const std::vector<Button>& buttons = layout_.bars[static_cast<size_t>(bar)].buttons;
  for (int id : offered_) {
    // Looks at all buttons of the bar, hidden ones included, so a command is not offered again
    // just because its button is not shown.
    const bool on_bar = std::any_of(buttons.begin(), buttons.end(), [id](const Button& b) { return b.id == id; });
    if (!on_bar && std::find(rows.begin(), rows.end(), id) == rows.end()) rows.push_back(id);
  }
  // Added without looking at the bar, since a bar may hold several separators.
  rows.push_back(kSeparator);
  return rows;
}

Button* Editor::button_of_row(int bar, int row) {
  // The const overload does the lookup; as_const selects it and prevents endless recursion.
  // Casting const away is allowed because this editor is not const.
  return const_cast<Button*>(std::as_const(*this).button_of_row(bar, row));
}

// The pointer leads into the layout itself, so it must not be kept once buttons or bars are added
// or removed.
const Button* Editor::button_of_row(int bar, int row) const {
  const std::vector<Row> rows = current_rows(bar);
  if (row < 0 || static_cast<size_t>(row) >= rows.size()) return nullptr;
  return &layout_.bars[static_cast<size_t>(bar)].buttons[rows[static_cast<size_t>(row)].position];
}

int Editor::add(int bar, int available_row) {
  const std::vector<int> rows = available_rows(bar);
  if (available_row < 0 || static_cast<size_t>(available_row) >= rows.size()) return -1;
  layout_.bars[static_cast<size_t>(bar)].buttons.push_back({rows[static_cast<size_t>(available_row)], false});
  return static_cast<int>(current_rows(bar).size()) - 1;
}

bool Editor::remove(int bar, int row) {
  const std::vector<Row> rows = current_rows(bar);
  if (row < 0 || static_cast<size_t>(row) >= rows.size()) return false;
  std::vector<Button>& buttons = layout_.bars[static_cast<size_t>(bar)].buttons;
  buttons.erase(buttons.begin() + static_cast<std::ptrdiff_t>(rows[static_cast<size_t>(row)].position));
  return true;
}

// Returns the button's new row, or -1 for the top row and for rows that do not exist. With the
// positions 0 and 2 visible, moving row 1 up swaps these two and leaves position 1 alone.
int Editor::move_up(int bar, int row) {
  const std::vector<Row> rows = current_rows(bar);
  if (row <= 0 || static_cast<size_t>(row) >= rows.size()) return -1;
  std::vector<Button>& buttons = layout_.bars[static_cast<size_t>(bar)].buttons;
  // Hidden buttons between the two stay where they are.
  std::swap(buttons[rows[static_cast<size_t>(row)].position], buttons[rows[static_cast<size_t>(row) - 1].position]);
  return row - 1;
}

int Editor::move_down(int bar, int row) {
  const int rows = static_cast<int>(current_rows(bar).size());
  if (row < 0 || row + 1 >= rows) return -1;
  // Moving a row down is the same swap as moving the row below it up, but the button asked about
  // ends at row + 1.
  return move_up(bar, row + 1) < 0 ? -1 : row + 1;
}

bool Editor::has_text(int bar, int row) const {
  const Button* b = button_of_row(bar, row);
  return b && b->id != kSeparator && b->has_text;
}

void Editor::set_has_text(int bar, int row, bool has_text) {
  Button* b = button_of_row(bar, row);
  if (b && b->id != kSeparator) b->has_text = has_text;
}

int Editor::new_bar() {
  if (bar_count() >= kMaxBars) return -1;
  layout_.bars.emplace_back();
  return bar_count() - 1;
}

bool Editor::delete_bar(int bar) {
  // Bar 0 cannot be deleted. The bars behind a deleted one move down by one, so numbers held by
  // the caller must be refreshed.
  if (bar <= 0 || bar >= bar_count()) return false;
  layout_.bars.erase(layout_.bars.begin() + bar);
  return true;
}

void Editor::reset() { layout_ = default_layout(); }

// Repeats the limits of the editing methods, so a button is enabled just when its call would be
// accepted. A change to a limit there must be made here too.
ButtonStates Editor::buttons(int bar, int available_row, int current_row) const {
  ButtonStates s;
  const int available = static_cast<int>(available_rows(bar).size());
  const std::vector<Row> rows = current_rows(bar);
  const int current = static_cast<int>(rows.size());
  const bool row = current_row >= 0 && current_row < current;
  s.add = valid_bar(bar) && available_row >= 0 && available_row < available;
  s.remove = row;
  s.up = row && current_row > 0;
  s.down = row && current_row + 1 < current;
  s.text_mode = row && rows[static_cast<size_t>(current_row)].id != kSeparator;
  s.delete_bar = bar > 0 && bar < bar_count();
  s.new_bar = bar_count() < kMaxBars;
  return s;
}

}  // namespace customize
