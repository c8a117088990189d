/*
 * Turns a file extension into a command template, and a template into arguments, a program path or
 * the name and icon of a desktop entry. An extension is looked up in the named settings file
 * first, then goes through mime_type_of and program_for_type, which passes desktop ids on to
 * desktop_template. Text is handled as UTF-8 inside and becomes UTF-16 only in the public
 * functions. Nothing is cached: the environment and the files are read anew on each call, so no
 * set-up or order of calls is needed. Splitting goes through split_template, and quote_argument
 * writes arguments in the form it reads back.
 */
#include "platform/shell.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/strutil.h"

namespace osutil {

namespace {

namespace fs = std::filesystem;

// Files larger than this are not association data; they are not read.
constexpr off_t kMaxDataFile = 8 << 20;

// Changes only the bytes A to Z, whatever the locale, so the bytes of multi-byte UTF-8 characters
// pass through untouched.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The result is a view into the argument, so the text behind it must outlive it. Text of blanks
// alone gives an empty view.
std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

// Parts are trimmed and empty ones dropped, so "a; ;b;" gives {"a", "b"}. Callers rely on this
// when they look at the first character of a part without testing its length.
std::vector<std::string> split_list(std::string_view s, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find(separator, start);
    if (end == std::string_view::npos) end = s.size();
    const auto part = trim(s.substr(start, end - start));
    if (!part.empty()) parts.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

// stat follows symbolic links, so a link to a regular file counts as one.
bool is_regular(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_folder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The output is emptied first, so a failure before the read leaves it empty rather than with old
// text.
bool read_text(const std::string& path, std::string& out) {
  out.clear();
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxDataFile)
    return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.resize(static_cast<size_t>(st.st_size));
  in.read(out.data(), st.st_size);
  // The file may have shrunk since stat gave its size; cutting to the count really read keeps the
  // zero bytes of the resize out of the text. Such a short read sets eof and fail but not bad, so
  // it still succeeds.
  out.resize(static_cast<size_t>(in.gcount()));
  return !in.bad();
}

// --- The folders of the XDG base directories ----------------------------------

std::string home_folder() {
  const char* home = std::getenv("HOME");
  // A relative HOME counts as unset. The empty string means "no folder", which base_folder passes
  // on and its callers skip.
  return home && home[0] == '/' ? home : "";
}

// A single folder: the variable when it holds an absolute path, else the default below $HOME.
std::string base_folder(const char* variable, const char* below_home) {
  const char* v = std::getenv(variable);
  if (v && v[0] == '/') return v;
  const std::string home = home_folder();
  return home.empty() ? "" : home + below_home;
}

// A list of folders: the absolute entries of the variable, else the default.
std::vector<std::string> base_folders(const char* variable, const char* fallback) {
  const char* v = std::getenv(variable);
  std::vector<std::string> folders;
  // An empty variable counts as unset and takes the fallback. One that holds only relative entries
  // does not: it gives an empty list.
  for (auto& f : split_list(v && *v ? v : fallback, ':'))
    if (f[0] == '/') folders.push_back(std::move(f));
  return folders;
}

std::string data_home() { return base_folder("XDG_DATA_HOME", "/.local/share"); }
std::string config_home() { return base_folder("XDG_CONFIG_HOME", "/.config"); }
std::vector<std::string> data_dirs() {
  return base_folders("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
}
std::vector<std::string> config_dirs() { return base_folders("XDG_CONFIG_DIRS", "/etc/xdg"); }

// $XDG_DATA_HOME then each of $XDG_DATA_DIRS, with the sub-folder appended.
std::vector<std::string> data_folders(const char* sub) {
  std::vector<std::string> folders;
  // The order is the precedence: find_desktop_file takes the first hit, and mime_type_of lets a
  // folder hide globs of the folders after it.
  if (auto home = data_home(); !home.empty()) folders.push_back(home + sub);
  for (const auto& d : data_dirs()) folders.push_back(d + sub);
  return folders;
}

// --- Key files: .desktop entries, mimeapps.list, settings files ------------------

struct KeyFile {
  struct Group {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;
  };
  // Groups and entries keep the order of the file, and repeated names are kept too; get settles
  // which one counts.
  std::vector<Group> groups;

  // The value of the first matching key of the first matching group.
  const std::string* get(std::string_view group, std::string_view key, bool nocase = false) const {
    // With a repeated group name the search goes on into the later groups when the first lacks the
    // key. The pointer returned points into this object and is valid only while its groups are
    // unchanged.
    auto same = [nocase](std::string_view a, std::string_view b) {
      return nocase ? lower_ascii(a) == lower_ascii(b) : a == b;
    };
    for (const auto& g : groups) {
      if (!same(g.name, group)) continue;
      for (const auto& [k, v] : g.entries)
        if (same(k, key)) return &v;
    }
    return nullptr;
  }
};

// A file that cannot be read gives false and leaves the KeyFile as it was. Values are stored with
// their escapes; callers that need the plain text use unescape_value.
bool read_key_file(const std::string& path, KeyFile& file) {
  std::string text;
  if (!read_text(path, text)) return false;
  file.groups.clear();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // Trimming also takes off the "\r" of files with CRLF line ends.
    const std::string_view line = trim(std::string_view(text).substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      const auto close = line.find(']');
      if (close != std::string_view::npos)
        file.groups.push_back({std::string(line.substr(1, close - 1)), {}});
      continue;
    }
    const auto eq = line.find('=');
    // An entry before the first group header has no group to go into and is dropped.
    if (eq == std::string_view::npos || file.groups.empty()) continue;
    // Only the first "=" divides, so "Exec=env A=b prog" has the value "env A=b prog". A localized
    // key such as "Name[de]" is stored under that whole name and so does not answer a search for
    // "Name".
    file.groups.back().entries.emplace_back(std::string(trim(line.substr(0, eq))),
                                            std::string(trim(line.substr(eq + 1))));
  }
  return true;
}

// --- Programs on PATH ------------------------------------------------------------

std::optional<std::string> find_program(const std::string& name) {
  if (name.empty()) return std::nullopt;
  // A name with a slash is a path already and comes back without any test that it exists;
  // desktop_template makes that test itself for TryExec.
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string_view::npos) end = dirs.size();
    std::string dir(dirs.substr(start, end - start));
    start = end + 1;
    // An empty entry in PATH, as in "/bin::/usr/bin", means the current directory.
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + name;
    // The test for a regular file is needed because access with X_OK also succeeds on folders that
    // can be searched.
    if (is_regular(candidate) && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// --- The MIME type of an extension --------------------------------------------------

// The type whose simple glob "*.<extension>" has the highest weight in the
// shared-mime-info glob files; "__NOGLOBS__" in a folder hides the globs of its
// type in the folders after it.
std::string mime_type_of(const std::string& extension) {
  const std::string lower = lower_ascii(extension);
  std::string best;
  // Starts below zero so that a glob of weight 0 can still be chosen.
  int best_weight = -1;
  std::set<std::string> hidden;
  for (const auto& folder : data_folders("/mime")) {
    std::string text;
    // globs2 carries weights and is preferred; globs is read only when globs2 cannot be, and its
    // lines all count with weight 50.
    bool v2 = read_text(folder + "/globs2", text);
    if (!v2 && !read_text(folder + "/globs", text)) continue;
    // Collected apart from the set being tested, because a type's globs in this same folder stay
    // in force; they join the hidden set only once the folder is done.
    std::set<std::string> hidden_here;
    for (const auto& line : split_list(text, '\n')) {
      if (line[0] == '#') continue;
      auto fields = split_list(line, ':');
      int weight = 50;
      if (v2) {
        if (fields.size() < 3) continue;
        weight = std::atoi(fields[0].c_str());
        // With the weight removed, lines of both formats look alike: "50:image/png:*.png" becomes
        // {"image/png", "*.png"}, the same as a globs line.
        fields.erase(fields.begin());
      }
      if (fields.size() < 2) continue;
      const std::string& type = fields[0];
      const std::string& glob = fields[1];
      if (glob == "__NOGLOBS__") {
        hidden_here.insert(type);
        continue;
      }
      // Only "*." followed by plain text passes. "*.tar.gz" is accepted and matches the extension
      // "tar.gz", not "gz"; a glob with a further wildcard is left out.
      if (hidden.count(type) || glob.size() < 3 || glob.compare(0, 2, "*.") != 0 ||
          glob.find_first_of("*?[", 2) != std::string::npos)
        continue;
      // With the "cs" flag the extension is compared as the caller wrote it: "*.C" then matches
      // "C" but not "c".
      const bool case_sensitive = fields.size() > 2 && fields[2].find("cs") != std::string::npos;
      const std::string_view pattern = std::string_view(glob).substr(2);
      const bool match = case_sensitive ? pattern == extension : lower_ascii(pattern) == lower;
      // The strict comparison lets the earlier line, and so the more important folder, win between
      // equal weights.
      if (match && weight > best_weight) {
        best_weight = weight;
        best = type;
      }
    }
    hidden.insert(hidden_here.begin(), hidden_here.end());
  }
  return best;
}

// --- Desktop entries ------------------------------------------------------------------

std::vector<std::string> application_folders() { return data_folders("/applications"); }

// The file of a desktop id in one folder: "a-b.desktop" may be "a/b.desktop".
std::optional<std::string> find_in(const std::string& folder, const std::string& id) {
  // The undivided name is tried first, then each dash as a folder border. "a-b-c.desktop" is
  // looked for as a/b-c.desktop, a/b/c.desktop and then a-b/c.desktop. Each recursion gets a
  // shorter id, so it ends.
  if (is_regular(folder + "/" + id)) return folder + "/" + id;
  for (size_t dash = id.find('-'); dash != std::string::npos; dash = id.find('-', dash + 1)) {
    const std::string sub = folder + "/" + id.substr(0, dash);
    // A dash at the start would give an empty sub-folder name and search the same folder again, so
    // it is passed over.
    if (dash > 0 && is_folder(sub))
      if (auto found = find_in(sub, id.substr(dash + 1))) return found;
  }
  return std::nullopt;
}

// The first file of the id in the folders; an id of a hidden entry there is
// not searched further.
std::optional<std::string> find_desktop_file(const std::string& id) {
  // ".desktop" alone is 8 characters, so an id needs at least one more in front of it. An id with
  // a slash would be a path and is refused.
  if (id.size() <= 8 || !id.ends_with(".desktop") || id.find('/') != std::string::npos ||
      id[0] == '.')
    return std::nullopt;
  for (const auto& folder : application_folders())
    if (auto found = find_in(folder, id)) return found;
  return std::nullopt;
}

// Undoes the escapes of a string value: \s \n \t \r \\ ; others stay as written.
std::string unescape_value(std::string_view v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    // A backslash at the very end has nothing to escape and is copied as it is.
    if (v[i] != '\\' || i + 1 == v.size()) {
      out += v[i];
      continue;
    }
    switch (v[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      // The backslash is kept because an Exec value has a second level of escapes: "\$" must reach
      // split_template whole, which then drops the backslash inside double quotes.
      default: out += '\\'; out += v[i]; break;
    }
  }
  return out;
}

// Splits by the template rules; the template syntax is the Exec quoting of the
// freedesktop desktop entries widened with single quotes. A null file leaves
// "%" sequences alone. False on an unclosed quote.
bool split_template(std::string_view text, const std::string* file, std::vector<std::string>& argv) {
  argv.clear();
  std::string arg;
  // Tells an argument that is empty from none at all: a quoted "" sets it and yields an empty
  // argument, while a run of blanks yields nothing.
  bool in_arg = false;
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Tested before the quote states, so "%s" is replaced inside either kind of quotes too. The
    // file goes straight into the argument and is not scanned: view "%s" with the file "a b.txt"
    // gives {"view", "a b.txt"}. Since both characters are consumed, "%%s" gives a literal "%s".
    if (file && c == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == '%')) {
      arg += text[i + 1] == 's' ? *file : "%";
      in_arg = true;
      ++i;
    } else if (quote == '\'') {
      if (c == '\'') quote = 0; else arg += c;
    } else if (quote == '"') {
      if (c == '"') {
        quote = 0;
      } else if (c == '\\' && i + 1 < text.size() &&
                 std::string_view("\"`$\\").find(text[i + 1]) != std::string_view::npos) {
        arg += text[++i];
      } else {
        arg += c;
      }
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (in_arg) argv.push_back(std::move(arg));
      // A moved-from string has no specified content, so it must be cleared before the next
      // argument is built.
      arg.clear();
      in_arg = false;
    } else if (c == '"' || c == '\'') {
      quote = c;
      in_arg = true;
    } else {
      arg += c;
      in_arg = true;
    }
  }
  if (quote) {
    // The arguments gathered so far are dropped, so a caller never sees half a command.
    argv.clear();
    return false;
  }
  if (in_arg) argv.push_back(std::move(arg));
  return true;
}

// Literal text as it stands in a template: "%" doubled.
std::string template_text(std::string_view s) {
  std::string out;
  for (char c : s) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

// One template argument written so that split_template gives it back.
std::string quote_argument(const std::string& a) {
  // An empty argument needs the quotes, or it would vanish when split. A "%" only brings on the
  // quotes and is not doubled here, because the argument is template text already: "%s" must
  // remain the place of the file.
  if (!a.empty() && a.find_first_of(" \t\r\n\"'\\$`%") == std::string::npos) return a;
  std::string out = "\"";
  for (char c : a) {
    if (c == '"' || c == '\\' || c == '$' || c == '`') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Steps over "%" pairs as split_template does, so "%%s" holds no place for the file but "%%%s"
// does.
bool has_file_place(std::string_view t) {
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i] != '%') continue;
    if (t[i + 1] == 's') return true;
    ++i;
  }
  return false;
}

// The template of a desktop entry's Exec line, its field codes expanded: the
// first of %f %F %u %U becomes the file, %i the icon option, %c the name, %k
// the entry's file, %% a "%"; the deprecated codes go. Nothing for an invalid
// or hidden entry, one that is not an application, or whose TryExec program is missing.
std::optional<std::string> desktop_template(const std::string& path) {
  KeyFile entry;
  if (!read_key_file(path, entry)) return std::nullopt;
  constexpr std::string_view group = "Desktop Entry";
  const std::string* type = entry.get(group, "Type");
  const std::string* exec = entry.get(group, "Exec");
  const std::string* hidden = entry.get(group, "Hidden");
  const std::string* try_exec = entry.get(group, "TryExec");
  if (!type || *type != "Application" || !exec || (hidden && *hidden == "true")) return std::nullopt;
  if (try_exec) {
    const auto program = find_program(unescape_value(*try_exec));
    // Needed for a TryExec with a slash, which find_program returns untested.
    if (!program || !is_regular(*program) || access(program->c_str(), X_OK) != 0)
      return std::nullopt;
  }
  std::vector<std::string> words;
  // Split before the codes are expanded, so that a name or path with blanks, put in for %c or %k,
  // stays within its one argument. The null file keeps the "%" codes in the words.
  if (!split_template(unescape_value(*exec), nullptr, words) || words.empty()) return std::nullopt;

  const std::string* icon = entry.get(group, "Icon");
  const std::string* name = entry.get(group, "Name");
  std::vector<std::string> args;  // in template text
  bool file_placed = false;
  for (const auto& word : words) {
    // Only a word that is just %i can become two arguments; a %i inside a longer word is dropped
    // below.
    if (word == "%i") {
      if (icon && !icon->empty()) {
        args.push_back("--icon");
        args.push_back(template_text(unescape_value(*icon)));
      }
      continue;
    }
    std::string t;
    bool dropped = false;
    for (size_t i = 0; i < word.size(); ++i) {
      if (word[i] != '%') {
        t += word[i];
        continue;
      }
      // A lone "%" at the end of a word makes the whole entry invalid, as an unknown code does.
      if (i + 1 == word.size()) return std::nullopt;
      switch (word[++i]) {
        case '%': t += "%%"; break;
        case 'f': case 'F': case 'u': case 'U':
          // The template stands for one file, so later file codes are dropped: "app %f %u" gives
          // the arguments app and %s, written as app "%s".
          if (file_placed) {
            dropped = true;
          } else {
            t += "%s";
            file_placed = true;
          }
          break;
        case 'c': t += template_text(name ? unescape_value(*name) : ""); break;
        case 'k': t += template_text(path); break;
        case 'i': case 'd': case 'D': case 'n': case 'N': case 'v': case 'm': dropped = true; break;
        default: return std::nullopt;  // an unknown field code makes the line invalid
      }
    }
    // A word made only of dropped codes gives no argument, while one written as "" in the Exec
    // line is kept as an empty argument.
    if (t.empty() && dropped) continue;
    args.push_back(std::move(t));
  }
  if (args.empty()) return std::nullopt;
  std::string result;
  for (const auto& a : args) {
    if (!result.empty()) result += ' ';
    result += quote_argument(a);
  }
  return result;
}

// Nothing comes back both for an id with no file and for an entry that desktop_template refuses,
// so the callers simply try the next id.
std::optional<std::string> template_of_id(const std::string& id) {
  const auto file = find_desktop_file(id);
  return file ? desktop_template(*file) : std::nullopt;
}

// The mimeapps.list files, most important first.
std::vector<std::string> mimeapps_files() {
  // Importance falls from the user's configuration folder over the system ones to the applications
  // folders. Within a folder the lists of the current desktops come first: with
  // XDG_CURRENT_DESKTOP "GNOME", gnome-mimeapps.list precedes mimeapps.list. The files need not
  // exist; program_for_type skips those it cannot read.
  std::vector<std::string> folders;
  if (auto home = config_home(); !home.empty()) folders.push_back(home);
  for (const auto& d : config_dirs()) folders.push_back(d);
  for (const auto& d : application_folders()) folders.push_back(d);
  std::vector<std::string> desktops;
  if (const char* current = std::getenv("XDG_CURRENT_DESKTOP"))
    for (const auto& d : split_list(current, ':')) desktops.push_back(lower_ascii(d));
  std::vector<std::string> files;
  for (const auto& folder : folders) {
    for (const auto& d : desktops) files.push_back(folder + "/" + d + "-mimeapps.list");
    files.push_back(folder + "/mimeapps.list");
  }
  return files;
}

// The desktop ids that declare the type: from each folder's mimeinfo.cache, or
// from its entries' MimeType keys when it has none.
std::vector<std::string> declared_ids(const std::string& type) {
  std::vector<std::string> ids;
  for (const auto& folder : application_folders()) {
    KeyFile cache;
    if (read_key_file(folder + "/mimeinfo.cache", cache)) {
      if (const std::string* list = cache.get("MIME Cache", type))
        for (auto& id : split_list(*list, ';')) ids.push_back(std::move(id));
      // A readable cache settles the folder even when it does not list the type; the entries are
      // then not opened.
      continue;
    }
    if (!is_folder(folder)) continue;
    std::vector<std::string> found;  // sorted: the listing order is the file system's
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (!it->is_regular_file(ec) || it->path().extension() != ".desktop") continue;
      KeyFile entry;
      const std::string* types = nullptr;
      if (read_key_file(it->path().string(), entry) &&
          (types = entry.get("Desktop Entry", "MimeType"))) {
        const auto listed = split_list(*types, ';');
        if (std::find(listed.begin(), listed.end(), type) == listed.end()) continue;
        // The reverse of find_in: kde/foo.desktop below the folder becomes the id
        // "kde-foo.desktop".
        std::string id = it->path().lexically_relative(folder).string();
        std::replace(id.begin(), id.end(), '/', '-');
        found.push_back(std::move(id));
      }
    }
    // Sorted folder by folder, so that the ids of a more important folder stay ahead.
    std::sort(found.begin(), found.end());
    ids.insert(ids.end(), found.begin(), found.end());
  }
  return ids;
}

// The command of the default program of a MIME type: the first installed entry
// of [Default Applications] in the lists by importance; else the first added
// association, then the first entry declaring the type, that no more important
// list removed.
std::optional<std::string> program_for_type(const std::string& type) {
  const auto files = mimeapps_files();
  std::vector<KeyFile> lists;
  for (const auto& f : files) {
    KeyFile list;
    if (read_key_file(f, list)) lists.push_back(std::move(list));
  }
  // The defaults of all the lists are tried before any association. An id whose program is not
  // installed is passed over in favour of the next one.
  for (const auto& list : lists)
    if (const std::string* ids = list.get("Default Applications", type))
      for (const auto& id : split_list(*ids, ';'))
        if (auto t = template_of_id(id)) return t;
  // Grows while the lists are walked, and each list's additions are tried before its removals are
  // noted. A removal therefore acts on the lists after it: when the first list removes b.desktop,
  // its addition in the second is ignored. The declared entries are checked against the removals
  // of all lists.
  std::set<std::string> removed;
  for (const auto& list : lists) {
    if (const std::string* ids = list.get("Added Associations", type))
      for (const auto& id : split_list(*ids, ';'))
        if (!removed.count(id))
          if (auto t = template_of_id(id)) return t;
    if (const std::string* ids = list.get("Removed Associations", type))
      for (auto& id : split_list(*ids, ';')) removed.insert(std::move(id));
  }
  for (const auto& id : declared_ids(type))
    if (!removed.count(id))
      if (auto t = template_of_id(id)) return t;
  return std::nullopt;
}

// A template of a settings file: "%1", "%L", "%S" and "%l" mean the file.
std::string settings_template(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    // Both characters of a pair are consumed, so "%1" becomes "%s" while "%%1" stays as it is, a
    // literal "%" and a 1. A "%" at the end is copied alone.
    out += value[i];
    if (value[i] != '%' || i + 1 == value.size()) continue;
    const char next = value[++i];
    out += std::string_view("1LSl").find(next) != std::string_view::npos ? 's' : next;
  }
  return out;
}

