// Names of the multimedia store: store names, safe file names, slashes and
// the percent-encoding of links.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "model/mmfiles.h"
#include "model/mmfiles_internal.h"
#include "store/casefold.h"
#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/memutil.h"
#include "store/strutil.h"

namespace mmfiles {

namespace {

// Turns arbitrary paths and titles into names the multimedia store can use, and finds the stored
// file again from such a name. split_name cuts a path into views, store_name builds a three-level
// folder prefix from the stem and, on request, numbers the name until it is free in its folder,
// and file_path joins a stored name to the store folder after checking its components. The
// remaining functions work on caller buffers: they clean titles, unify slashes and convert links
// to and from percent-encoding. Nothing is kept between calls; failures that are reported go
// through err::fail.
constexpr char16_t kStorySuffix[] = u".story.html";
constexpr size_t kStorySuffixLength = 11;
// The unnumbered name is the first try, so the numbers run from _1 to _99999.
constexpr int kMaxUniqueTries = 100000;

bool is_separator(char16_t c) { return c == u'\\' || c == u'/'; }

// The letter or digit a character gives for the store's folder names, or 0.
char16_t folder_letter(char16_t c) {
  // Neighbouring code points share a letter: U+0430 and U+0431 both give "a", and U+045F, the last
  // of its range, gives "x". The prefix is part of every stored name, so another mapping would
  // send the same source name to a different folder.
  if (c >= 0x400 && c <= 0x42F) return static_cast<char16_t>(u'a' + (c - 0x400) / 2);
  if (c >= 0x430 && c <= 0x45F) return static_cast<char16_t>(u'a' + (c - 0x430) / 2);
  char16_t base = c;
  strutil::fold_accent_w(c, &base);
  if (base >= u'A' && base <= u'Z') base = static_cast<char16_t>(base + 32);
  if ((base >= u'a' && base <= u'z') || (base >= u'0' && base <= u'9')) return base;
  return 0;
}

// The file name as it is stored: double quotes made blanks, accents folded.
void append_cleaned(std::u16string& out, std::u16string_view s) {
  for (char16_t c : s) {
    // The blank does not last: store_name turns blanks into underscores when it composes the name.
    if (c == u'"') {
      out += u' ';
      continue;
    }
    char16_t base = c;
    strutil::fold_accent_w(c, &base);
    out += base;
  }
}

// The names in a folder, for the uniqueness test in any letter case.
std::vector<std::u16string> folder_names(const std::u16string& folder) {
  std::vector<std::u16string> names;
  // A folder that does not exist yet gives an empty list, so the first name tried counts as free.
  if (folder.empty() || !fileutil::is_directory(folder.c_str())) return names;
  fileutil::FileFindPtr listing;
  if (fileutil::find_open(listing, folder.c_str())) return names;
  fileutil::FileInfo info;
  while (fileutil::find_next(listing.get(), nullptr, &info) == 0) names.emplace_back(info.name);
  return names;
}

bool name_taken(const std::vector<std::u16string>& names, const std::u16string& name) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::u16string& n) { return strutil::equals_fold_w(n, name); });
}

}  // namespace

// The parts are views into the path, so the caller's string must outlive them.
NameParts split_name(std::u16string_view path) {
  NameParts parts;
  const size_t sep = path.find_last_of(u"\\/");
  const std::u16string_view name = sep == std::u16string_view::npos ? path : path.substr(sep + 1);
  // Stories are tested first because the last dot would cut them wrongly: "trip.story.html" must
  // give "trip" and ".story.html". A number added by store_name then lands in "trip_1.story.html",
  // which is still recognised as a story. The test also guarantees the length that the subtraction
  // below relies on.
  if (is_story_file(std::u16string(name).c_str())) {
    parts.stem = name.substr(0, name.size() - kStorySuffixLength);
    parts.extension = name.substr(name.size() - kStorySuffixLength);
  } else {
    const size_t dot = name.rfind(u'.');
    parts.stem = dot == std::u16string_view::npos ? name : name.substr(0, dot);
    parts.extension = dot == std::u16string_view::npos ? std::u16string_view() : name.substr(dot);
  }
  parts.folder = sep == std::u16string_view::npos ? std::u16string_view() : path.substr(0, sep + 1);
  return parts;
}

