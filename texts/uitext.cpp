/*
 * Holds the program's texts and languages in one shared LanguageSet and answers lookups by text
 * id. The first init loads the language files; each table it registers is sorted, and the text
 * functions then read either a column of the tables or the loaded document of the current user
 * language, with English as the fallback. Language indexes below 4 are table columns and the rest
 * are positions in users plus 4, so deleting a language shifts those after it. Public functions
 * that touch the set take one recursive lock, since several of them call each other.
 */
#include "texts/uitext.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/membuf.h"
#include "store/strutil.h"
#include "store/xml.h"
#include "texts/data_folders.h"
#include "texts/language_ids.h"
#include "texts/text_format.h"
#include "texts/text_ids.h"

namespace uitext {

namespace {

constexpr const char* kRoot = "rcstrings";
constexpr const char* kStrPath = "rcstrings/str";
// In TextColumn order, because one index picks both the code here and the column of a text record.
constexpr std::array<int, kBuiltinLanguages> kBuiltinCodes = {langid::kEnglish, langid::kHungarian,
                                                             langid::kGerman, langid::kRussian};

// One of the user's languages; folder and file_name together give its path. The texts are not kept
// here: they are read from the file when the language is selected.
struct UserLanguage {
  std::string name;  // UTF-8
  int code = 0;
  std::u16string file_name;
  std::u16string folder;
};

// Borrowed from the caller of init: only the pointer is kept, so the records must outlive their
// use here and stay sorted by id for find_record.
struct Table {
  const TextRecord* records;
  size_t count;
};

// The loaded document of the current user language, indexed by text id.
struct LoadedLanguage {
  xml document{0};
  XmlCursorHandle cursor = 0;
};

// Everything the lock protects. current is a language index, and current_document is filled only
// while a user language is current. files_loaded and folders_known keep one-time work from being
// repeated.
struct LanguageSet {
  std::vector<UserLanguage> users;
  bool folders_known = false;
  std::u16string installation;
  std::u16string user_folder;
  std::function<int()> user_language;
  bool files_loaded = false;
  std::unique_ptr<LoadedLanguage> current_document;
  std::array<std::string, kBuiltinLanguages> builtin_names;
  std::vector<Table> tables;
  int current = 0;
};

// Texts are read from repaints and messages; the lock keeps a stray call from
// another thread from meeting a half-changed set.
std::recursive_mutex g_mutex;
// A process forked while another thread reads a text (the background save
// and the web site's page writers fork beside the user interface) would
// start with the lock held for good: the fork waits for it instead, and the
// child, alone in its process, starts with a lock of its own. Reading the
// language files takes names while this lock is held, so the fork takes
// this lock first: the names' table registers its own handler before.
const bool g_fork_safe = [] {
  // Prepare handlers run in the reverse of the order they were registered in, so the handler
  // below, registered after the names' one, takes its lock first.
  static_cast<void>(NameTable::held());
  return pthread_atfork([] { g_mutex.lock(); }, [] { g_mutex.unlock(); },
                        [] { new (&g_mutex) std::recursive_mutex; }) == 0;
}();

LanguageSet& state() {
  static LanguageSet s;
  return s;
}

using Lock = std::lock_guard<std::recursive_mutex>;

char16_t lower_ascii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool equal_nocase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return lower_ascii(x) == lower_ascii(y); });
}

bool is_language_file_name(std::u16string_view name) {
  return name.size() > 5 && equal_nocase(name.substr(name.size() - 4), u".lng");
}

void ensure_folders(LanguageSet& s) {
  if (s.folders_known) return;
  s.installation = datafolder::installation();
  s.user_folder = datafolder::user();
  s.folders_known = true;
}

std::u16string writing_folder(const LanguageSet& s) {
  return s.user_folder.empty() ? s.installation : s.user_folder;
}

std::u16string path_of(const UserLanguage& language) {
  return fileutil::join_path(language.folder.c_str(), language.file_name.c_str());
}

bool is_user_index(const LanguageSet& s, int index) {
  return index >= kBuiltinLanguages && index < kBuiltinLanguages + static_cast<int>(s.users.size());
}

