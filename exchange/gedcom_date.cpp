// GEDCOM 5.5 date values into the program's date syntax: what is understood
// becomes the date, the rest goes into the date's note, so nothing is lost.
#include "exchange/gedcom_context.h"
#include "exchange/model_bridge.h"
#include "model/date_value.h"
#include "texts/text_ids.h"

namespace gedcom {

namespace {

constexpr std::string_view kMonths = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct DatePart {
  int day = -1;
  int month = -1;
  int year = -1;
};

class DateScanner {
 public:
  explicit DateScanner(std::string_view s) : s_(s) {}

  void blanks() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t')) ++p_;
  }
  bool at_end() const { return p_ >= s_.size(); }
  char peek() const { return p_ < s_.size() ? s_[p_] : '\0'; }
  bool starts(std::string_view word) const { return istarts_with(s_.substr(p_), word); }
  void skip(size_t n) { p_ = std::min(s_.size(), p_ + n); }
  std::string_view rest() const { return s_.substr(p_); }
  int number() {
    int n = 0;
    while (p_ < s_.size() && is_digit(s_[p_])) {
      if (n < 100000) n = n * 10 + (s_[p_] - '0');
      ++p_;
    }
    return n;
  }
  // A calendar escape: the Julian one sets the flag; both are skipped.
  void calendar(bool* julian) {
    blanks();
    if (starts("@#DGREGORIAN@")) {
      skip(13);
    } else if (starts("@#DJULIAN@")) {
      skip(10);
      *julian = true;
    }
    blanks();
  }

  // One date part: day, month name and year. False when it cannot be a date.
  bool part(DatePart& d) {
    d = DatePart{};
    blanks();
    int number = -1;
    if (is_digit(peek())) {
      number = this->number();
      blanks();
    } else if (peek() == '?') {
      while (peek() == '?') ++p_;
      blanks();
    }
    d.day = number;
    if (peek() == '-') {
      size_t q = p_ + 1;
      while (q < s_.size() && s_[q] == ' ') ++q;
      while (q < s_.size() && is_digit(s_[q])) ++q;
      while (q < s_.size() && s_[q] == ' ') ++q;
      if (q < s_.size()) return false;
      d.year = number;
      d.day = -1;
      return true;
    }
    if (starts("AND ") || starts("TO ")) {
      d.year = number;
      d.day = -1;
      return true;
    }
    if (starts("B.C.")) return false;
    if (is_letter(peek())) {
      // Month names count only at their own places in the table.
      const std::string_view name = s_.substr(p_, 3);
      size_t found = std::string_view::npos;
      for (size_t i = 0; i + 3 <= kMonths.size(); i += 3)
        if (name.size() == 3 && iequals(name, kMonths.substr(i, 3))) found = i;
      if (found == std::string_view::npos) return false;
      d.month = static_cast<int>(found / 3 + 1);
      while (is_letter(peek())) ++p_;
      blanks();
      if (is_digit(peek())) d.year = this->number();
      blanks();
    }
    if (d.month <= 0 && d.year <= 0 && d.day > 0) {
      d.year = d.day;
      d.day = -1;
    }
    return true;
  }

 private:
  std::string_view s_;
  size_t p_ = 0;
};

std::string build(int qualifier, bool julian, const DatePart& a, const DatePart& b) {
  return bridge::build_date(qualifier, julian, a.year, a.month, a.day, b.year, b.month, b.day);
}

}  // namespace