// "C:\pics\My Cat.jpg" gives "m\my\myc\My_Cat.jpg": the blank yields no folder letter and is
// skipped. An empty result means failure, with the last error set. The folder is consulted only
// when a unique name is asked for.
std::u16string store_name(const char16_t* path, bool unique, const char16_t* folder) {
  if (!path) {
    err::fail(err::bad_parameter);
    return std::u16string();
  }
  const NameParts parts = split_name(path);

  char16_t letters[3];
  int found = 0;
  for (char16_t c : parts.stem) {
    if (found == 3) break;
    if (const char16_t l = folder_letter(c)) letters[found++] = l;
  }
  // A stem "a" has length 1, so the missing places become "1" and "0" and the file goes to
  // "a\a1\a10\". An empty stem gives "000".
  if (found < 3) {
    // The digits of the name's length, least significant first, then zeros.
    size_t length = parts.stem.size();
    for (int i = found; i < 3; ++i) {
      letters[i] = static_cast<char16_t>(u'0' + length % 10);
      length /= 10;
    }
  }
  std::u16string head;
  head += letters[0];
  head += u'\\';
  head += letters[0];
  head += letters[1];
  head += u'\\';
  head += letters[0];
  head += letters[1];
  head += letters[2];
  head += u'\\';

  std::u16string stem;
  append_cleaned(stem, parts.stem);
  std::u16string extension;
  append_cleaned(extension, parts.extension);

  // The number goes between stem and extension, so the file type survives: with n = 2, "My
  // Cat.jpg" ends as "My_Cat_2.jpg".
  auto compose = [&](int n) {
    std::u16string name = head + stem;
    if (n > 0) {
      name += u'_';
      for (char c : std::to_string(n)) name += static_cast<char16_t>(c);
    }
    name += extension;
    std::replace(name.begin(), name.end(), u' ', u'_');
    return name;
  };

  std::u16string name = compose(0);
  if (name.size() > fileutil::kMaxPath) {
    err::fail(err::buffer_length);
    return std::u16string();
  }
  if (!unique) return name;

  // The last backslash of the prefix is dropped to get the plain path of the folder to list.
  const std::u16string sub = fileutil::join_path(folder, head.substr(0, head.size() - 1).c_str());
  if (folder && *folder && sub.empty()) {
    err::fail(err::buffer_length);
    return std::u16string();
  }
  // The folder is read once and all tries are compared with that list. A file that appears
  // afterwards is not noticed here, so callers still have to check the target before writing.
  const std::vector<std::u16string> taken = folder_names(sub);
  for (int n = 0; n < kMaxUniqueTries; ++n) {
    name = compose(n);
    // Checked again on each round, because the number makes the name longer than the plain one
    // that passed above.
    if (name.size() > fileutil::kMaxPath || (folder && *folder && file_path(folder, name.c_str()).empty())) {
      err::fail(err::buffer_length);
      return std::u16string();
    }
    // The listing holds bare file names, so the folder prefix is taken off before comparing.
    if (!name_taken(taken, std::u16string(fileutil::name_part(name.c_str())))) return name;
  }
  err::fail(err::already_exist);
  return std::u16string();
}

// A buffer passed in must hold up to fileutil::kMaxPath + 1 units, the longest name plus its
// terminator; no size is checked here. With a null buffer the result lives in temp_alloc memory.
// Null is returned when no name could be made.
char16_t* store_name(char16_t* out, const char16_t* path, bool unique, const char16_t* folder) {
  const std::u16string name = store_name(path, unique, folder);
  if (name.empty()) return nullptr;
  if (!out) out = static_cast<char16_t*>(memutil::temp_alloc(kNameBuffer * sizeof(char16_t)));
  std::memcpy(out, name.c_str(), (name.size() + 1) * sizeof(char16_t));
  return out;
}

