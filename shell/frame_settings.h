// The main frame's small rules that need no window: the saved "Language"
// and "Color" values, the window title, the help file, the recent-file list
// and the choice made at the end of start-up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace frame {

constexpr const char16_t* kProductName = u"Quorvane";
constexpr const char16_t* kProductVersion = u"2.5.0";

// "Language": "%u" (a language id, or an index below 4) or "%u %s" (an id, a
// blank, the file name of a user language). Selects the language it names;
// an unknown user file falls back to the id. An empty or unreadable value
// changes nothing.
void apply_language_setting(std::u16string_view value);
// The value for the current language.
std::u16string language_setting();

// "Color": "1" Luna Silver, "2" Studio 2005, anything else Luna Blue (0).
int parse_color_setting(std::u16string_view value);

// "Quorvane", with " - " and the file name part of the path when it has one.
std::u16string window_title(std::u16string_view database_path);

// The help file in the folder: "QuorvaneHU.chm" for Hungarian (index 1),
// "QuorvaneEN.chm" for every other language.
std::u16string help_file(std::u16string_view folder, int language_index);

// What start-up does after trying the last database.
enum class StartAction { Opened, EmptyWindow, NewDatabase };
StartAction start_action(bool opened, int recent_count);

// Milliseconds the splash must still stay (never negative).
int64_t splash_remaining_ms(int64_t elapsed_ms, int64_t minimum_ms = 3000);

// The recent-file list (most recent first, at most 16 entries) in the
// settings tree: values "File1".."File16" of the key "Recent File List".
class RecentFiles {
 public:
  static constexpr int kMaxEntries = 16;
  // Reads the entries up to the first one missing.
  void load();
  // Puts the path first (an entry of the same path moves up) and writes the list.
  void add(std::u16string_view path);
  // Removes the path and writes the list.
  void remove(std::u16string_view path);
  const std::vector<std::u16string>& entries() const { return entries_; }

 private:
  void store() const;
  std::vector<std::u16string> entries_;
};

// Entries of the recent-file list, counted as the start-up counts them.
int count_recent_files();

// The plain setting "FamilyFileName" (up to 1024 characters); "" when missing.
std::u16string last_database();
void set_last_database(std::u16string_view path);

}  // namespace frame
