#include "shell/main_menu.h"

#include <algorithm>

namespace mainmenu {

namespace {

MenuNode cmd(int id) { return MenuNode{id, {}, {}}; }
MenuNode sep() { return MenuNode{}; }
MenuNode sub(const char16_t* key, std::vector<MenuNode> children) { return MenuNode{0, key, std::move(children)}; }

// "?" followed by a positive number: that number, else 0.
int number_key(std::u16string_view key) {
  if (key.size() < 2 || key[0] != u'?') return 0;
  long value = 0;
  for (size_t i = 1; i < key.size(); ++i) {
    if (key[i] < u'0' || key[i] > u'9' || value > 100000000) return 0;
    value = value * 10 + (key[i] - u'0');
  }
  return static_cast<int>(value);
}

}  // namespace

const std::vector<MenuNode>& main_menu() {
  static const std::vector<MenuNode> menu = {
      sub(u"?File", {cmd(20201), cmd(20202), cmd(20203), sep(), cmd(20224), cmd(20225), cmd(20251), cmd(20237), sep(),
                     cmd(20250), cmd(20204), cmd(20226), cmd(20247), sep(), sub(u"?Recent", {}), sep(), cmd(57665)}),
      sub(u"?Edit", {cmd(20205), cmd(20206), cmd(20207), sep(), cmd(20209), sep(), cmd(20208), sep(), cmd(20215),
                     cmd(20216), cmd(20240)}),
      sub(u"?Tools", {cmd(20211), sep(), cmd(20212), cmd(20238), cmd(20245), cmd(20213), cmd(20228), sep(), cmd(20214),
                      sep(), cmd(20239)}),
      sub(u"?20242", {cmd(20243), cmd(20244)}),
      sub(u"?View", {sub(u"?Toolbars", {cmd(27680), cmd(27681), cmd(27682), cmd(27683), sep(), cmd(27018)}),
                     sub(u"?Colors", {cmd(27013), cmd(27014), cmd(27015)})}),
      sub(u"?Options", {cmd(27016), cmd(20210), cmd(27017)}),
      sub(u"?Window", {cmd(20320)}),
      sub(u"?Help", {cmd(57667), cmd(27019), sep(), cmd(57664)}),
  };
  return menu;
}

const std::vector<MenuNode>& persons_popup_menu() {
  static const std::vector<MenuNode> menu = {
      cmd(20205),
      sub(u"?28524", {cmd(20231), cmd(20232), cmd(20233), cmd(20234), cmd(20235), cmd(20236)}),
      cmd(20206), cmd(20211), cmd(20207), sep(),
      cmd(20209), sep(),
      sub(u"?28523", {cmd(20212), cmd(20238), cmd(20213)}),
      cmd(20214),
      sub(u"?28525", {cmd(20228), cmd(20245)}), sep(),
      sub(u"?20242", {cmd(20243), cmd(20244)}), sep(),
      cmd(20215),
  };
  return menu;
}

int top_level_text_id(std::u16string_view key) {
  static const std::pair<const char16_t*, int> kKeys[] = {
      {u"?File", 27002},    {u"?View", 27006},   {u"?Help", 27007},   {u"?Actions", 27003}, {u"?Options", 27008},
      {u"?Edit", 27004},    {u"?Window", 20218}, {u"?Insert", 20220}, {u"?Format", 20221},  {u"?Tools", 20222},
  };
  for (const auto& [name, id] : kKeys) {
    if (key == name) return id;
  }
  return number_key(key);
}

int submenu_text_id(std::u16string_view key) {
  if (key == u"?Colors") return 27009;
  if (key == u"?Toolbars") return 27010;
  if (key == u"?Recent") return 20217;
  if (key == u"?Print") return 20227;
  return number_key(key);
}

const std::vector<int>& frame_commands() {
  static const std::vector<int> ids = {20201, 20202, 20203, 20204, 20226, 20250, 20251, 20247, 57665, 20205, 20206,
                                       20207, 20209, 20215, 20216, 20240, 20237, 20208, 20225, 20224, 20211, 20212,
                                       20238, 20245, 20213, 20214, 20228, 20239, 20243, 20244, 27680, 27681, 27682,
                                       27683, 27018, 27013, 27014, 27015, 27016, 20210, 27017, 57664, 57667, 27019};
  return ids;
}

const std::vector<int>& default_toolbars() {
  static const std::vector<int> ids = {20201, -1,    20205, 20206, -1,    20211, 20212, 20213, 20214, 20228,
                                       -1,    20209, 20210, -1,    20215, 20216, -1,    20208, -1,    20225,
                                       -1,    20224, 0,     57667, 27019, 57664, 0,     0};
  return ids;
}

CommandTexts split_command_text(std::u16string_view text) {
  CommandTexts out;
  const size_t lf = text.find(u'\n');
  std::u16string_view first = text.substr(0, lf);
  if (lf != std::u16string_view::npos) {
    std::u16string_view rest = text.substr(lf + 1);
    const size_t lf2 = rest.find(u'\n');
    out.prompt = rest.substr(0, lf2);
    if (lf2 != std::u16string_view::npos) {
      rest = rest.substr(lf2 + 1);
      out.tip = rest.substr(0, rest.find(u'\n'));
    }
  }
  const size_t tab = first.find(u'\t');
  out.menu = first.substr(0, tab);
  if (tab != std::u16string_view::npos) out.accelerator = first.substr(tab + 1);
  return out;
}

bool is_available(int command) {
  static const int kAvailable[] = {kNewDatabase, kOpenDatabase, kDeleteDatabase, kExit,         kAbout,
                                   kThemeBlue,   kThemeSilver,  kThemeStudio,    27680,         27681,
                                   27682,        27683,         kHelpContents,   kHelpIndex,    kHelpSearch,
                                   kCustomize};
  if (std::find(std::begin(kAvailable), std::end(kAvailable), command) != std::end(kAvailable)) return true;
  // The recent-file entries and the Window menu's entries.
  return (command >= kFirstRecent && command < kFirstRecent + 16) || (command > 20320 && command <= 20351);
}

}  // namespace mainmenu