std::u16string file_path(const char16_t* folder, const char16_t* rname) {
  if (!folder || !*folder || !rname || !*rname || is_separator(rname[0])) {
    err::fail(err::bad_parameter);
    return std::u16string();
  }
  // A stored name never climbs out of the store: the files it names may be
  // deleted by a release.
  const std::u16string_view name(rname);
  size_t start = 0;
  // Whole components are compared, so "a\..\b" is refused while "a..b" passes. Both separators
  // count, since either may occur in the name.
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !is_separator(name[end])) ++end;
    if (name.substr(start, end - start) == u"..") {
      err::fail(err::bad_parameter);
      return std::u16string();
    }
    start = end + 1;
  }
  return fileutil::join_path(folder, rname);
}

bool is_story_file(const char16_t* name) {
  if (!name) return false;
  const std::u16string_view n(name);
  if (n.size() <= 10 || n.size() < kStorySuffixLength) return false;
  return strutil::equals_fold_w(n.substr(n.size() - kStorySuffixLength), kStorySuffix);
}

// The variant for UTF-8 names. Lowering only A to Z is enough because the suffix is ASCII, and
// bytes of longer characters never equal an ASCII one.
bool is_story_file(const char* name) {
  if (!name) return false;
  const size_t n = std::strlen(name);
  if (n <= 10 || n < kStorySuffixLength) return false;
  const char* tail = name + n - kStorySuffixLength;
  for (size_t i = 0; i < kStorySuffixLength; ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != static_cast<char>(kStorySuffix[i])) return false;
  }
  return true;
}

// Builds title plus extension, at most 127 characters even in a larger buffer. When space is short
// the title gives way first, so the file type is kept.
char16_t* safe_file_name(char16_t* out, size_t size, const char16_t* title, const char16_t* extension) {
  if (!out || size == 0) return nullptr;
  const size_t room = std::min<size_t>(size, 128) - 1;  // characters without the terminator

  // Cleans one piece: control characters dropped, the forbidden ones made
  // blanks (the dot only in the title), accents folded, blanks collapsed.
  auto clean = [](const char16_t* s, bool keep_dots, bool drop_leading_blank) {
    std::u16string r;
    if (!s) return r;
    while (drop_leading_blank && strutil::is_space_ascii(*s)) ++s;
    for (; *s; ++s) {
      char16_t c = *s;
      if (c < 0x20 || c == 0x7F) continue;
      if (std::u16string_view(u"\\/<>`\":*?%").find(c) != std::u16string_view::npos || (c == u'.' && !keep_dots)) {
        c = u' ';
      } else {
        strutil::fold_accent_w(c, &c);
      }
      // The test looks at the cleaned output, so forbidden characters and real blanks merge:
      // "What? Now" becomes "What Now", later "What_Now". A trailing one stays: "Why?" ends as
      // "Why_".
      if (c == u' ' && (r.empty() ? drop_leading_blank : r.back() == u' ')) continue;
      r += c;
    }
    return r;
  };

  std::u16string name = clean(title, false, true);
  std::u16string ext;
  if (extension && *extension) {
    ext = clean(extension, true, false);
    if (!ext.empty() && ext[0] != u'.') ext.insert(ext.begin(), u'.');
  }
  // The extension must be cut first; otherwise room - ext.size() below could wrap around, both
  // being unsigned.
  if (ext.size() > room) ext.resize(room);
  if (name.size() + ext.size() > room) name.resize(room - ext.size());
  name += ext;
  std::replace(name.begin(), name.end(), u' ', u'_');
  std::memcpy(out, name.c_str(), (name.size() + 1) * sizeof(char16_t));
  return out;
}

// Without an output buffer the path is changed in place and size is ignored. With one, a result
// that does not fit is refused and the buffer emptied, not cut, as a shortened path could name
// another file.
char16_t* to_backslashes(char16_t* path, char16_t* out, size_t size) {
  if (!path) {
    err::fail(err::bad_parameter);
    return nullptr;
  }
  if (!out) {
    for (char16_t* p = path; *p; ++p) {
      if (*p == u'/') *p = u'\\';
    }
    return path;
  }
  const size_t n = std::char_traits<char16_t>::length(path);
  if (n + 1 > size) {
    if (size) out[0] = 0;
    err::fail(err::buffer_length);
    return nullptr;
  }
  for (size_t i = 0; i <= n; ++i) out[i] = path[i] == u'/' ? u'\\' : path[i];
  return out;
}

