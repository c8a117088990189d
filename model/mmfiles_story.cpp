// Story files of the multimedia store: the stored files they link to, and
// the tidying after the story editor saved one.
//
// The editor links stored files as "file://*/<store name>" (also with three
// slashes) or as "../../../<store name>"; both forms are read here.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/family.h"
#include "model/mmfiles.h"
#include "model/mmfiles_internal.h"
#include "model/story_links.h"
#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/strlist.h"
#include "store/strutil.h"
#include "store/trace.h"

namespace mmfiles {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Whether text at pos begins with the pattern (given in lower case), in any case.
bool starts_nocase(std::string_view text, size_t pos, std::string_view pattern) {
  if (pos > text.size() || text.size() - pos < pattern.size()) return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (lower(text[pos + i]) != pattern[i]) return false;
  }
  return true;
}

// Position of the pattern (lower case) in [from, to), any case; npos when absent.
size_t find_nocase(std::string_view text, std::string_view pattern, size_t from, size_t to) {
  if (to > text.size()) to = text.size();
  for (size_t p = from; p + pattern.size() <= to; ++p) {
    if (starts_nocase(text, p, pattern)) return p;
  }
  return std::string_view::npos;
}

bool is_sep(char c) { return c == '/' || c == '\\'; }

// The next place of a pattern (lower case, found in any case) at or after
// positions that never go back. Each search starts where the last one was
// asked from and stops at the first find, so a walk over every tag of a
// story reads its text a bounded number of times, however many tags are
// left open: a search for each one from its own place to the end would take
// time growing with the square of their number. Blanking text behind the
// walk never makes a new place.
class Forward {
 public:
  Forward(std::string_view text, std::string_view pattern) : text_(text), pattern_(pattern) {}
  // npos when there is none from pos on.
  size_t from(size_t pos) {
    if (searched_ != std::string_view::npos && pos >= searched_ && (found_ == std::string_view::npos || pos <= found_))
      return found_;
    searched_ = pos;
    found_ = find_nocase(text_, pattern_, pos, text_.size());
    return found_;
  }
  // The same, npos when the place is not before end.
  size_t before(size_t pos, size_t end) {
    const size_t at = from(pos);
    return at == std::string_view::npos || at >= end ? std::string_view::npos : at;
  }

 private:
  std::string_view text_;
  std::string_view pattern_;
  size_t searched_ = std::string_view::npos;
  size_t found_ = std::string_view::npos;
};

// After a leading "../../../" (either separator) that is not followed by
// another ".": the position behind it; otherwise pos itself.
size_t skip_up_levels(std::string_view text, size_t pos) {
  size_t p = pos;
  for (int i = 0; i < 3; ++i) {
    if (p + 3 > text.size() || text[p] != '.' || text[p + 1] != '.' || !is_sep(text[p + 2])) return pos;
    p += 3;
  }
  if (p < text.size() && text[p] == '.') return pos;
  return p;
}

// A store name as written in a link: percent-decoded, "\" separators, UTF-8.
std::string decoded_name(std::string_view raw) {
  std::u16string wide = strutil::utf8_to_wide(raw);
  url_decode(wide.data());
  wide.resize(std::char_traits<char16_t>::length(wide.c_str()));
  return strutil::wide_to_utf8(backslashes(wide));
}

enum class TagKind { None, Anchor, Image };

TagKind tag_kind(std::string_view text, size_t lt) {
  if (starts_nocase(text, lt, "<a ")) return TagKind::Anchor;
  if (starts_nocase(text, lt, "<img ")) return TagKind::Image;
  return TagKind::None;
}

// The links of A and IMG tags, read one tag after the other.
class TagLinks {
 public:
  explicit TagLinks(std::string_view text)
      : text_(text), gt_(text, ">"), file_(text, "\"file://"), file_quote_(text, "\""), href_(text, "href=\""),
        href_quote_(text, "\""), src_(text, "src=\""), src_quote_(text, "\"") {}

  // The end of the tag at lt: its ">", or the end of the text.
  size_t tag_end(size_t lt) {
    const size_t gt = gt_.from(lt);
    return gt == std::string_view::npos ? text_.size() : gt;
  }

  // The store name the tag [lt, end) links to, as written; empty when none.
  std::string_view name(size_t lt, size_t end, TagKind kind) {
    std::string_view name;
    if (!file_link(lt, end, &name)) name = attribute_link(lt, end, kind);
    return name;
  }

