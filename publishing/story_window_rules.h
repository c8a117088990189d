// What the story window decides without its widgets: when each of its
// commands is enabled and ticked, the colour and font-size texts it hands
// to the editor, and whether it may close.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace story {

// What the enabling of the window's commands looks at.
struct WindowState {
  bool usable = false;     // the editor's document is loaded and ready
  bool design = false;     // ... and in design mode
  bool modified = false;   // changed since it was loaded or saved
  bool has_story = false;  // a story file is open: Save has a place to write
  bool in_cell = false;    // the selection lies in a table cell
  bool has_body = false;
  // The page's state of one of the editing commands: bit 2 enabled, bit 4
  // latched, bit 8 indeterminate.
  std::function<int(int page_command)> query;
};

// The window's commands, in the order their texts are filled.
const std::vector<int>& window_commands();

// A menu of the window's menu bar: its title's text id and its commands, 0
// standing for a separator.
struct Menu {
  int text;
  std::vector<int> items;
};
// The menu bar, left to right.
const std::vector<Menu>& window_menus();
bool command_enabled(int id, const WindowState& state);
// 1 ticked, 2 indeterminate, 0 otherwise; 0 for commands without a tick.
int command_check(int id, const WindowState& state);
// The page's editing command a window command runs; 0 for the commands the
// window carries out itself.
int page_command(int id);

struct Rgb {
  uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const Rgb&) const = default;
};
// "#" and six lower-case hexadecimal digits, red first; no colour is black.
std::string color_text(std::optional<Rgb> color);
// A colour as a page gives it: "#rgb", "#rrggbb", "rgb(r, g, b)" or
// "rgba(r, g, b, a)"; none for anything else, and for a transparent one.
std::optional<Rgb> parse_color(std::u16string_view text);

// The size chosen in the font size box: 1 to 7, none for anything else.
std::optional<int> font_size_choice(std::u16string_view text);
// The first family of the page's font name ("\"Times New Roman\", serif"
// gives Times New Roman); "" when mixed or unknown.
std::u16string first_font_family(std::u16string_view value);
// The page's font size (1 to 7) nearest to a size in points.
int font_size_for_points(double points);

// What closing the window needs of its editor.
class ClosingEditor {
 public:
  virtual ~ClosingEditor() = default;
  virtual bool modified() const = 0;
  // Writes the story; false when it could not (the document stays modified).
  virtual bool save() = 0;
};
enum class CloseAnswer : uint8_t { kYes, kNo, kCancel };
// Whether the window may go: a modified story asks; Yes saves and a failed
// save keeps the window, No drops the changes, Cancel keeps the window.
bool may_close(ClosingEditor& editor, const std::function<CloseAnswer()>& ask);

}  // namespace story