std::u16string backslashes(std::u16string_view s) {
  std::u16string r(s);
  std::replace(r.begin(), r.end(), u'/', u'\\');
  return r;
}

// Encodes in place, byte by byte over the UTF-8 form: "é b" becomes "%c3%a9%20b". Characters such
// as "/", ":" and "?" are not in the list and stay, so a link keeps its structure. The size counts
// units including the terminator.
int url_encode(char16_t* text, size_t size) {
  if (!text || size == 0) return err::fail(err::bad_parameter);
  static constexpr char kHex[] = "0123456789abcdef";
  static constexpr std::string_view kEncoded = " !#$%&'\"()+,-;=@[]^_`{|}~";
  const std::string utf8 = strutil::wide_to_utf8(text);
  std::string encoded;
  encoded.reserve(utf8.size() * 3);
  for (unsigned char b : utf8) {
    if (b >= 0x80 || kEncoded.find(static_cast<char>(b)) != std::string_view::npos) {
      encoded += '%';
      encoded += kHex[b >> 4];
      encoded += kHex[b & 15];
    } else {
      encoded += static_cast<char>(b);
    }
  }
  // Every character of the result is ASCII: one unit each. A result that
  // does not fit is cut after its last whole source character.
  if (encoded.size() + 1 <= size) {
    for (size_t i = 0; i <= encoded.size(); ++i) text[i] = static_cast<char16_t>(static_cast<unsigned char>(encoded[i]));
    return 0;
  }
  size_t kept = 0;  // encoded units of the whole characters that fit
  size_t pos = 0;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    const size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    size_t units = 0;
    for (size_t k = 0; k < bytes && i + k < utf8.size(); ++k) {
      const unsigned char b = static_cast<unsigned char>(utf8[i + k]);
      // This must apply the same test as the encoding loop, because the sum is used as a position
      // in the encoded string.
      units += (b >= 0x80 || kEncoded.find(static_cast<char>(b)) != std::string_view::npos) ? 3 : 1;
    }
    // With size 6, "aé" encodes to 7 units: "a" fits, but the 6 units of "é" would pass the limit
    // of 5, so "a" is left and the call still fails with buffer_length.
    if (pos + units > size - 1) break;
    pos += units;
    kept = pos;
    i += bytes;
  }
  for (size_t i = 0; i < kept; ++i) text[i] = static_cast<char16_t>(static_cast<unsigned char>(encoded[i]));
  text[kept] = 0;
  return err::fail(err::buffer_length);
}

// Decodes in place. Bytes are collected first and converted together, because one character may
// span several escapes: "%c3%a9" is a single "é". Incomplete or malformed escapes stay as written,
// and "+" is not made a blank.
void url_decode(char16_t* text) {
  if (!text) return;
  auto hex = [](char16_t c) -> int {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
  };
  std::u16string_view s(text);
  std::string bytes;
  bytes.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c == u'%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      const int b = hex(s[i + 1]) * 16 + hex(s[i + 2]);
      // "%00" stays as text, since a zero would end the string early.
      if (b != 0) {
        bytes += static_cast<char>(b);
        i += 2;
        continue;
      }
    }
    if (c < 0x80) {
      bytes += static_cast<char>(c);
      continue;
    }
    // Every other character, U+0080 to U+00FF included, as its UTF-8 bytes.
    size_t n = 1;
    // A surrogate pair has to be converted as one piece; its halves alone are not valid
    // characters.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) n = 2;
    bytes += strutil::wide_to_utf8(s.substr(i, n));
    i += n - 1;
  }
  // The result never has more units than the text: "%xx" gives at most one,
  // and a character's own bytes give it back.
  const std::u16string decoded = strutil::utf8_to_wide(bytes);
  const size_t n = std::min(decoded.size(), s.size());
  std::memcpy(text, decoded.data(), n * sizeof(char16_t));
  // n is at most the old length, so the terminator falls within the original text's space.
  text[n] = 0;
}

}  // namespace mmfiles
