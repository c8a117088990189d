// Anniversaries in a period, and the display names of their persons.
#include "publishing/anniversaries.h"

#include <algorithm>
#include <iterator>
#include <tuple>
#include <unordered_map>

#include "model/calendar.h"
#include "model/database.h"
#include "model/node_read.h"
#include "publishing/record_reader.h"
#include "store/last_error.h"
#include "store/slices.h"
#include "store/strutil.h"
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

namespace {

// match() on a stored UTF-8 date as the page reads it (cut to the date's
// length). A date that parses holds ASCII only, so one with any other byte
// has no anniversary.
std::optional<Match> match_stored(const Day& start, const Day& end, const char* text) {
  if (!text) return std::nullopt;
  char16_t wide[html::kMaxDateChars];
  size_t n = 0;
  for (; text[n] && n < html::kMaxDateChars; ++n) {
    const unsigned char c = static_cast<unsigned char>(text[n]);
    if (c >= 0x80) return std::nullopt;
    wide[n] = c;
  }
  return match(start, end, std::u16string_view(wide, n));
}

// The text of a node cut as the page shows it; "" for none.
std::u16string wide_of(const XmlNode* node, size_t max) {
  const char* text = noderead::text(node);
  if (!text || !*text) return {};
  return html::cut(strutil::utf8_to_wide(text), max);
}

// The id a record or list entry names: 0 when missing or not positive.
int id_of(const XmlNode* node) {
  const char* text = noderead::text(node);
  const int id = text ? strutil::read_int(text) : 0;
  return id > 0 ? id : 0;
}

// The records of a section of the Family document, in document order.
std::vector<const XmlNode*> section(xml& doc, const char* path, std::string_view record) {
  const XmlNode* parent = doc.exists(0, path) ? doc.find_node(0, path) : nullptr;
  return parent ? noderead::records(doc, parent, record) : std::vector<const XmlNode*>();
}

constexpr size_t kPersonsPerSlice = 4096;
constexpr unsigned kMaxThreads = 8;

// Slices of a list of records read on a few threads, their results kept
// per slice so that joining them keeps the document order.
template <class Out, class Read>
std::vector<std::vector<Out>> in_slices(const std::vector<const XmlNode*>& records, Read read) {
  const size_t count = slices::count_for(records.size(), kPersonsPerSlice, kMaxThreads);
  std::vector<std::vector<Out>> parts(count);
  slices::run(records.size(), count, [&](size_t slice, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      if (i + noderead::kReadAhead < end) noderead::prefetch_record(records[i + noderead::kReadAhead]);
      read(slice, records[i], &parts[slice]);
    }
  });
  return parts;
}

}  // namespace

std::vector<Row> rows(family::Database& db, const Day& start, const Day& end) {
  std::vector<Row> out;
  if (end < start || !db.is_open()) return out;
  xml& doc = db.doc;
  KeepLastError keep;  // missing parts read as empty

  // The wedding date of each couple id, found once (the first record of an
  // id counts, as for a look-up by id): every person's couples then cost a
  // hash look-up. The records are walked by their nodes on a few threads.
  std::unordered_map<int, int> wedding_of_couple;
  std::unordered_map<int, const char*> wedding_dates;  // event id: stored date
  for (const auto& part :
       in_slices<std::pair<int, int>>(section(doc, "Family/couples", "couple"),
                                      [](size_t, const XmlNode*couple, std::vector<std::pair<int, int>>*to) {
                                        const int id = id_of(noderead::child(couple, "id"));
                                        const int wedding = id_of(noderead::child(couple, "wedding"));
                                        if (id && wedding) to->emplace_back(id, wedding);
                                      })) {
    for (const auto& [id, wedding] : part) {
      if (wedding_of_couple.emplace(id, wedding).second) wedding_dates.emplace(wedding, nullptr);
    }
  }
  if (!wedding_dates.empty()) {
    using Found = std::pair<int, const char*>;
    std::unordered_map<int, bool> seen;
    for (const auto& part : in_slices<Found>(section(doc, "Family/events", "event"),
                                             [&](size_t, const XmlNode*event, std::vector<Found>*to) {
                                               const int id = id_of(noderead::child(event, "id"));
                                               if (wedding_dates.count(id))
                                                 to->emplace_back(id, noderead::text(noderead::child(event, "date")));
                                             })) {
      for (const auto& [id, date] : part) {
        if (seen[id]) continue;
        seen[id] = true;
        wedding_dates[id] = date;
      }
    }
  }

  const std::vector<const XmlNode*> persons = section(doc, "Family/persons", "person");
  // A person's children found in one walk over them, per thread.
  enum { kId, kAccessories, kCouples, kNames };
  std::vector<noderead::NameIndex> names(kMaxThreads, noderead::NameIndex{"id", "accessories", "couples", "names"});
  const auto read_person = [&](size_t slice, const XmlNode* p, std::vector<Row>* to) {
    const XmlNode* part[4];
    names[slice].first_children(p, part);
    const XmlNode* acc = part[kAccessories];
    const char* born = noderead::text(noderead::at(acc, {"born", "date"}));
    const char* dead = noderead::text(noderead::at(acc, {"dead", "date"}));
    std::pair<Match, int> found[2];
    size_t n = 0;
    if (const std::optional<Match> m = match_stored(start, end, born))
      found[n++] = {*m, dead && *dead ? kBirthAnniversary : kBirthday};
    if (const std::optional<Match> m = match_stored(start, end, dead)) found[n++] = {*m, kDeathAnniversary};
    const size_t first = to->size();
    const auto add = [&](const Match& m, int event) { to->push_back(Row{0, {}, m.month, m.day, m.years, event}); };
    for (size_t i = 0; i < n; ++i) add(found[i].first, found[i].second);
    noderead::each(part[kCouples], "couple", [&](const XmlNode* couple) {
      const auto wedding = wedding_of_couple.find(id_of(couple));
      if (wedding == wedding_of_couple.end()) return;
      if (const std::optional<Match> m = match_stored(start, end, wedding_dates.at(wedding->second))) add(*m, kWedding);
    });
    if (to->size() == first) return;
    const XmlNode* name = noderead::child(part[kNames], "name");
    const std::u16string text = format_name(
        wide_of(name, html::kMaxNameChars), wide_of(noderead::child(name, "titl"), kMaxPartChars),
        wide_of(noderead::child(name, "givn"), kMaxPartChars), wide_of(noderead::child(name, "surn"), kMaxPartChars),
        wide_of(noderead::child(name, "suff"), kMaxPartChars),
        html::is_yes(noderead::view(noderead::child(name, "sg"))));
    const int id = id_of(part[kId]);
    for (size_t i = first; i < to->size(); ++i) {
      (*to)[i].person_id = id;
      (*to)[i].name = text;
    }
  };
  std::vector<std::vector<Row>> parts = in_slices<Row>(persons, read_person);
  size_t total = 0;
  for (const auto& part : parts) total += part.size();
  out.reserve(total);
  for (auto& part : parts) std::move(part.begin(), part.end(), std::back_inserter(out));
  return out;
}

}  // namespace anniversary