namespace {

bool leap(int year, bool julian) {
  if (julian) return year % 4 == 0;
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// A day that its month does not have (45 JAN, 30 FEB, a day 0).
bool impossible(const DatePart& d, bool julian) {
  if (d.day == 0) return true;
  if (d.day < 0 || d.month <= 0) return false;
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int days = kDays[d.month - 1];
  if (d.month == 2 && d.year > 0 && !leap(d.year, julian)) days = 28;
  return d.day > days;
}

// "/42" after a year: the second year of a dual date (1741/42).
bool dual_year(std::string_view rest) {
  rest = trim(rest);
  if (rest.size() < 2 || rest.size() > 5 || rest[0] != '/') return false;
  for (size_t i = 1; i < rest.size(); ++i)
    if (!is_digit(rest[i])) return false;
  return true;
}

}  // namespace

ParsedDate parse_date(std::string_view value) {
  ParsedDate out;
  // A date phrase, "(text)": a date kept only as its text.
  if (const std::string_view t = trim(value); t.size() >= 2 && t.front() == '(' && t.back() == ')') {
    out.note = std::string(t.substr(1, t.size() - 2));
    return out;
  }
  DateScanner s(value);
  s.blanks();
  const std::string whole(value);
  const auto none = [&]() {
    out.date.clear();
    out.note = whole;
    return out;
  };
  bool julian = false;
  DatePart a;
  DatePart b;
  // A date made from the parts, unless a day is impossible: then the whole
  // text stays in the note, as for any date that cannot be read.
  const auto make = [&](int qualifier, const DatePart& from, const DatePart& to, std::string_view rest) {
    if (impossible(from, julian) || impossible(to, julian)) return none();
    out.date = build(qualifier, julian, from, to);
    out.note = std::string(trim(rest));
    return out;
  };
  // A calendar escape may stand before the keyword and before each date.
  s.calendar(&julian);

  if (s.starts("FROM")) {
    s.skip(4);
    s.calendar(&julian);
    if (!s.part(a) || a.year <= 0) return none();
    s.blanks();
    if (s.starts("TO")) {
      s.skip(2);
      s.calendar(&julian);
      if (!s.part(b)) return none();
    }
    return make(date::kPeriod, a, b, s.rest());
  }
  if (s.starts("TO")) {
    s.skip(2);
    s.calendar(&julian);
    if (!s.part(b) || b.year <= 0) return none();
    if (impossible(b, julian)) return none();
    out.date = bridge::build_date(date::kPeriod, julian, 0, 0, 0, b.year, b.month, b.day);
    out.note = std::string(trim(s.rest()));
    return out;
  }
  int qualifier = date::kExact;
  if (s.peek() == '@' || s.peek() == '(' || s.starts("INT")) return none();
  if (s.starts("BET")) {
    s.skip(3);
    if (s.peek() == '.') s.skip(1);
    s.calendar(&julian);
    if (!s.part(a) || a.year <= 0) return none();
    s.blanks();
    if (s.starts("AND")) {
      s.skip(3);
      s.calendar(&julian);
      if (!s.part(b)) return none();
    }
    return make(date::kRange, a, b, s.rest());
  }
  // Informal prefixes.
  if (s.starts("C. ") || s.starts("CA.") || s.starts("CA ") || s.starts("C  ")) {
    qualifier = date::kEstimated;
    s.skip(s.starts("C. ") || s.starts("CA.") ? 3 : 2);
  } else if (s.starts("B. ") || s.starts("B  ")) {
    qualifier = date::kBefore;
    s.skip(2);
  } else {
    static const std::pair<std::string_view, int> kQualifiers[] = {
        {"BEF", date::kBefore}, {"AFT", date::kAfter},     {"ABT", date::kAbout},
        {"CAL", date::kCalculated}, {"EST", date::kEstimated}};
    for (const auto& [word, q] : kQualifiers) {
      if (!s.starts(word)) continue;
      qualifier = q;
      s.skip(3);
      if (s.peek() == '.') s.skip(1);
      break;
    }
  }
  s.calendar(&julian);
  if (!s.part(a)) return none();
  if (s.peek() == '-') {
    s.skip(1);
    s.calendar(&julian);
    if (!s.part(b)) return none();
    if (a.year <= 0) return none();
    return make(date::kRange, a, b, s.rest());
  }
  s.blanks();
  if (s.at_end() && a.year > 0) return make(qualifier, a, DatePart{}, {});
  // A dual year (1741/42) keeps its first year; the whole text goes into the note.
  if (a.year > 0 && dual_year(s.rest())) {
    if (make(qualifier, a, DatePart{}, {}).date.empty()) return out;
    out.note = whole;
    return out;
  }
  if (!s.at_end() && a.day > 0 && a.month > 0 && a.year > 0) return make(qualifier, a, DatePart{}, s.rest());
  return none();
}

void read_date(Cursor& c, Node* target) {
  const ParsedDate d = parse_date(c.line.value);
  if (!d.date.empty()) target->text = d.date;
  if (!d.note.empty()) target->set_attr("note", d.note);
  const std::string_view given = trim(c.line.value);
  const bool phrase = given.size() >= 2 && given.front() == '(' && given.back() == ')';
  if (d.date.empty() && !given.empty() && !phrase)
    c.ctx.report(own_message(txt::kGedcomDateNotRead, c.ctx.pos, c.line.value));
  const int level = c.line.level;
  c.next();
  while (c.line.level > level) {
    if (c.line.level == level + 1 && c.line.tag == "NOTE" && !c.line.pointer) {
      // The date's own note, as our export writes it; after the text of a
      // date that could not be read.
      std::string note = d.note.empty() ? std::string() : d.note + "\n";
      note += c.line.value;
      target->set_attr("note", note);
    } else if (c.line.level == level + 1) {
      c.ctx.omitted(c.line.tag);
    }
    c.next();
  }
}

}  // namespace gedcom