// The display name held by a language document: str txt::kLanguageName, "?" when missing or empty.
std::string name_in(xml& document, XmlCursorHandle cursor) {
  const char* text = nullptr;
  // The search places the cursor on the name's entry and the text is then read from there, so the
  // order of the two calls matters.
  if (document.find_int(cursor, kStrPath, "id", kDisplayNameId) == 0 &&
      document.get_text_ptr(cursor, kStrPath, &text) == 0 && text && *text) {
    return text;
  }
  return "?";
}

// Reads a language file's code and name; false when it does not load.
bool read_language(const std::u16string& path, UserLanguage* out) {
  xml document(0);
  XmlCursorHandle cursor = 0;
  if (document.load_from_encrypted_file(&cursor, path.c_str(), kRoot)) return false;
  int icode = 0;  // a file without its code reads as code 0
  static_cast<void>(document.get_attr_int(cursor, "rcstrings/icode", &icode));
  out->code = icode;
  out->name = name_in(document, cursor);
  return true;
}

std::unique_ptr<LoadedLanguage> load_document(const UserLanguage& language) {
  auto loaded = std::make_unique<LoadedLanguage>();
  const std::u16string path = path_of(language);
  if (path.empty() || loaded->document.load_from_encrypted_file(&loaded->cursor, path.c_str(), kRoot) ||
      loaded->document.build_index(loaded->cursor, kStrPath, "id")) {
    return nullptr;
  }
  return loaded;
}

int find_user_file(const LanguageSet& s, std::u16string_view name) {
  for (size_t i = 0; i < s.users.size(); ++i) {
    if (equal_nocase(s.users[i].file_name, name)) return kBuiltinLanguages + static_cast<int>(i);
  }
  return -1;
}

// The language files of one folder, by name.
std::vector<std::u16string> list_language_files(const std::u16string& folder) {
  std::vector<std::u16string> names;
  fileutil::FileFindPtr listing;
  if (folder.empty() || fileutil::find_open(listing, folder.c_str())) return names;
  auto info = std::make_unique<fileutil::FileInfo>();
  while (fileutil::find_next(listing.get(), nullptr, info.get()) == 0) {
    if (info->attributes & fileutil::kAttrFolder) continue;
    if (is_language_file_name(info->name)) names.emplace_back(info->name);
  }
  // Folder listings come in no fixed order; sorting gives the same files the same language indexes
  // at each start.
  std::sort(names.begin(), names.end());
  return names;
}

// The user's folder first: its files shadow the installed ones.
std::vector<std::u16string> language_folders(const LanguageSet& s) {
  std::vector<std::u16string> folders = {s.user_folder};
  if (s.installation != s.user_folder) folders.push_back(s.installation);
  return folders;
}

// Only a file that could be read enters the list. So when the user's copy of a file fails to load,
// its name is still free and the installed copy is tried next. Reaching the limit ends the loading
// for both folders.
void load_language_files(LanguageSet& s) {
  for (const std::u16string& folder : language_folders(s)) {
    for (const std::u16string& name : list_language_files(folder)) {
      if (s.users.size() >= kMaxUserLanguages) return;
      if (find_user_file(s, name) >= 0) continue;  // the user's copy shadows the installed one
      UserLanguage language;
      language.file_name = name;
      language.folder = folder;
      if (read_language(path_of(language), &language)) s.users.push_back(std::move(language));
    }
  }
}

// Needs the table sorted by id. lower_bound gives the first record not below id: with ids 10, 20
// and 30, a search for 20 hits it, one for 25 lands on 30 and gives null, and one for 40 reaches
// end.
const TextRecord* find_record(const Table& table, int id) {
  const TextRecord* end = table.records + table.count;
  const TextRecord* hit =
      std::lower_bound(table.records, end, id, [](const TextRecord& r, int key) { return r.id < key; });
  return hit != end && hit->id == id ? hit : nullptr;
}

// Tables are tried in the order they were registered, and the first one holding the id decides,
// even when its text is empty.
std::u16string table_text(const LanguageSet& s, int id, int column) {
  for (const Table& table : s.tables) {
    if (const TextRecord* r = find_record(table, id)) return strutil::utf8_to_wide(r->text[column]);
  }
  return u"";
}