 private:
  // The store name of a "file://*/" link inside the tag: true when the tag
  // holds such a link (name empty when it does not count).
  bool file_link(size_t lt, size_t end, std::string_view* name) {
    *name = {};
    const size_t at = file_.before(lt, end);
    if (at == std::string_view::npos) return false;
    size_t p = at + 8;
    if (p < end && text_[p] == '/') ++p;
    if (p + 2 > end || text_[p] != '*' || text_[p + 1] != '/') return true;
    p += 2;
    const size_t quote = file_quote_.before(p, end);
    if (quote == std::string_view::npos) return true;
    *name = text_.substr(p, quote - p);
    return true;
  }

  // The value of href="..." or src="..." inside the tag, after "about:" and
  // one "../../../"; empty when there is none.
  std::string_view attribute_link(size_t lt, size_t end, TagKind kind) {
    Forward& attr = kind == TagKind::Anchor ? href_ : src_;
    Forward& quotes = kind == TagKind::Anchor ? href_quote_ : src_quote_;
    const size_t at = attr.before(lt, end);
    if (at == std::string_view::npos) return {};
    size_t p = at + (kind == TagKind::Anchor ? 6 : 5);
    if (starts_nocase(text_, p, "about:")) p += 6;
    p = skip_up_levels(text_, p);
    const size_t quote = quotes.before(p, end);
    if (quote == std::string_view::npos) return {};
    return text_.substr(p, quote - p);
  }

  std::string_view text_;
  Forward gt_, file_, file_quote_, href_, href_quote_, src_, src_quote_;
};

bool read_story(const std::u16string& path, std::string* bytes) {
  std::unique_ptr<char[]> data;
  uint64_t size = 0;
  if (fileutil::read_all(path.c_str(), data, &size)) return false;
  bytes->assign(data.get(), static_cast<size_t>(size));
  return true;
}

void blank(std::string& text, size_t from, size_t to) {
  for (size_t i = from; i < to && i < text.size(); ++i) text[i] = ' ';
}

// The end of the opening tag of an element (its "<" at pos): after its ">",
// or npos.
size_t tag_end(std::string_view text, size_t pos) {
  const size_t gt = text.find('>', pos);
  return gt == std::string_view::npos ? gt : gt + 1;
}

// "<name>" or "<name ...>" in any case, from pos; npos when absent.
size_t find_tag(std::string_view text, std::string_view name, size_t pos) {
  while ((pos = find_nocase(text, name, pos, text.size())) != std::string_view::npos) {
    const size_t after = pos + name.size();
    if (after < text.size() &&
        (text[after] == '>' || text[after] == ' ' || text[after] == '\t' || text[after] == '\r' || text[after] == '\n'))
      return pos;
    pos = after;
  }
  return std::string_view::npos;
}

}  // namespace

int collect_story_links(family::Database& db, StrList& list, const char16_t* rname) {
  if (!rname || !is_story_file(rname)) return 0;
  const std::u16string path = file_path(db.mmfiles_dir.c_str(), backslashes(rname).c_str());
  std::string bytes;
  if (path.empty() || !read_story(path, &bytes)) return 1;
  const std::string_view text(bytes);
  TagLinks tags(text);
  for (size_t lt = text.find('<'); lt != std::string_view::npos; lt = text.find('<', lt + 1)) {
    const TagKind kind = tag_kind(text, lt);
    if (kind == TagKind::None) continue;
    const std::string_view name = tags.name(lt, tags.tag_end(lt), kind);
    if (name.empty()) continue;
    const std::string decoded = decoded_name(name);
    if (!decoded.empty() && list.add(decoded.c_str())) return 1;
  }
  return 0;
}

bool rename_story_links(std::string& text, const std::function<const std::string*(const std::string& rname)>& renamed) {
  const std::string_view view(text);
  std::string out;
  size_t copied = 0;
  TagLinks tags(view);
  for (size_t lt = view.find('<'); lt != std::string_view::npos; lt = view.find('<', lt + 1)) {
    const TagKind kind = tag_kind(view, lt);
    if (kind == TagKind::None) continue;
    const std::string_view name = tags.name(lt, tags.tag_end(lt), kind);
    if (name.empty()) continue;
    const std::string* to = renamed(decoded_name(name));
    if (!to) continue;
    std::u16string wide = strutil::utf8_to_wide(*to);
    for (char16_t& ch : wide) {
      if (ch == u'\\') ch = u'/';
    }
    // Every character may take the three of its encoding per byte.
    std::u16string encoded(wide.size() * 12 + 1, u'\0');
    std::copy(wide.begin(), wide.end(), encoded.begin());
    if (url_encode(encoded.data(), encoded.size())) continue;
    encoded.resize(std::char_traits<char16_t>::length(encoded.c_str()));
    const size_t from = static_cast<size_t>(name.data() - view.data());
    out.append(text, copied, from - copied);
    out += strutil::wide_to_utf8(encoded);
    copied = from + name.size();
  }
  if (copied == 0) return false;
  out.append(text, copied, std::string::npos);
  text = std::move(out);
  return true;
}

