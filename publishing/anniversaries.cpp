// Anniversaries in a period, and the display names of their persons.
#include "publishing/anniversaries.h"

#include <algorithm>
#include <iterator>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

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

// A set of record ids: bits while the ids are as dense as inner ids are,
// else a hash set (a damaged file's far ids). Read by several threads once
// filled.
class IdSet {
 public:
  IdSet(int most, size_t records) : dense_(most >= 0 && static_cast<size_t>(most) <= 64 * records + 4096) {
    if (dense_) bits_.resize(static_cast<size_t>(most) + 1);
  }
  // False when the id was there already.
  bool insert(int id) {
    if (!in_bits(id)) return set_.insert(id).second;
    if (bits_[id]) return false;
    bits_[id] = true;
    return true;
  }
  bool contains(int id) const { return in_bits(id) ? bits_[id] : set_.count(id) != 0; }

 private:
  bool in_bits(int id) const { return dense_ && id >= 0 && static_cast<size_t>(id) < bits_.size(); }
  bool dense_;
  std::vector<bool> bits_;
  std::unordered_set<int> set_;
};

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

  // The wedding of each couple id (the first record of an id counts, as for
  // a look-up by id), walked by their nodes on a few threads.
  const std::vector<const XmlNode*> couple_records = section(doc, "Family/couples", "couple");
  std::vector<std::pair<int, int>> weddings;  // couple id, wedding event id
  for (const auto& part : in_slices<std::pair<int, int>>(
           couple_records, [](size_t, const XmlNode*couple, std::vector<std::pair<int, int>>*to) {
             const int id = id_of(noderead::child(couple, "id"));
             const int wedding = id_of(noderead::child(couple, "wedding"));
             if (id && wedding) to->emplace_back(id, wedding);
           })) {
    weddings.insert(weddings.end(), part.begin(), part.end());
  }
  int most = 0;
  for (const auto& [id, wedding] : weddings) most = std::max({most, id, wedding});
  IdSet couple_seen(most, couple_records.size()), wedding_ids(most, couple_records.size());
  size_t first_of_id = 0;
  for (const auto& [id, wedding] : weddings) {
    if (!couple_seen.insert(id)) continue;
    weddings[first_of_id++] = {id, wedding};
    wedding_ids.insert(wedding);
  }
  weddings.resize(first_of_id);

  // The anniversary of each wedding event in the period (the first event of
  // an id counts). Most events are no wedding: a set of ids tells them at
  // once, and only a wedding's date is read.
  std::unordered_map<int, Match> wedding_match;  // event id: its anniversary
  if (!weddings.empty()) {
    using Found = std::pair<int, std::optional<Match>>;
    const std::vector<const XmlNode*> events = section(doc, "Family/events", "event");
    IdSet event_seen(most, couple_records.size());
    for (const auto& part : in_slices<Found>(events, [&](size_t, const XmlNode*event, std::vector<Found>*to) {
           const int id = id_of(noderead::child(event, "id"));
           if (wedding_ids.contains(id))
             to->emplace_back(id, match_stored(start, end, noderead::text(noderead::child(event, "date"))));
         })) {
      for (const auto& [id, m] : part) {
        if (event_seen.insert(id) && m) wedding_match.emplace(id, *m);
      }
    }
  }
  // The couples whose wedding has an anniversary in the period.
  std::unordered_map<int, Match> couple_match;
  IdSet matched_couples(most, couple_records.size());
  for (const auto& [id, wedding] : weddings) {
    const auto m = wedding_match.find(wedding);
    if (m == wedding_match.end()) continue;
    couple_match.emplace(id, m->second);
    matched_couples.insert(id);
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
      const int id = id_of(couple);
      if (matched_couples.contains(id)) add(couple_match.at(id), kWedding);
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