std::u16string text_of(LanguageSet& s, int id) {
  int column = s.current;
  if (s.current >= kBuiltinLanguages) {
    // The fallback for a user language: without a loaded document or an entry for the id, the
    // English column is read. A built-in language has no such fallback, so its empty text stays
    // empty.
    column = kEnglish;
    if (LoadedLanguage* loaded = s.current_document.get()) {
      const char* text = nullptr;
      if (loaded->document.find_int(loaded->cursor, kStrPath, "id", id, true) == 0) {
        // An entry without its text shows as an empty one.
        static_cast<void>(loaded->document.get_text_ptr(loaded->cursor, kStrPath, &text));
        return strutil::utf8_to_wide(text);
      }
    }
  }
  return table_text(s, id, column);
}

// Returns the previous index whether or not anything changed. Selecting the user language that is
// already current reads its file again.
int select_index(LanguageSet& s, int index) {
  const int previous = s.current;
  if (index < 0 || index >= kBuiltinLanguages + static_cast<int>(s.users.size())) return previous;
  if (s.current >= kBuiltinLanguages) s.current_document.reset();
  if (index >= kBuiltinLanguages) {
    std::unique_ptr<LoadedLanguage> loaded = load_document(s.users[index - kBuiltinLanguages]);
    if (!loaded) return previous;
    s.current_document = std::move(loaded);
  }
  s.current = index;
  return previous;
}

int code_of(const LanguageSet& s, int index) {
  if (is_user_index(s, index)) return s.users[index - kBuiltinLanguages].code;
  return kBuiltinCodes[index >= 0 && index < kBuiltinLanguages ? index : 0];
}

int default_index_of(LanguageSet& s) {
  const int wanted = s.user_language ? s.user_language() : langid::user_default();
  // A file without its code reads as code 0, so an unknown default must not go on to the
  // comparisons, where it would match such a file.
  if (wanted <= 0) return 0;
  // The whole id, then only the primary language (its low 8 bits).
  for (const int mask : {-1, 0xFF}) {
    // With 0x0407 as German's id, a default of 0x0C07 fails the first pass unless a user language
    // has exactly that id; in the second both reduce to 0x07 and German, index 2, is chosen. An
    // exact user language thus wins over a built-in one of the same primary language.
    for (int i = 0; i < kBuiltinLanguages; ++i) {
      if ((kBuiltinCodes[i] & mask) == (wanted & mask)) return i;
    }
    for (size_t i = 0; i < s.users.size(); ++i) {
      if ((s.users[i].code & mask) == (wanted & mask)) return kBuiltinLanguages + static_cast<int>(i);
    }
  }
  return 0;
}

}  // namespace

void set_language_folders(std::u16string installation, std::u16string user) {
  Lock lock(g_mutex);
  LanguageSet& s = state();
  s.installation = std::move(installation);
  s.user_folder = std::move(user);
  s.folders_known = true;
}

void set_user_language_source(std::function<int()> source) {
  Lock lock(g_mutex);
  state().user_language = std::move(source);
}

void shutdown() {
  Lock lock(g_mutex);
  state() = LanguageSet{};
}

int init(TextRecord* table, size_t count) {
  Lock lock(g_mutex);
  KeepLastError keep;
  LanguageSet& s = state();
  ensure_folders(s);
  if (!s.files_loaded) {
    s.files_loaded = true;
    load_language_files(s);
  }
  // At the limit the table is ignored and the current language stays. Below it, each call selects
  // the default language anew, dropping an earlier choice.
  if (s.tables.size() >= kMaxTables) return s.current;
  if (table && count) {
    // Stable, so of two records with the same id the one given first stays first, and find_record
    // returns that one.
    std::stable_sort(table, table + count, [](const TextRecord& a, const TextRecord& b) { return a.id < b.id; });
    s.tables.push_back({table, count});
    if (const TextRecord* names = find_record(s.tables.back(), kDisplayNameId)) {
      for (int i = 0; i < kBuiltinLanguages; ++i) s.builtin_names[i] = names->text[i] ? names->text[i] : "";
    }
  }
  // Through select, so that a user language chosen here has its texts loaded.
  select_index(s, default_index_of(s));
  return s.current;
}

std::u16string get_text(int id) {
  Lock lock(g_mutex);
  KeepLastError keep;
  return text_of(state(), id);
}