int normalize_story(family::Database& db, const char16_t* rname) {
  if (!rname || !*rname) return err::fail(err::bad_parameter);
  const std::u16string name = backslashes(rname);
  {
    RecordCursor records(db);
    if (records.find(strutil::wide_to_utf8(name))) return 1;
  }
  const std::u16string path = file_path(db.mmfiles_dir.c_str(), name.c_str());
  if (path.empty()) return 1;
  std::string text;
  if (!read_story(path, &text)) return 1;
  const std::string original = text;

  // Empty links to stored files, and "<BR>" right after "<DIV>".
  {
    const std::string_view view(text);
    Forward gts(view, ">");
    Forward hrefs(view, "href=\"");
    Forward quotes(view, "\"");
    Forward closes(view, "</a>");
    for (size_t lt = text.find('<'); lt != std::string::npos; lt = text.find('<', lt + 1)) {
      if (starts_nocase(text, lt, "<div><br>")) {
        blank(text, lt + 5, lt + 9);
        continue;
      }
      if (tag_kind(text, lt) != TagKind::Anchor) continue;
      const size_t gt = gts.from(lt);
      if (gt == std::string::npos) break;
      const size_t href = hrefs.before(lt, gt);
      if (href == std::string::npos) continue;
      size_t p = href + 6;
      bool stored = false;
      if (starts_nocase(text, p, "file://")) {
        p += 7;
        if (p < gt && text[p] == '/') ++p;
        if (starts_nocase(text, p, "*/")) {
          p += 2;
          stored = true;
        }
      } else {
        const size_t q = skip_up_levels(text, p);
        stored = q != p;
        p = q;
      }
      if (!stored) continue;
      const size_t quote = quotes.before(p, gt + 1);
      if (quote == std::string::npos) continue;
      const size_t close = closes.from(gt + 1);
      if (close == std::string::npos) continue;
      bool empty = true;
      for (size_t i = gt + 1; i < close && empty;) {
        if (strutil::is_space_ascii(static_cast<unsigned char>(text[i]))) {
          ++i;
        } else if (starts_nocase(text, i, "&nbsp;")) {
          i += 6;
        } else {
          empty = false;
        }
      }
      if (!empty) continue;
      const std::string linked = decoded_name(view.substr(p, quote - p));
      // An empty link names a file the story no longer shows; one that is not
      // stored any more has nothing to release.
      if (!linked.empty() && release(db, strutil::utf8_to_wide(linked).c_str()))
        trace::error("mmfiles", "a linked file of a story was not released");
      blank(text, lt, close + 4);
      lt = close + 3;
    }
  }

  // META tags at the very start of the body.
  const size_t body = find_tag(text, "<body", 0);
  if (body != std::string::npos) {
    size_t p = tag_end(text, body);
    while (p != std::string::npos && p < text.size()) {
      while (p < text.size() && strutil::is_space_ascii(static_cast<unsigned char>(text[p]))) ++p;
      if (!starts_nocase(text, p, "<meta ")) break;
      const size_t end = tag_end(text, p);
      if (end == std::string::npos) break;
      blank(text, p, end);
      p = end;
    }
  }

  // The charset and theme lines in the head.
  const size_t head = find_tag(text, "<head", 0);
  if (head != std::string::npos) {
    const size_t insert_at = tag_end(text, head);
    if (insert_at != std::string::npos) {
      size_t head_end = find_tag(text, "<body", insert_at);
      if (head_end == std::string::npos) head_end = text.size();
      const bool has_theme = find_nocase(text, "msthemecompatible", insert_at, head_end) != std::string::npos;
      const bool has_charset = find_nocase(text, "charset=", insert_at, head_end) != std::string::npos;
      if (!has_theme) text.insert(insert_at, "\r\n<META http-equiv=MSThemeCompatible content=\"yes\">");
      if (!has_charset)
        text.insert(insert_at, "\r\n<META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");
    }
  }

  if (text == original) return 0;
  return write_story(db, name, path, text);
}

}  // namespace mmfiles
