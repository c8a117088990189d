// Anniversaries in a period, and the display names of their persons.
#include "publishing/anniversaries.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>

#include "model/calendar.h"
#include "model/database.h"
#include "publishing/record_reader.h"
#include "store/last_error.h"
#include "texts/uitext.h"

namespace anniversary {

namespace {

constexpr int kFirstMonthText = 28950;  // + month: "January" ... "December"
constexpr size_t kMaxPartChars = 80;

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// Digits from pos as a number (at most 9 of them); false when none.
bool read_number(std::u16string_view text, size_t* pos, int* value) {
  size_t p = *pos;
  int v = 0;
  while (p < text.size() && text[p] >= u'0' && text[p] <= u'9') {
    if (p - *pos >= 9) return false;
    v = v * 10 + (text[p] - u'0');
    ++p;
  }
  if (p == *pos) return false;
  *pos = p;
  *value = v;
  return true;
}

void skip_separator(std::u16string_view text, size_t* pos) {
  if (*pos < text.size() && (text[*pos] == u'.' || text[*pos] == u'-')) ++*pos;
}

// year, month, day of a stored date, in the Gregorian calendar.
std::optional<Day> read_date(std::u16string_view text) {
  if (text.size() < 10) return std::nullopt;
  if (text.find_first_of(u"?~") != std::u16string_view::npos || text.find(u"..") != std::u16string_view::npos)
    return std::nullopt;
  Day d;
  size_t p = 0;
  if (!read_number(text, &p, &d.year)) return std::nullopt;
  skip_separator(text, &p);
  if (!read_number(text, &p, &d.month)) return std::nullopt;
  skip_separator(text, &p);
  if (!read_number(text, &p, &d.day)) return std::nullopt;
  if (p < text.size() && text[p] == u'G') ++p;
  bool julian = false;
  if (p < text.size() && text[p] == u'J') {
    julian = true;
    ++p;
  }
  if (p != text.size()) return std::nullopt;
  if (d.year <= 0 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31) return std::nullopt;
  if (julian) date::jdn_to_gregorian(date::julian_to_jdn(d.year, d.month, d.day), &d.year, &d.month, &d.day);
  return d;
}

}  // namespace

bool operator<(const Day& a, const Day& b) {
  return std::tie(a.year, a.month, a.day) < std::tie(b.year, b.month, b.day);
}

Day add_days(const Day& day, int n) {
  Day out;
  date::jdn_to_gregorian(date::gregorian_to_jdn(day.year, day.month, day.day) + n, &out.year, &out.month, &out.day);
  return out;
}

std::optional<Match> match(const Day& start, const Day& end, std::u16string_view text) {
  const std::optional<Day> event = read_date(text);
  if (!event) return std::nullopt;
  // The anniversary in a year, when it lies in the period and is a real one
  // (a later year than the event's own: a period over New Year may hold the
  // first anniversary in the end's year).
  const auto in_year = [&](int year) -> std::optional<Match> {
    if (year <= event->year) return std::nullopt;
    const Day day{year, event->month, std::min(event->day, days_in_month(year, event->month))};
    if (day < start || end < day) return std::nullopt;
    return Match{day.month, day.day, year - event->year};
  };
  if (std::optional<Match> m = in_year(start.year)) return m;
  return in_year(end.year);
}

std::u16string format_name(std::u16string_view full, std::u16string_view title, std::u16string_view given,
                           std::u16string_view surname, std::u16string_view suffix, bool surname_first) {
  if (given.empty() && surname.empty()) surname = full;
  std::u16string name(surname);
  if (!name.empty() && !given.empty()) {
    if (!surname_first) name += u',';
    name += u' ';
  }
  name += given;
  if (!suffix.empty()) {
    name += u' ';
    name += suffix;
  }
  if (!title.empty()) {
    name += u' ';
    name += title;
  }
  return name;
}

std::u16string date_text(int month, int day) {
  std::u16string text = month >= 1 && month <= 12 ? uitext::get_text(kFirstMonthText + month) : std::u16string();
  text += day < 10 ? u"  " : u" ";
  for (char c : std::to_string(day)) text += static_cast<char16_t>(c);
  return text;
}

std::vector<Row> rows(family::Database& db, const Day& start, const Day& end) {
  std::vector<Row> out;
  if (end < start || !db.is_open()) return out;
  xml& doc = db.doc;
  KeepLastError keep;  // missing parts read as empty

  // Wedding dates by couple id, read once: the look-ups of every person's
  // couples then cost nothing.
  std::unordered_map<int, int> wedding_of_couple;
  std::unordered_map<int, std::u16string> wedding_dates;
  {
    XmlCursorHandle c = xml::kNoCursor;
    if (doc.exists(0, "Family/couples") && doc.open_cursor(&c, 0, "Family/couples") == 0) {
      ScopedCursor scoped(doc, c);
      if (doc.select(c, "couples/couple") == 0) {
        do {
          const int id = html::id_at(doc, c, "couples/couple/id");
          const int wedding = html::id_at(doc, c, "couples/couple/wedding");
          // The first record of an id counts, as for a look-up by id.
          if (id && wedding && !wedding_of_couple.count(id)) {
            wedding_of_couple.emplace(id, wedding);
            wedding_dates.emplace(wedding, std::u16string());
          }
        } while (doc.next(c, "couples/couple") == 0);
      }
    }
  }
  if (!wedding_dates.empty()) {
    XmlCursorHandle c = xml::kNoCursor;
    if (doc.exists(0, "Family/events") && doc.open_cursor(&c, 0, "Family/events") == 0) {
      ScopedCursor scoped(doc, c);
      std::unordered_map<int, bool> seen;
      if (doc.select(c, "events/event") == 0) {
        do {
          const int id = html::id_at(doc, c, "events/event/id");
          const auto it = wedding_dates.find(id);
          if (it == wedding_dates.end() || seen[id]) continue;
          seen[id] = true;
          it->second = html::wide_at(doc, c, "events/event/date", html::kMaxDateChars);
        } while (doc.next(c, "events/event") == 0);
      }
    }
  }

  XmlCursorHandle c = xml::kNoCursor;
  if (!doc.exists(0, "Family/persons") || doc.open_cursor(&c, 0, "Family/persons")) return out;
  ScopedCursor scoped(doc, c);
  if (doc.select(c, "persons/person")) return out;
  do {
    const int id = html::id_at(doc, c, "persons/person/id");
    const std::u16string born = html::wide_at(doc, c, "persons/person/accessories/born/date", html::kMaxDateChars);
    const std::u16string dead = html::wide_at(doc, c, "persons/person/accessories/dead/date", html::kMaxDateChars);
    std::vector<std::pair<Match, int>> found;
    if (const std::optional<Match> m = match(start, end, born))
      found.emplace_back(*m, dead.empty() ? kBirthday : kBirthAnniversary);
    if (const std::optional<Match> m = match(start, end, dead)) found.emplace_back(*m, kDeathAnniversary);
    for (const html::ListEntry& couple : html::list_at(doc, c, "persons/person/couples/couple")) {
      const auto wedding = wedding_of_couple.find(couple.id);
      if (wedding == wedding_of_couple.end()) continue;
      if (const std::optional<Match> m = match(start, end, wedding_dates[wedding->second]))
        found.emplace_back(*m, kWedding);
    }
    if (found.empty()) continue;
    const std::u16string name = format_name(html::wide_at(doc, c, "persons/person/names/name", html::kMaxNameChars),
                                            html::wide_at(doc, c, "persons/person/names/name/titl", kMaxPartChars),
                                            html::wide_at(doc, c, "persons/person/names/name/givn", kMaxPartChars),
                                            html::wide_at(doc, c, "persons/person/names/name/surn", kMaxPartChars),
                                            html::wide_at(doc, c, "persons/person/names/name/suff", kMaxPartChars),
                                            html::flag_at(doc, c, "persons/person/names/name/sg"));
    for (const auto& [m, event] : found) out.push_back(Row{id, name, m.month, m.day, m.years, event});
  } while (doc.next(c, "persons/person") == 0);
  return out;
}

}  // namespace anniversary