std::u16string message_text(int id, const std::u16string& argument) {
  std::u16string text = format_text(id, argument.c_str(), nullptr);
  std::erase(text, u'\r');
  return text;
}

std::u16string format_text(int id, const char16_t* first, const char16_t* second) {
  Lock lock(g_mutex);
  KeepLastError keep;
  LanguageSet& s = state();
  std::u16string text = text_of(s, id);
  if (s.current != kEnglish) {
    // A translated text, above all one from a user's file, is only trusted
    // with the placeholders of the English text.
    std::u16string english = table_text(s, id, kEnglish);
    // The lists must match in content and order: "%d of %s" against "%s of %d" falls back to
    // English, and so does "100%%" against "100 %", as "%%" counts as a placeholder.
    if (textformat::placeholders(text) != textformat::placeholders(english)) text = std::move(english);
  }
  return textformat::substitute(text, first, second);
}

std::u16string get_plain_text(int id) {
  std::u16string text = get_text(id);
  // find gives npos when the character is missing, and min then keeps the whole text.
  // "&Open\tCtrl+O" becomes "&Open" after the second cut and "Open" once the first "&" is gone.
  text.resize(std::min(text.find(u'\n'), text.size()));
  text.resize(std::min(text.find(u'\t'), text.size()));
  if (const size_t amp = text.find(u'&'); amp != std::u16string::npos) text.erase(amp, 1);
  return text;
}

int count() {
  Lock lock(g_mutex);
  return kBuiltinLanguages + static_cast<int>(state().users.size());
}

int current_index() {
  Lock lock(g_mutex);
  return state().current;
}

int current_code() {
  Lock lock(g_mutex);
  return code_of(state(), state().current);
}

int select(int index) {
  Lock lock(g_mutex);
  KeepLastError keep;
  return select_index(state(), index);
}

// The result is a language id, not an index. current_code and select take the lock again, which
// needs the recursive mutex. A negative value is passed on as an index and changes nothing.
int select_by_code(int value) {
  Lock lock(g_mutex);
  const int previous = current_code();
  select(value < kBuiltinLanguages ? value : index_of_code(value));
  return previous;
}

std::u16string display_name(int index) {
  Lock lock(g_mutex);
  const LanguageSet& s = state();
  if (is_user_index(s, index)) return strutil::utf8_to_wide(s.users[index - kBuiltinLanguages].name);
  return strutil::utf8_to_wide(s.builtin_names[index >= 0 && index < kBuiltinLanguages ? index : 0]);
}

int code(int index) {
  Lock lock(g_mutex);
  return code_of(state(), index);
}

// When several languages share an id the lowest index wins, so a built-in language comes before a
// user's one.
int index_of_code(int language_id) {
  Lock lock(g_mutex);
  const LanguageSet& s = state();
  for (int i = 0; i < count(); ++i) {
    if (code_of(s, i) == language_id) return i;
  }
  return 0;
}

std::u16string file_name(int index) {
  Lock lock(g_mutex);
  const LanguageSet& s = state();
  return is_user_index(s, index) ? s.users[index - kBuiltinLanguages].file_name : u"";
}

int find_by_file_name(const char16_t* name) {
  Lock lock(g_mutex);
  return name ? find_user_file(state(), name) : -1;
}

std::u16string program_folder(int index) {
  Lock lock(g_mutex);
  LanguageSet& s = state();
  ensure_folders(s);
  return is_user_index(s, index) ? s.users[index - kBuiltinLanguages].folder : writing_folder(s);
}

int default_index() {
  Lock lock(g_mutex);
  return default_index_of(state());
}

std::vector<std::u16string> files_not_loaded() {
  Lock lock(g_mutex);
  LanguageSet& s = state();
  ensure_folders(s);
  std::vector<std::u16string> paths;
  for (const std::u16string& folder : language_folders(s)) {
    for (const std::u16string& name : list_language_files(folder)) {
      if (find_user_file(s, name) < 0) paths.push_back(fileutil::join_path(folder.c_str(), name.c_str()));
    }
  }
  return paths;
}

