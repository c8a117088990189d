// Path texts, the temporary folder and names, and the companion folders of
// saved web pages.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "store/fileutil.h"
#include "store/fileutil_native.h"
#include "store/last_error.h"
#include "store/strutil.h"

namespace fileutil {

namespace {

// Both slashes separate on input. The texts that join_parts and set_temp_dir build hold only '/'
// in the end.
bool is_separator(char16_t c) { return c == u'\\' || c == u'/'; }

// The folder of set_temp_dir ("" when unset) and the temporary-name counter.
std::u16string& temp_override() {
  // Built at the first call and handed out by reference: set_temp_dir changes this very string,
  // and get_temp_dir takes an empty one as unset.
  static std::u16string folder;
  return folder;
}
std::atomic<int> g_temp_counter{0};

// Copies text into a buffer of size characters: 10103 and "" when it does not fit.
int put(const std::u16string& text, char16_t* buffer, size_t size) {
  if (!buffer) return err::fail(err::bad_parameter);
  // The + 1 is the closing zero: a text of 9 characters needs a size of 10. A size of 0 leaves no
  // room even for the empty text, so nothing is written then.
  if (text.size() + 1 > size) {
    if (size > 0) buffer[0] = 0;
    return err::fail(err::buffer_length);
  }
  text.copy(buffer, text.size());
  buffer[text.size()] = 0;
  return 0;
}

// The last character always stays, so that the root survives: "/tmp//" becomes "/tmp", and "//"
// becomes "/".
std::u16string without_trailing_separators(std::u16string p) {
  while (p.size() > 1 && is_separator(p.back())) p.pop_back();
  return p;
}

// The 22 suffixes of the companion folders of saved web pages, tried in this order.
constexpr std::u16string_view kCompanionSuffixes[] = {
    u"_archivos", u"_arquivos", u"_bestanden", u"_bylos",   u"-Dateien",      u"_datoteke",
    u"_dosyalar", u"_elemei",   u"_failid",    u"_fails",   u"_fajlovi",      u"_ficheiros",
    u"_fichiers", u"-filer",    u".files",     u"_files",   u"_file",         u"_fitxers",
    u"_fitxategiak", u"_pliki", u"_soubory",   u"_tiedostot"};

// Only the letters A to Z are folded, on both sides, so the result does not depend on the locale.
// ".HTML" matches ".html"; accented letters must be equal as they stand.
bool ends_with_nocase(std::u16string_view text, std::u16string_view tail) {
  if (text.size() < tail.size()) return false;
  text.remove_prefix(text.size() - tail.size());
  for (size_t i = 0; i < tail.size(); ++i) {
    char16_t a = text[i];
    char16_t b = tail[i];
    if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a + 32);
    if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b + 32);
    if (a != b) return false;
  }
  return true;
}

// exists looks at the name itself and is_directory follows links, so a link to a folder is no file
// here, while a link whose target is gone counts as one.
bool is_file(const std::u16string& p) { return exists(p.c_str()) && !is_directory(p.c_str()); }

// The non-empty parts with one separator between two of them; "" and false
// when the result would pass the path limit.
bool join_parts(std::initializer_list<const char16_t*> parts, std::u16string& out) {
  out.clear();
  for (const char16_t* part : parts) {
    if (!part || !*part) continue;
    // A separator is added only where neither side brings one: "a" and "b", "a/" and "b", "a" and
    // "/b" all give "a/b". A later part that starts with a separator is appended too; it does not
    // restart the path.
    if (!out.empty() && !is_separator(out.back()) && !is_separator(part[0])) out += u'/';
    out += part;
    if (out.size() > kMaxPath) {
      out.clear();
      return false;
    }
  }
  for (char16_t& ch : out)
    if (ch == u'\\') ch = u'/';
  return true;
}

}  // namespace

// --- Paths -------------------------------------------------------------------

bool is_valid_path(const char16_t* path) {
  if (!path || !*path) return false;
  size_t n = 0;
  for (; path[n]; ++n) {
    // The longest path accepted has kMaxPath - 1 characters, which leaves room for the closing
    // zero in a buffer of kMaxPath.
    if (n + 1 >= kMaxPath) return false;
    const char16_t c = path[n];
    if (c < 0x20 || c == 0x7F) return false;
    // Two separators in a row are refused in any mix of slashes, also at the very start.
    if (n > 0 && is_separator(c) && is_separator(path[n - 1])) return false;
  }
  // n is at least 1 here, since the empty path was refused above. The root "/" alone ends in a
  // separator and is therefore not valid.
  if (is_separator(path[n - 1])) return false;
  std::string native;
  return native::path(path, native);  // no lone surrogate
}