std::optional<std::string> from_settings_file(const char16_t* settings_file,
                                              const std::string& extension) {
  std::string path;
  if (!settings_file || !fileutil::native::path(settings_file, path)) return std::nullopt;
  const auto slash = path.rfind('/');
  // Only the last part of the path is compared, in any letter case, so the file is passed over in
  // whatever folder it lies.
  if (lower_ascii(path.substr(slash == std::string::npos ? 0 : slash + 1)) == "win.ini")
    return std::nullopt;
  KeyFile file;
  if (!read_key_file(path, file)) return std::nullopt;
  // The search ignores letter case, so the key "TXT" serves the extension "txt".
  const std::string* value = file.get("Extensions", extension, true);
  if (!value || value->empty()) return std::nullopt;
  // The value does not go through unescape_value: its backslashes reach split_template as written,
  // where one outside quotes is an ordinary character.
  return settings_template(*value);
}

}  // namespace

int split_command(const char16_t* command_template, const char16_t* file,
                  std::vector<std::string>& argv) {
  argv.clear();
  if (!command_template) return err::fail(err::bad_parameter);
  const std::string text = strutil::wide_to_utf8(command_template);
  // Keeps a null file apart from an empty one: null leaves "%s" in the arguments, while an empty
  // file replaces it with nothing.
  std::optional<std::string> file_text;
  if (file) file_text = strutil::wide_to_utf8(file);
  // A command of blanks alone splits without error but yields no arguments, hence the second test.
  if (!split_template(text, file_text ? &*file_text : nullptr, argv) || argv.empty())
    return err::fail(err::bad_parameter);
  return 0;
}

