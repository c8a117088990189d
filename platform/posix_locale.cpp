#include "platform/posix_locale.h"

#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstring>
#include <vector>

namespace posix_locale {

namespace {

struct Token {
  bool conversion = false;
  char letter = 0;  // the conversion letter
  char flag = 0;    // '-', '_', '0', or 0
  std::string text;  // literal text
};

constexpr std::string_view separators = " \t,.:;-/";

bool is_separator(char c) { return separators.find(c) != std::string_view::npos; }

void add_literal(std::vector<Token>& tokens, std::string_view text) {
  if (text.empty()) return;
  if (!tokens.empty() && !tokens.back().conversion)
    tokens.back().text += text;
  else
    tokens.push_back(Token{false, 0, 0, std::string(text)});
}

// Splits a format into literals and conversions, expanding the composite
// conversions. depth stops an AM/PM format that names itself.
void tokenize(std::string_view format, std::string_view ampm, int depth,
              std::vector<Token>& tokens) {
  size_t i = 0;
  while (i < format.size()) {
    if (format[i] != '%') {
      const size_t next = format.find('%', i);
      const size_t end = next == std::string_view::npos ? format.size() : next;
      add_literal(tokens, format.substr(i, end - i));
      i = end;
      continue;
    }
    ++i;
    char flag = 0;
    while (i < format.size() && format[i] != '\0' && std::strchr("-_0^#", format[i])) {
      if (format[i] != '^' && format[i] != '#') flag = format[i];
      ++i;
    }
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;  // width
    if (i < format.size() && (format[i] == 'E' || format[i] == 'O')) ++i;
    if (i >= format.size()) break;
    const char c = format[i++];
    switch (c) {
      case '%': add_literal(tokens, "%"); break;
      case 'D': tokenize("%m/%d/%y", ampm, depth, tokens); break;
      case 'F': tokenize("%Y-%m-%d", ampm, depth, tokens); break;
      case 'T': tokenize("%H:%M:%S", ampm, depth, tokens); break;
      case 'R': tokenize("%H:%M", ampm, depth, tokens); break;
      case 'r':
        if (depth < 2) tokenize(ampm, ampm, depth + 1, tokens);
        break;
      default: tokens.push_back(Token{true, c, flag, {}}); break;
    }
  }
}

// The picture letters of one conversion; empty for conversions without one.
std::string_view picture_of(const Token& t) {
  const bool unpadded = t.flag == '-' || t.flag == '_';
  switch (t.letter) {
    case 'd': return unpadded ? "d" : "dd";
    case 'e': return t.flag == '0' ? "dd" : "d";
    case 'm': return unpadded ? "M" : "MM";
    case 'y': return "yy";
    case 'Y': return "yyyy";
    case 'b':
    case 'h': return "MMM";
    case 'B': return "MMMM";
    case 'a': return "ddd";
    case 'A': return "dddd";
    case 'H': return unpadded ? "H" : "HH";
    case 'k': return t.flag == '0' ? "HH" : "H";
    case 'I': return unpadded ? "h" : "hh";
    case 'l': return t.flag == '0' ? "hh" : "h";
    case 'M': return unpadded ? "m" : "mm";
    case 'S': return unpadded ? "s" : "ss";
    case 'p':
    case 'P': return "tt";
    default: return {};
  }
}

// Literal text as it must stand in a picture.
void append_literal(std::string& out, const std::string& text) {
  static constexpr std::string_view letters = "dMyghHmst";
  bool needs_quotes = false;
  for (char c : text)
    if (letters.find(c) != std::string_view::npos) needs_quotes = true;
  if (needs_quotes) out += '\'';
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  if (needs_quotes) out += '\'';
}

std::string to_picture(const std::vector<Token>& tokens) {
  std::string out;
  std::string literal;
  for (const Token& t : tokens) {
    if (!t.conversion) {
      literal += t.text;
      continue;
    }
    const std::string_view pic = picture_of(t);
    if (pic.empty()) continue;  // a dropped conversion joins the text around it
    append_literal(out, literal);
    literal.clear();
    out += pic;
  }
  append_literal(out, literal);
  return out;
}

// Removes the conversions chosen by drop together with the separator before
// each ("12:30:45" loses ":45") and a unit written right after it ("45秒").
template <typename Drop>
std::vector<Token> remove_conversions(const std::vector<Token>& tokens, Drop drop) {
  std::vector<Token> out;
  bool strip_next = false;
  for (const Token& t : tokens) {
    if (t.conversion && drop(t.letter)) {
      if (!out.empty() && !out.back().conversion) {
        std::string& text = out.back().text;
        while (!text.empty() && is_separator(text.back())) text.pop_back();
        if (text.empty()) out.pop_back();
      }
      strip_next = true;
      continue;
    }
    if (strip_next && !t.conversion) {
      strip_next = false;
      size_t cut = 0;
      if (out.empty()) {
        while (cut < t.text.size() && is_separator(t.text[cut])) ++cut;  // nothing before it
      } else {
        while (cut < t.text.size() && !is_separator(t.text[cut])) ++cut;
      }
      add_literal(out, std::string_view(t.text).substr(cut));
      continue;
    }
    strip_next = false;
    if (t.conversion)
      out.push_back(t);
    else
      add_literal(out, t.text);
  }
  return out;
}

bool is_utf8(const char* codeset) {
  return strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0;
}

// A text of the locale's character set in UTF-8; what cannot be converted
// becomes U+FFFD.
std::string to_utf8(const char* text, const char* codeset) {
  std::string in = text ? text : "";
  if (is_utf8(codeset)) return in;
  std::string out;
  iconv_t cd = iconv_open("UTF-8", codeset);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    for (char c : in) out += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : "\xEF\xBF\xBD";
    return out;
  }
  char* src = in.data();
  size_t src_left = in.size();
  char buf[256];
  while (src_left > 0) {
    char* dst = buf;
    size_t dst_left = sizeof buf;
    const size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    out.append(buf, static_cast<size_t>(dst - buf));
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      out += "\xEF\xBF\xBD";  // an invalid or incomplete sequence: skip one byte
      ++src;
      --src_left;
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string strftime_to_picture(std::string_view format, std::string_view ampm_format) {
  std::vector<Token> tokens;
  tokenize(format, ampm_format, 0, tokens);
  return to_picture(tokens);
}

std::string short_time_picture(std::string_view time_format, std::string_view ampm_format) {
  std::vector<Token> tokens;
  tokenize(time_format, ampm_format, 0, tokens);
  return to_picture(remove_conversions(tokens, [](char c) { return c == 'S'; }));
}

std::string long_date_picture(std::string_view date_time_format, std::string_view ampm_format) {
  std::vector<Token> tokens;
  tokenize(date_time_format, ampm_format, 0, tokens);
  tokens = remove_conversions(tokens, [](char c) {
    return std::strchr("HIklMSpPZzs", c) != nullptr;
  });
  for (size_t i = 0; i < tokens.size(); ++i) {
    Token& t = tokens[i];
    if (!t.conversion) continue;
    if (t.letter == 'a') t.letter = 'A';
    if (t.letter == 'y') t.letter = 'Y';
    if (t.letter == 'b' || t.letter == 'h') {
      // The dot of an abbreviation ("%b." in Hungarian) goes with it.
      if (i + 1 < tokens.size() && !tokens[i + 1].conversion &&
          tokens[i + 1].text.starts_with('.'))
        tokens[i + 1].text.erase(0, 1);
      t.letter = 'B';
    }
  }
  return to_picture(tokens);
}

locale_info::LocaleData read() {
  locale_info::LocaleData d = locale_info::english_defaults();
  const char* codeset = nl_langinfo(CODESET);
  auto text = [codeset](nl_item item) { return to_utf8(nl_langinfo(item), codeset); };

  const std::string ampm = text(T_FMT_AMPM);
  d.short_date = strftime_to_picture(text(D_FMT), ampm);
  d.time = strftime_to_picture(text(T_FMT), ampm);
  d.short_time = short_time_picture(text(T_FMT), ampm);
  // There is no long date in POSIX. A Linux user sees the date written the
  // way date(1) writes it, from glibc's _DATE_FMT ("%a %-d. %b %H:%M:%S %Z %Y"
  // in German, "%Y. %b. %-e., %A, %H:%M:%S %Z" in Hungarian): without its
  // time and with the names in full that reads "Montag 6. Mai 2024" and
  // "2024. május 6., hétfő". Without it: the weekday and the short date.
  std::string long_date;
#ifdef _DATE_FMT
  long_date = long_date_picture(text(_DATE_FMT), ampm);
#endif
  if (long_date.find_first_of("dMy") == std::string::npos) long_date = "dddd, " + d.short_date;
  d.long_date = long_date;

  static constexpr nl_item months[12] = {MON_1, MON_2, MON_3, MON_4,  MON_5,  MON_6,
                                         MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};
  static constexpr nl_item abmonths[12] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4,  ABMON_5,  ABMON_6,
                                           ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
  static constexpr nl_item days[7] = {DAY_1, DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7};
  static constexpr nl_item abdays[7] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4,
                                        ABDAY_5, ABDAY_6, ABDAY_7};
  for (int i = 0; i < 12; ++i) {
    d.month_names[i] = text(months[i]);
    d.month_abbrevs[i] = text(abmonths[i]);
  }
  for (int i = 0; i < 7; ++i) {
    d.day_names[i] = text(days[i]);
    d.day_abbrevs[i] = text(abdays[i]);
  }
  d.am = text(AM_STR);
  d.pm = text(PM_STR);

  const std::lconv* lc = std::localeconv();
  d.decimal_separator = to_utf8(lc->decimal_point, codeset);
  d.thousands_separator = to_utf8(lc->thousands_sep, codeset);
  d.grouping.clear();
  // Each byte is a group size from the right; 0 repeats the last, CHAR_MAX
  // ends the grouping (kept as a repeat of the last, the nearest we hold).
  for (const char* g = lc->grouping; g && *g && *g != CHAR_MAX && *g > 0; ++g) d.grouping.push_back(*g);
  return d;
}

}  // namespace posix_locale