std::u16string join_path(const char16_t* a, const char16_t* b, const char16_t* c,
                         const char16_t* d, const char16_t* e, const char16_t* f) {
  std::u16string out;
  // "" comes back both for a result that is too long and for parts that are all empty; only the
  // first sets g_last_error.
  if (!join_parts({a, b, c, d, e, f}, out)) err::fail(err::buffer_length);
  return out;
}

char16_t* join_path(char16_t* out, size_t size, const char16_t* a, const char16_t* b,
                    const char16_t* c, const char16_t* d, const char16_t* e, const char16_t* f) {
  if (!out || size == 0) {
    err::fail(err::bad_parameter);
    return nullptr;
  }
  std::u16string joined;
  if (!join_parts({a, b, c, d, e, f}, joined)) {
    out[0] = 0;
    err::fail(err::buffer_length);
    return nullptr;
  }
  // put reports a joined path that is too long for this buffer, and leaves "" in it.
  return put(joined, out, size) == 0 ? out : nullptr;
}

int split_path(const char16_t* path, std::u16string* folder, std::u16string* name,
               std::u16string* extension) {
  if (!path) return err::fail(err::bad_parameter);
  // The view reads path until the last output is set, so path must not point into one of the
  // output strings.
  const std::u16string_view p(path);
  const size_t sep = p.find_last_of(u"\\/");
  const size_t name_start = sep == std::u16string_view::npos ? 0 : sep + 1;
  size_t dot = p.rfind(u'.');
  // A dot before the name belongs to a folder: "a.b/c" has no extension. Otherwise the last dot
  // splits and stays with the extension: "/a/b.tar.gz" gives "/a", "b.tar" and ".gz", and
  // ".profile" gives an empty name with the extension ".profile".
  if (dot == std::u16string_view::npos || dot < name_start) dot = p.size();
  if (folder) {
    if (sep == std::u16string_view::npos)
      folder->clear();
    else
      *folder = std::u16string(p.substr(0, sep == 0 ? 1 : sep));  // the root keeps its separator
  }
  if (name) *name = std::u16string(p.substr(name_start, dot - name_start));
  if (extension) *extension = std::u16string(p.substr(dot));
  return 0;
}

// The result points into path and lives only as long as it does. After a trailing separator it is
// the empty text at the end.
const char16_t* name_part(const char16_t* path) {
  if (!path) return nullptr;
  const char16_t* start = path;
  for (const char16_t* p = path; *p; ++p)
    if (is_separator(*p)) start = p + 1;
  return start;
}

bool exists(const char16_t* path) {
  std::string native;
  struct stat st {};
  // lstat does not follow a link, so a link counts as existing even when its target is gone.
  // make_temp_name relies on this to pass over such names.
  return native::path(path, native) && ::lstat(native.c_str(), &st) == 0;
}