void open_command_for_extension(char16_t* output, size_t size, const char16_t* extension,
                                const char16_t* settings_file) {
  if (!output || size == 0) return;
  // Emptied before anything else, so each early return below leaves an empty string for the
  // caller.
  output[0] = u'\0';
  if (!extension) return;
  // Only one dot is dropped: ".tar.gz" is looked up as "tar.gz".
  if (extension[0] == u'.') ++extension;
  const std::string ext = strutil::wide_to_utf8(extension);
  if (ext.empty()) return;

  std::optional<std::string> command = from_settings_file(settings_file, ext);
  if (!command) {
    const std::string type = mime_type_of(ext);
    if (type.empty()) return;
    command = program_for_type(type);
    // Tried only when the type is known; an unknown extension has already returned with the output
    // empty.
    if (!command && find_program("xdg-open")) command = "xdg-open";
  }
  if (!command) return;
  // The quotes keep the place one argument even for an empty file: xdg-open becomes xdg-open "%s".
  if (!has_file_place(*command)) *command += " \"%s\"";
  const std::u16string wide = strutil::utf8_to_wide(*command);
  // The terminator needs a place too: a template of 10 characters fits only when size is at least
  // 11.
  if (wide.size() >= size) return;  // a cut command would start something else
  wide.copy(output, wide.size());
  output[wide.size()] = u'\0';
}

