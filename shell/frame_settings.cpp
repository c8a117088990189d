/*
 * Converts the main frame's saved values to and from text and settles small start-up questions.
 * The language pair reads and changes uitext's current selection, while the colour, title, help
 * path, start action and splash functions work from their arguments without touching stored state.
 * RecentFiles keeps its list in memory, loads it from numbered registry values and writes the
 * whole list back after a change. Call load() before add() or remove(), since their store() also
 * deletes stored entries that are not held in memory.
 */
#include "shell/frame_settings.h"

#include <algorithm>

#include "platform/registry.h"
#include "platform/regstore.h"
#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/trace.h"
#include "texts/uitext.h"

namespace frame {

namespace {

constexpr std::u16string_view kRecentKey = u"Software\\Merrowby\\Quorvane\\Recent File List";

std::u16string number_text(unsigned value) {
  std::u16string digits;
  // The body runs before the test so that 0 gives "0" and not an empty text.
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value);
  return digits;
}

}  // namespace

void apply_language_setting(std::u16string_view value) {
  size_t i = 0;
  long number = 0;
  bool any = false;
  while (i < value.size() && value[i] >= u'0' && value[i] <= u'9') {
    // Further digits are skipped once the number reaches 100000000, so it stays at or below
    // 999999999 and fits a 32-bit long; the scan still moves past them to reach the name.
    if (number < 100000000) number = number * 10 + (value[i] - u'0');
    any = true;
    ++i;
  }
  if (!any) return;
  while (i < value.size() && value[i] == u' ') ++i;
  if (i < value.size()) {
    const std::u16string name(value.substr(i));
    const int index = uitext::find_by_file_name(name.c_str());
    if (index >= 0 && index < uitext::count()) {
      uitext::select(index);
      return;
    }
  }
  uitext::select_by_code(static_cast<int>(number));
}

std::u16string language_setting() {
  const int index = uitext::current_index();
  std::u16string text = number_text(static_cast<unsigned>(uitext::current_code()));
  // Only indexes above 3 get the file name, which apply_language_setting() looks up before the
  // number when it reads the value back.
  if (index > 3) text += u" " + uitext::file_name(index);
  return text;
}

int parse_color_setting(std::u16string_view value) {
  if (value == u"1") return 1;
  if (value == u"2") return 2;
  return 0;
}

std::u16string window_title(std::u16string_view database_path) {
  std::u16string title = kProductName;
  const size_t slash = database_path.find_last_of(u"/\\");
  const std::u16string_view name = slash == std::u16string_view::npos ? database_path : database_path.substr(slash + 1);
  if (!name.empty()) {
    title += u" - ";
    title += name;
  }
  return title;
}

std::u16string help_file(std::u16string_view folder, int language_index) {
  std::u16string path(folder);
  if (!path.empty() && path.back() != u'/') path += u'/';
  path += kProductName;
  path += language_index == 1 ? u"HU.chm" : u"EN.chm";
  return path;
}

StartAction start_action(bool opened, int recent_count) {
  if (opened) return StartAction::Opened;
  return recent_count <= 0 ? StartAction::NewDatabase : StartAction::EmptyWindow;
}

int64_t splash_remaining_ms(int64_t elapsed_ms, int64_t minimum_ms) {
  // A negative elapsed time counts as 0: with a minimum of 3000, -50 leaves 3000, 1200 leaves 1800
  // and 3500 leaves 0.
  return std::max<int64_t>(0, minimum_ms - std::max<int64_t>(0, elapsed_ms));
}

void RecentFiles::load() {
  entries_.clear();
  KeepLastError keep;
  for (int i = 1; i <= kMaxEntries; ++i) {
    std::u16string value;
    if (Registry::current_user().get_string(kRecentKey, u"File" + number_text(i), &value) || value.empty()) break;
    entries_.push_back(std::move(value));
  }
}

void RecentFiles::add(std::u16string_view path) {
  if (path.empty()) return;
  // Erasing equal entries before the insert makes a reopened path move up instead of appearing
  // twice. A new path on a full list makes 17 entries, and the resize drops the last.
  entries_.erase(std::remove(entries_.begin(), entries_.end(), path), entries_.end());
  entries_.insert(entries_.begin(), std::u16string(path));
  if (entries_.size() > kMaxEntries) entries_.resize(kMaxEntries);
  store();
}

void RecentFiles::remove(std::u16string_view path) {
  const size_t before = entries_.size();
  entries_.erase(std::remove(entries_.begin(), entries_.end(), path), entries_.end());
  if (entries_.size() != before) store();
}

void RecentFiles::store() const {
  Registry& registry = Registry::current_user();
  int failed = 0;
  // All 16 numbers are visited, not just the used ones: with three entries File4 to File16 are
  // removed, as load() would otherwise read on into old values.
  for (int i = 1; i <= kMaxEntries; ++i) {
    const std::u16string name = u"File" + number_text(i);
    if (static_cast<size_t>(i) <= entries_.size()) {
      failed |= registry.set_string(kRecentKey, name, entries_[i - 1]);
    } else if (registry.remove_value(kRecentKey, name)) {
      // A value that was never there: nothing to remove.
    }
  }
  // The list is a convenience: a settings file that cannot be written is in
  // the trace log, and the program goes on.
  if (failed) trace::error("settings", "cannot store the recent-file list");
}

int count_recent_files() {
  RecentFiles list;
  list.load();
  return static_cast<int>(list.entries().size());
}

std::u16string last_database() {
  char16_t buffer[fileutil::kPathBuffer] = {};
  KeepLastError keep;
  if (regstore::read_string(u"FamilyFileName", buffer, fileutil::kPathBuffer)) buffer[0] = 0;
  return buffer;
}

void set_last_database(std::u16string_view path) {
  const std::u16string text(path);
  if (regstore::write_string(u"FamilyFileName", text.c_str()))
    trace::error("settings", "cannot store the name of the open database");
}

}  // namespace frame
