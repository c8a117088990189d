/*
 * Decides what a document path or link target stands for and returns the answer as a Target,
 * without opening anything itself. A link target that looks like a path is decoded and handed to
 * the document classification; a short number becomes a person id. Documents are tested for
 * address schemes first, then normalised as text and compared with the store folder. The Disk
 * callbacks are called only after these text checks have passed.
 */
#include "shell/document_opener.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include "model/mmfiles.h"
#include "store/fileutil.h"
#include "store/last_error.h"

namespace docopen {

namespace {

// Only A to Z change; accented capitals stay as they are, whatever the locale.
char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// Only text is folded, so prefix must be given in lower case.
bool starts_with_nocase(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[i]) != prefix[i]) return false;
  }
  return true;
}

// "/" separators, "." and ".." steps resolved, no empty steps. Absolute paths
// keep their leading "/". A ".." above the start gives "" (it leaves
// wherever it started).
std::u16string normalise(std::u16string_view path) {
  const bool absolute = !path.empty() && (path[0] == u'/' || path[0] == u'\\');
  std::vector<std::u16string> parts;
  size_t start = 0;
  // The loop also runs with start equal to the size: an empty path or a trailing separator then
  // yields one empty part, which is dropped.
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && path[end] != u'/' && path[end] != u'\\') ++end;
    const std::u16string_view part = path.substr(start, end - start);
    if (part == u"..") {
      // "a/../../b" ends here: the first ".." removes "a", the second finds nothing left. The same
      // holds for an absolute path such as "/../b".
      if (parts.empty()) return {};
      parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.emplace_back(part);
    }
    start = end + 1;
  }
  std::u16string out;
  for (const std::u16string& part : parts) {
    // The first part gets a separator only in an absolute path: "/a//b/./c" becomes "/a/b/c",
    // while "a\b" becomes "a/b".
    if (!out.empty() || absolute) out += u'/';
    out += part;
  }
  return out.empty() && absolute ? u"/" : out;
}

// The part of path below folder (both normalised), "" when it is not below.
std::u16string_view below(std::u16string_view path, std::u16string_view folder) {
  // The size test asks for at least one character after the separator, which also keeps the index
  // of the next test in range.
  if (folder.empty() || folder == u"/" || path.size() <= folder.size() + 1) return {};
  // The separator must follow directly, so "/data/store2/a" is not below "/data/store".
  if (path.substr(0, folder.size()) != folder || path[folder.size()] != u'/') return {};
  // The result is a view into path, so the caller's string must outlive it.
  return path.substr(folder.size() + 1);
}

Target refused(std::u16string path) { return {Action::Refused, std::move(path), {}, 0}; }

}  // namespace

std::u16string extension_of(std::u16string_view path) {
  const size_t slash = path.find_last_of(u"/\\");
  // Only the name part is searched: "a.b/readme" has no extension, and ".profile" has "profile".
  const std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind(u'.');
  if (dot == std::u16string_view::npos) return {};
  std::u16string ext(name.substr(dot + 1));
  for (char16_t& c : ext) c = lower(c);
  return ext;
}

bool is_program_extension(std::u16string_view extension) {
  // Entries must be in lower case and without the dot, because the lowered extension is compared
  // with them whole.
  static constexpr std::u16string_view kPrograms[] = {
      u"exe",  u"com",     u"bat",     u"cmd", u"msi", u"msp",  u"scr", u"pif",  u"cpl",  u"vbs",     u"vbe",
      u"js",   u"jse",     u"wsf",     u"wsh", u"hta", u"ps1",  u"psm1", u"reg", u"lnk",  u"inf",     u"sh",
      u"bash", u"csh",     u"ksh",     u"zsh", u"fish", u"run", u"bin", u"appimage", u"desktop", u"jar",
      u"py",   u"pyw",     u"pl",      u"rb",  u"php", u"deb",  u"rpm", u"apk",  u"command", u"out", u"so",
      u"dll",  u"flatpakref", u"snap", u"elf", u"x86_64", u"tcl", u"awk", u"lua"};
  std::u16string lowered(extension);
  for (char16_t& c : lowered) c = lower(c);
  for (std::u16string_view p : kPrograms) {
    if (lowered == p) return true;
  }
  return false;
}