int export_language(int index, xml& document) {
  Lock lock(g_mutex);
  const LanguageSet& s = state();
  if (is_user_index(s, index)) {
    const std::u16string path = path_of(s.users[index - kBuiltinLanguages]);
    XmlCursorHandle cursor = 0;
    return document.load_from_encrypted_file(&cursor, path.c_str(), kRoot);
  }
  if (index < 0 || index >= kBuiltinLanguages) return err::fail(err::bad_parameter);
  if (document.create(nullptr, kRoot) || document.set_attr_int(0, "rcstrings/icode", kBuiltinCodes[index])) {
    return 1;
  }
  // Records come out table by table, each table in id order; an id held by two tables is written
  // twice. A failure part way returns 1 and leaves the document partly filled.
  for (const Table& table : s.tables) {
    for (size_t i = 0; i < table.count; ++i) {
      const TextRecord& r = table.records[i];
      if (document.append(0, kStrPath) || document.set_attr_int(0, "rcstrings/str/id", r.id) ||
          document.set_text(0, kStrPath, r.text[index] ? r.text[index] : "")) {
        return 1;
      }
    }
  }
  return 0;
}

int save_language(int index, xml& document) {
  Lock lock(g_mutex);
  LanguageSet& s = state();
  if (!is_user_index(s, index)) return err::fail(err::bad_parameter);
  ensure_folders(s);
  UserLanguage& language = s.users[index - kBuiltinLanguages];
  // The installation's folder is not ours to write: an edited language moves
  // to the user's folder, where it shadows the installed file from now on.
  const std::u16string folder = writing_folder(s);
  const std::u16string path = fileutil::join_path(folder.c_str(), language.file_name.c_str());
  if (folder.empty() || path.empty()) return err::fail(err::create);
  // language.folder changes only after the write has succeeded, so a failed save leaves the entry
  // pointing at its old file.
  if (document.save_packed(0, path.c_str(), xml::kPackCrypt)) return 1;
  language.folder = folder;

  KeepLastError keep;
  XmlCursorHandle cursor = xml::kNoCursor;
  // Works on a copy of cursor 0, because name_in moves the cursor it searches with. The file is
  // already written, so trouble from here on does not change the result: a document without a code
  // keeps the old one, and one without a name shows "?".
  if (document.clone_cursor(&cursor, 0) == 0) {
    int icode = 0;
    if (document.get_attr_int(cursor, "rcstrings/icode", &icode) == 0) language.code = icode;
    language.name = name_in(document, cursor);
    document.release_cursor(cursor);
  }
  if (index == s.current) {
    if (std::unique_ptr<LoadedLanguage> loaded = load_document(language)) s.current_document = std::move(loaded);
  }
  return 0;
}

int add_language_file(const char16_t* path) {
  Lock lock(g_mutex);
  LanguageSet& s = state();
  if (!path || !*path) return err::fail(err::bad_parameter);
  if (s.users.size() >= kMaxUserLanguages) return err::fail(err::operation_failed);
  UserLanguage language;
  if (!read_language(path, &language)) return 1;
  const char16_t* name = fileutil::name_part(path);
  language.file_name = name;
  if (name == path) {
    language.folder = program_folder();
  } else {
    // For "/a/b.lng" name points 3 characters in, so 2 are copied, "/a". For "/b.lng" none are
    // left, and the root itself is the folder.
    language.folder.assign(path, name - path - 1);  // without the separator
    if (language.folder.empty()) language.folder = u"/";
  }
  s.users.push_back(std::move(language));
  return 0;
}

int delete_language(int index) {
  Lock lock(g_mutex);
  LanguageSet& s = state();
  if (!is_user_index(s, index)) return err::fail(err::bad_parameter);
  const std::u16string path = path_of(s.users[index - kBuiltinLanguages]);
  const int result = path.empty() ? err::fail(err::remove) : fileutil::remove(path.c_str());
  // Done even when the file could not be removed. Later languages move down by one: with index 6
  // current, deleting 5 makes the current index 5.
  s.users.erase(s.users.begin() + (index - kBuiltinLanguages));
  if (index < s.current) {
    --s.current;  // the same language stays current
  } else if (index == s.current) {
    s.current_document.reset();
    s.current = kEnglish;
  }
  return result;
}

}  // namespace uitext