char16_t* command_executable(const char16_t* command_template, char16_t* output, size_t size) {
  if (!output || size == 0) return nullptr;
  output[0] = u'\0';
  std::vector<std::string> argv;
  // With a null file "%s" stays as text in the arguments, which does no harm because only the
  // first argument is used.
  if (!command_template || split_command(command_template, nullptr, argv) != 0) return nullptr;
  const auto program = find_program(argv.front());
  if (!program) return nullptr;
  const std::u16string wide = strutil::utf8_to_wide(*program);
  if (wide.size() >= size) return nullptr;
  wide.copy(output, wide.size());
  output[wide.size()] = u'\0';
  return output;
}

bool program_entry(const char16_t* command_template, std::u16string& name, std::u16string& icon) {
  name.clear();
  icon.clear();
  std::vector<std::string> argv;
  if (!command_template || split_command(command_template, nullptr, argv) != 0) return false;
  // Compared as text with what desktop_template writes, so it must match in quoting and spacing
  // too. A template that got "%s" appended by open_command_for_extension differs from its entry's
  // and is found by its program instead.
  const std::string text = strutil::wide_to_utf8(command_template);
  const auto program = find_program(argv.front());
  if (!program) return false;
  std::error_code ec;
  // Resolves symbolic links, so that two paths leading to the same file compare equal.
  const fs::path wanted = fs::weakly_canonical(*program, ec);

  std::vector<std::string> entries;  // sorted: the listing order is the file system's
  for (const auto& folder : application_folders()) {
    if (!is_folder(folder)) continue;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_regular_file(ec) && it->path().extension() == ".desktop") entries.push_back(it->path().string());
  }
  // The order is that of the full paths across all folders, not the precedence of the folders.
  std::sort(entries.begin(), entries.end());
  std::optional<std::string> same_command, same_program;
  for (const auto& path : entries) {
    const auto entry_template = desktop_template(path);
    if (!entry_template) continue;
    // An exact match ends the search; an entry that merely starts the same program is remembered
    // while the loop goes on, since an exact one may still follow.
    if (*entry_template == text) {
      same_command = path;
      break;
    }
    std::vector<std::string> words;
    // Once such an entry is known, the costlier lookup of the program is skipped for the rest.
    if (same_program || !split_template(*entry_template, nullptr, words) || words.empty()) continue;
    const auto entry_program = find_program(words.front());
    // The error code is read last because the call to weakly_canonical before it sets it.
    if (entry_program && fs::weakly_canonical(*entry_program, ec) == wanted && !ec) same_program = path;
  }
  const auto& chosen = same_command ? same_command : same_program;
  KeyFile entry;
  if (!chosen || !read_key_file(*chosen, entry)) return false;
  // An entry without a Name or Icon still counts as found: the result is true and the missing text
  // stays empty.
  if (const std::string* value = entry.get("Desktop Entry", "Name"))
    name = strutil::utf8_to_wide(unescape_value(*value));
  if (const std::string* value = entry.get("Desktop Entry", "Icon"))
    icon = strutil::utf8_to_wide(unescape_value(*value));
  return true;
}

}  // namespace osutil