Target classify_document(std::u16string_view path, bool absolute, std::u16string_view store, const Disk& disk) {
  if (path.empty()) return {};
  if (starts_with_nocase(path, u"file://")) {
    path.remove_prefix(7);
    absolute = true;
  }
  for (std::u16string_view scheme : {u"http:", u"https:", u"ftp:", u"mailto:"}) {
    // An address always gets the extension "html" for the program lookup, whatever it ends in.
    if (starts_with_nocase(path, scheme)) return {Action::Launch, std::u16string(path), u"html", 0};
  }

  // A local file: inside the store folder, whichever way it is written.
  const std::u16string folder = normalise(store);
  std::u16string full;
  if (absolute) {
    full = normalise(path);
  } else if (!folder.empty() && folder != u"/") {
    // With an empty store folder or "/", full stays empty and the path is refused below.
    full = normalise(folder + u"/" + std::u16string(path));
  }
  // This is a view into full, which must stay unchanged while inside is in use.
  const std::u16string_view inside = below(full, folder);
  if (full.empty() || inside.empty()) return refused(std::u16string(path));

  // Stories are settled before the disk is asked, so one whose file is absent still comes back as
  // Story, not Missing.
  if (mmfiles::is_story_file(std::u16string(inside).c_str())) {
    std::u16string name(inside);
    for (char16_t& c : name) {
      if (c == u'/') c = u'\\';
    }
    return {Action::Story, name, {}, 0};
  }
  const std::u16string extension = extension_of(full);
  // This comes before the existence test, so a program name gives Refused even when there is no
  // such file.
  if (is_program_extension(extension)) return refused(full);
  if (!disk.exists(full)) return {Action::Missing, full, {}, 0};
  // A symbolic link inside the store must not lead out of it, and a file
  // that is a program stays shut whatever its name says.
  const std::u16string real = normalise(disk.canonical(full));
  // The folder is resolved too, since it may itself be reached through a link: if "/home/store"
  // leads to "/mnt/b", a file's real path starts with "/mnt/b". A path that cannot be resolved
  // gives "" and is refused.
  const std::u16string real_folder = normalise(disk.canonical(folder));
  if (below(real, real_folder).empty() || disk.is_program(full)) return refused(full);
  return {Action::Launch, full, extension, 0};
}

Target classify_link(std::u16string_view target, std::u16string_view store, const Disk& disk) {
  if (target.size() > 4 && target.find_first_of(u"/\\") != std::u16string_view::npos) {
    std::u16string decoded(target);
    mmfiles::url_decode(decoded.data());
    // Decoding happens in the string's own buffer, so the length is measured again up to the first
    // null.
    decoded.resize(std::char_traits<char16_t>::length(decoded.c_str()));
    // Tested after decoding, so a leading "%2F" counts as "/". On an empty string, index 0 reads
    // the terminating null.
    const bool absolute = decoded[0] == u'/' || decoded[0] == u'\\';
    return classify_document(decoded, absolute, store, disk);
  }
  // Nine digits at most keep the sum below within a 32-bit int. A short path such as "a/b" also
  // arrives here and yields Nothing at its first non-digit.
  if (target.empty() || target.size() > 9) return {};
  int id = 0;
  for (char16_t c : target) {
    if (c < u'0' || c > u'9') return {};
    id = id * 10 + (c - u'0');
  }
  // Leading zeros are accepted, "042" being 42, but a number that is all zeros names nobody.
  if (id <= 0) return {};
  return {Action::Person, {}, {}, id};
}

std::u16string help_page(std::u16string_view data_folder, int language_index) {
  std::u16string page(data_folder);
  if (!page.empty() && page.back() != u'/') page += u'/';
  page += language_index == 1 ? u"help/hu/index.html" : u"help/index.html";
  return page;
}

Disk real_disk() {
  Disk disk;
  disk.exists = [](const std::u16string& path) {
    KeepLastError keep;
    // A folder does not count as existing, so its path is classified as Missing.
    return fileutil::exists(path.c_str()) && !fileutil::is_directory(path.c_str());
  };
  disk.canonical = [](const std::u16string& path) -> std::u16string {
    std::string native;
    std::u16string out;
    if (!fileutil::native::path(path.c_str(), native)) return {};
    // Given a null buffer, realpath allocates the result with malloc; the unique_ptr frees it on
    // both returns below.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(native.c_str(), nullptr), &std::free);
    if (!real || !fileutil::native::to_wide(real.get(), out)) return {};
    return out;
  };
  disk.is_program = [](const std::u16string& path) {
    KeepLastError keep;
    fileutil::Handle h = fileutil::kInvalidHandle;
    unsigned char head[4] = {};
    bool program = false;
    if (fileutil::open_read(&h, path.c_str(), fileutil::kOpenReadOnly) == 0) {
      uint64_t size = 0;
      // A file of two or three bytes is read for two only. The rest of head stays zero, so the
      // four-byte ELF test cannot match by chance.
      if (fileutil::handle_size(h, &size) == 0 && size >= 2 && fileutil::read(h, head, size >= 4 ? 4 : 2) == 0) {
        program = (head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') ||
                  (head[0] == '#' && head[1] == '!') || (head[0] == 'M' && head[1] == 'Z');
      }
      fileutil::close_read(&h);
    }
    return program;
  };
  return disk;
}

}  // namespace docopen