bool is_directory(const char16_t* path) {
  std::string native;
  struct stat st {};
  return native::path(path, native) && ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_special_file(const char16_t* path) {
  std::string native;
  struct stat st {};
  // stat follows links: a link to a pipe or a device is special too. A path that cannot be
  // examined gives false.
  return native::path(path, native) && ::stat(native.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) &&
         !S_ISREG(st.st_mode);
}

bool is_in_temp_dir(const char16_t* path) {
  std::string native;
  std::string base;
  // Any step that fails gives false: a path that cannot be converted or resolved counts as
  // outside.
  std::string resolved;
  return native::path(path, native) && native::temp_base(base) &&
         native::resolve(native, false, resolved) && native::strictly_below(resolved, base);
}

// --- Temporary folder and names ------------------------------------------------

int system_temp_dir(char16_t* buffer, size_t size) {
  std::u16string found = u"/tmp";
  // The first usable variable wins, and "/tmp" stays when neither is. Relative values, the root
  // and names that are not folders are passed over.
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* value = std::getenv(name);
    std::u16string wide;
    if (!value || value[0] != '/' || !native::to_wide(value, wide)) continue;
    wide = without_trailing_separators(std::move(wide));
    std::string native;
    struct stat st {};
    if (wide.size() <= 1 || !native::path(wide.c_str(), native) ||
        ::stat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      continue;
    found = std::move(wide);
    break;
  }
  return put(found, buffer, size);
}

int set_temp_dir(const char16_t* path) {
  if (!path || !*path) {
    temp_override().clear();
    return 0;
  }
  std::string native;
  std::string resolved;
  // A refusal here or in the loop below returns before temp_override is touched, so the folder set
  // earlier stays in use.
  if (!native::path(path, native) || !is_directory(path) ||
      !native::resolve(native, true, resolved))
    return err::fail(err::bad_data);
  // Temporary names are easy to guess: the folder, and every folder between
  // it and the system's temporary folder, must be ours alone.
  std::string base;
  const bool inside = native::temp_base(base) && native::strictly_below(resolved, base);
  // Walks upward from the folder. With a base of /tmp, /tmp/a/b is checked, then /tmp/a, and the
  // walk stops at /tmp itself. Outside the base only the folder itself is checked.
  for (std::string folder = resolved;;) {
    struct stat st {};
    // Mode 0755 passes and 0775 does not: others may read the folder, but only its owner may write
    // there.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
      return err::fail(err::bad_data);
    if (!inside) break;
    folder = folder.substr(0, folder.rfind('/'));
    if (!native::strictly_below(folder, base)) break;
  }
  std::u16string stored(path);
  for (char16_t& c : stored)
    if (c == u'\\') c = u'/';
  // The trailing separators go because make_temp_name puts its own "/" after the folder.
  temp_override() = without_trailing_separators(std::move(stored));
  return 0;
}

int get_temp_dir(char16_t* buffer, size_t size) {
  // Without a folder of its own the program looks at the environment anew at each call, so the
  // answer follows later changes of the variables.
  if (temp_override().empty()) return system_temp_dir(buffer, size);
  return put(temp_override(), buffer, size);
}

int make_temp_name(char16_t* output, size_t size, const char16_t* suffix) {
  if (!output || size == 0) return err::fail(err::bad_parameter);
  char16_t folder[kPathBuffer];
  if (get_temp_dir(folder, kPathBuffer) != 0 || !folder[0]) {
    output[0] = 0;
    return err::fail(err::no_temp_dir);
  }
  const int counter = (g_temp_counter.load() + 1) % 1'000'000;
  g_temp_counter = counter;
  const long cpu_ms = static_cast<long>(std::clock() / (CLOCKS_PER_SEC / 1000));
  // The counter sets apart two calls within the same millisecond of processor time: 250 ms with
  // counter 3 gives 253, the next call 254. The process id in the name keeps running programs
  // apart.
  long n = (cpu_ms + counter) % 1'000'000;
  // Only a null suffix gets the default; an empty one leaves the name without any.
  const std::u16string tail = suffix ? std::u16string(suffix) : std::u16string(u".~~~");
  // Every name that is taken moves n on; there are far fewer files than names.
  for (long tries = 0; tries < 1'000'000; ++tries, ++n) {
    char number[48];
    std::snprintf(number, sizeof number, "%u_%ld", static_cast<unsigned>(::getpid()), n);
    const std::u16string candidate =
        std::u16string(folder) + u"/" + strutil::utf8_to_wide(number) + tail;
    if (exists(candidate.c_str())) continue;
    // The other numbers would hardly make the name shorter, so this ends the search instead of
    // trying the next one.
    if (candidate.size() > kMaxPath) {
      output[0] = 0;
      return err::fail(err::buffer_length);
    }
    return put(candidate, output, size);
  }
  output[0] = 0;
  return err::fail(err::create);
}

// --- Saved web pages -------------------------------------------------------------

int find_companion_folder(std::u16string& path) {
  if (!ends_with_nocase(path, u".htm") && !ends_with_nocase(path, u".html"))
    return err::fail(err::not_exist);
  // The check above guarantees a dot. "page.html" gives the stem "page", and "page_files" is then
  // one of the folders tried.
  const std::u16string stem = path.substr(0, path.rfind(u'.'));
  for (std::u16string_view suffix : kCompanionSuffixes) {
    const std::u16string candidate = stem + std::u16string(suffix);
    if (candidate.size() <= kMaxPath && is_directory(candidate.c_str())) {
      path = candidate;
      return 0;
    }
  }
  // A search without a hit empties path, while a path that is no web page was returned unchanged
  // above.
  path.clear();
  return err::fail(err::not_exist);
}

int find_companion_page(std::u16string& path) {
  if (!is_directory(path.c_str())) return err::fail(err::not_exist);
  for (std::u16string_view suffix : kCompanionSuffixes) {
    // The suffix must match exactly, case included, and leave at least one character for the name
    // of the page.
    if (path.size() <= suffix.size() || !std::u16string_view(path).ends_with(suffix)) continue;
    const std::u16string stem = path.substr(0, path.size() - suffix.size());
    // For "page_files", page.html is tried before page.htm, so the longer extension wins when both
    // are there.
    for (const char16_t* extension : {u".html", u".htm"}) {
      const std::u16string candidate = stem + extension;
      if (is_file(candidate)) {
        path = candidate;
        return 0;
      }
    }
  }
  path.clear();
  return err::fail(err::not_exist);
}

}  // namespace fileutil
