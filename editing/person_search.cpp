#include "editing/person_search.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "model/database.h"
#include "model/node_read.h"
#include "model/options.h"
#include "model/schema.h"
#include "store/casefold.h"
#include "store/slices.h"
#include "store/strutil.h"
#include "store/xml_node.h"

namespace search {

// --- Find ---------------------------------------------------------------------------

FindResult FindStepper::next(int count, int focused, bool down, bool report_wraps,
                             const std::function<bool(int)>& matches) {
  FindResult result;
  if (count <= 0) {
    result.message = txt::kFindNoMatchFound;
    return result;
  }
  if (focused >= count) focused = -1;
  const int wrap_status = down ? txt::kReachedEndOfList : txt::kReachedStartOfList;
  auto step = [&](int i) {
    const int n = down ? i + 1 : i - 1;
    if (n >= 0 && n < count) return n;
    if (report_wraps) result.status = wrap_status;
    return down ? 0 : count - 1;
  };
  int from;
  if (focused < 0) {
    from = down ? 0 : count - 1;
  } else if (focused == last_match_) {
    from = step(focused);
  } else {
    from = focused;
    reset();
  }
  int i = from;
  for (int tested = 0; tested < count; ++tested) {
    if (matches(i)) {
      result.found = i;
      break;
    }
    if (tested + 1 < count) i = step(i);
  }
  if (result.found < 0) {
    result.message = txt::kFindNoMatchFound;
    return result;
  }
  last_match_ = result.found;
  if (start_ == -1) start_ = result.found;
  else if (result.found == start_) result.message = txt::kReachedStart;
  return result;
}

FindResult find_next_node(FindStepper& stepper, const ChartGraph& graph, uint32_t flag, int selected, bool down,
                          const SearchExpression& expr, bool match_case) {
  // A node without the flag never matches, so stepping over every node
  // visits the flagged ones in their order, wrapping as the list does.
  std::u16string name;
  return stepper.next(graph.node_count(), selected, down, false, [&](int i) {
    const ChartNode& node = graph.nodes[static_cast<size_t>(i)];
    if (flag != 0 && (node.flags & flag) == 0) return false;
    name.assign(node.name.view());
    return expr.match(name.c_str(), match_case);
  });
}

// --- Advanced find ------------------------------------------------------------------

namespace {

// Slices of the read-only passes over every event and person.
constexpr size_t kSliceItems = 16384;
constexpr unsigned kSliceThreads = 6;

using noderead::child;
using noderead::text;

// A number typed into a criterion: true with the value (0 for an empty
// field) when the text is blank or digits only.
bool read_number(const std::u16string& typed, int max_digits, int* value) {
  *value = 0;
  size_t b = 0, e = typed.size();
  while (b < e && typed[b] == u' ') ++b;
  while (e > b && typed[e - 1] == u' ') --e;
  if (e - b > static_cast<size_t>(max_digits)) return false;
  for (size_t i = b; i < e; ++i) {
    if (typed[i] < u'0' || typed[i] > u'9') return false;
    *value = *value * 10 + (typed[i] - u'0');
  }
  return true;
}

bool balanced_quotes(const std::u16string& text) { return std::count(text.begin(), text.end(), u'"') % 2 == 0; }

std::u16string trimmed(const std::u16string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\t')) ++b;
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t')) --e;
  return s.substr(b, e - b);
}

struct Expression {
  SearchExpression expr;
  bool used = false;
  void set(const std::u16string& typed) {
    const std::u16string t = trimmed(typed);
    used = !t.empty();
    if (used) expr.parse(t.c_str());
  }
  // folded: the caller's room for the text in UTF-16, used again from text
  // to text (a million persons made a million strings); the text is folded
  // once, not at every term and position.
  bool match(std::string_view utf8, std::u16string& folded) const {
    strutil::fold_utf8(utf8, folded);
    return expr.match_folded(folded);
  }
};

void add_piece(std::string& out, const char* piece) {
  if (!piece || !*piece) return;
  out += piece;
  out += '\t';
}

// The fields a search reads, each record's children walked once instead of
// once for every field (a pass over millions of events). One per thread:
// its name indexes learn as they go.
class FieldReader {
 public:
  enum Person { kSex, kNames, kAccessories, kNote, kFiles, kPersonFields };
  enum Accessory { kBorn, kDead, kCouplesNames, kChildrenNames, kAccessoryFields };

  // The non-empty parts of a place value, the place name first.
  void add_place(std::string& out, const XmlNode* place) {
    if (!place) return;
    add_piece(out, text(place));
    const XmlNode* parts[7];
    place_.first_children(place, parts);
    for (const XmlNode* part : parts) add_piece(out, text(part));
  }
  // The event's texts: title, place, note, agency, occupation, illness,
  // the titles of its documents and sources. Its plinks, null when none.
  const XmlNode* add_event(std::string& out, const XmlNode* event) {
    enum { kTitle, kPlace, kEventNote, kAgnc, kOccupation, kIllness, kDocs, kSources, kPlinks, kEventFields };
    const XmlNode* f[kEventFields];
    event_.first_children(event, f);
    add_piece(out, text(f[kTitle]));
    add_place(out, f[kPlace]);
    for (const XmlNode* field : {f[kEventNote], f[kAgnc], f[kOccupation], f[kIllness]}) add_piece(out, text(field));
    noderead::each(f[kDocs], "doc", [&](const XmlNode* d) { add_piece(out, text(child(d, "title"))); });
    noderead::each(f[kSources], "source", [&](const XmlNode* s) { add_piece(out, text(child(s, "title"))); });
    return f[kPlinks];
  }
  void person(const XmlNode* p, const XmlNode** fields) { person_.first_children(p, fields); }
  void accessories(const XmlNode* acc, const XmlNode** fields) { accessories_.first_children(acc, fields); }

 private:
  noderead::NameIndex place_{schema::kPlaceParts};
  noderead::NameIndex event_{"title", "place", "note", "agnc", "occupation", "illness", "docs", "sources", "plinks"};
  noderead::NameIndex person_{"sex", "names", "accessories", "note", "files"};
  noderead::NameIndex accessories_{"born", "dead", "couples_names", "children_names"};
};

bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

// The person ids an event's plinks name.
template <class Fn>
void each_plink(const XmlNode* plinks, Fn fn) {
  noderead::each(plinks, "plink", [&](const XmlNode* p) {
    const int id = noderead::number(p);
    if (id > 0) fn(id);
  });
}

std::u16string dagger(std::string s) {
  std::u16string w = strutil::utf8_to_wide(s.c_str());
  std::replace(w.begin(), w.end(), u'+', u'\u2020');
  return w;
}

std::u16string name_of(const XmlNode* person) {
  const XmlNode* name = noderead::at(person, {"names", "name"});
  if (!name) return {};
  const std::string surn(noderead::view(child(name, "surn")));
  const std::string givn(noderead::view(child(name, "givn")));
  const std::string suff(noderead::view(child(name, "suff")));
  const std::string titl(noderead::view(child(name, "titl")));
  const std::string sg(noderead::view(child(name, "sg")));
  std::string out;
  if (surn.empty() && givn.empty()) {
    out = std::string(noderead::view(name));
  } else {
    out = surn;
    if (!surn.empty() && !givn.empty()) out += (sg == "yes" || sg == "true" || sg == "1") ? " " : ", ";
    out += givn;
  }
  if (!suff.empty()) out += " " + suff;
  if (!titl.empty()) out += " " + titl;
  return strutil::utf8_to_wide(out.c_str());
}

// The persons named by an event whose texts match the any-field expression,
// sorted, each once: each event is matched once, however many persons it
// names. Read-only work on a few threads while this one waits.
std::vector<int> persons_of_matching_events(xml& doc, const Expression& any) {
  const std::vector<const XmlNode*> events = noderead::records(doc, doc.find_node(0, "Family/events"), "event");
  const size_t slices_count = slices::count_for(events.size(), kSliceItems, kSliceThreads);
  std::vector<std::vector<int>> hits(slices_count);
  slices::run(events.size(), slices_count, [&](size_t slice, size_t begin, size_t end) {
    FieldReader reader;
    std::string t;
    std::u16string folded;
    for (size_t i = begin; i < end; ++i) {
      if (i + noderead::kReadAhead < end) noderead::prefetch_record(events[i + noderead::kReadAhead]);
      t.clear();
      const XmlNode* plinks = reader.add_event(t, events[i]);
      if (blank(t) || !any.match(t, folded)) continue;
      each_plink(plinks, [&](int id) { hits[slice].push_back(id); });
    }
  });
  std::vector<int> ids;
  for (const std::vector<int>& part : hits) ids.insert(ids.end(), part.begin(), part.end());
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

// The criteria as one pass over the persons tests them, and the rows of
// those found.
class PersonFilter {
 public:
  PersonFilter(const Criteria& criteria, const ChartGraph& graph, const LifespanEstimator& life,
               std::vector<int> event_hits)
      : criteria_(criteria), graph_(graph), life_(life), event_hits_(std::move(event_hits)) {
    name_.set(criteria.name);
    spouse_.set(criteria.spouse);
    children_.set(criteria.child);
    any_.set(criteria.any_field);
    int typed_from = 0, typed_to = 0;
    read_number(criteria.period_from, 4, &typed_from);
    read_number(criteria.period_to, 4, &typed_to);
    read_number(criteria.age_from, 2, &age_from_);
    read_number(criteria.age_to, 2, &age_to_);
    period_from_ = std::max(typed_from, life.min_birth_year - 5);
    period_to_ = std::min({typed_to, life.max_death_year + 5, life.current_year});
  }

  // Scratch of one thread.
  struct Scratch {
    FieldReader reader;
    std::string text, list, files;
    std::u16string folded;
  };

  // The row of the person when the criteria find him.
  bool find(const XmlNode* p, Scratch& s, ResultRow* row) const {
    const int id = noderead::attr_int_of(child(p, "id"));
    const int node = graph_.id_map.find(id);
    const int entry_index = node < 0 || node >= graph_.node_count() ? -1 : life_.entry_of_node(node);
    if (entry_index < 0) return false;
    const ChartNode& n = graph_.nodes[node];
    if (criteria_.selected_genera_only && !(n.flags & ChartNode::kSelectedGenera)) return false;
    const LifespanEntry& entry = life_.entries[entry_index];
    if (!lived_then(entry.birth_year, entry.death_year)) return false;
    const XmlNode* f[FieldReader::kPersonFields];
    s.reader.person(p, f);
    if (criteria_.sex != Criteria::Sex::kAny &&
        noderead::view(f[FieldReader::kSex]) !=
            (criteria_.sex == Criteria::Sex::kFemale ? schema::kFemale : schema::kMale))
      return false;
    const XmlNode* acc[FieldReader::kAccessoryFields];
    s.reader.accessories(f[FieldReader::kAccessories], acc);
    if (!names_match(f, acc, s) || (any_.used && !any_field_matches(id, f, acc, s))) return false;
    row->person = id;
    row->sex = (n.flags & ChartNode::kMale)     ? ResultRow::Sex::kMale
               : (n.flags & ChartNode::kFemale) ? ResultRow::Sex::kFemale
                                                : ResultRow::Sex::kNone;
    row->name = name_of(p);
    row->lived = lived_text(n, g_chart_options.value());
    row->places = strutil::utf8_to_wide(entry.cities);
    row->birth_year = entry.birth_year;
    return true;
  }

 private:
  // The period and the age at some time in it.
  bool lived_then(int born, int died) const {
    if (period_to_ > 0 && born > period_to_) return false;
    if (period_from_ > 0 && died < period_from_) return false;
    if (age_from_ > 0 && (born + age_from_ > died || (period_to_ > 0 && born + age_from_ > period_to_))) return false;
    return !(age_to_ > 0 && born + age_to_ < period_from_);
  }

  // The person's names, his partners' and his children's.
  bool names_match(const XmlNode* const* f, const XmlNode* const* acc, Scratch& s) const {
    if (name_.used) {
      s.text.clear();
      noderead::each(f[FieldReader::kNames], "name", [&](const XmlNode* nm) {
        s.text += noderead::view(nm);
        s.text += '\t';
      });
      if (!name_.match(s.text, s.folded)) return false;
    }
    const auto list_matches = [&](const Expression& e, const XmlNode* field) {
      s.list.assign(noderead::view(field));
      std::replace(s.list.begin(), s.list.end(), ',', '\t');
      return e.match(s.list, s.folded);
    };
    if (spouse_.used && !list_matches(spouse_, acc[FieldReader::kCouplesNames])) return false;
    return !children_.used || list_matches(children_, acc[FieldReader::kChildrenNames]);
  }

  // The person's own texts, an event that names him, or his files' titles.
  bool any_field_matches(int id, const XmlNode* const* f, const XmlNode* const* acc, Scratch& s) const {
    s.text.clear();
    add_piece(s.text, text(f[FieldReader::kNote]));
    s.reader.add_place(s.text, child(acc[FieldReader::kBorn], "place"));
    s.reader.add_place(s.text, child(acc[FieldReader::kDead], "place"));
    noderead::each(f[FieldReader::kNames], "name", [&](const XmlNode* nm) {
      add_piece(s.text, text(nm));
      add_piece(s.text, text(child(nm, "note")));
    });
    if (any_.match(s.text, s.folded) || std::binary_search(event_hits_.begin(), event_hits_.end(), id)) return true;
    s.files.clear();
    noderead::each(f[FieldReader::kFiles], "file",
                   [&](const XmlNode* file) { add_piece(s.files, text(child(file, "title"))); });
    return !blank(s.files) && any_.match(s.files, s.folded);
  }

  const Criteria& criteria_;
  const ChartGraph& graph_;
  const LifespanEstimator& life_;
  const std::vector<int> event_hits_;
  Expression name_, spouse_, children_, any_;
  int period_from_ = 0, period_to_ = 0, age_from_ = 0, age_to_ = 0;
};

}  // namespace

int check_criteria(const Criteria& c) {
  int v = 0;
  int from = 0, to = 0;
  if (!read_number(c.period_from, 4, &from) || !read_number(c.period_to, 4, &to)) return txt::kSearchPeriodNotYears;
  if (from > 0 && to > 0 && from > to) return txt::kSearchPeriodReversed;
  int age_from = 0, age_to = 0;
  if (!read_number(c.age_from, 2, &age_from) || !read_number(c.age_to, 2, &age_to)) return txt::kSearchAgeNotYears;
  if (age_to > 0 && age_from > age_to) return txt::kSearchAgeReversed;
  (void)v;
  for (const std::u16string* text : {&c.name, &c.spouse, &c.child, &c.any_field})
    if (!balanced_quotes(*text)) return txt::kSearchUnmatchedQuote;
  return 0;
}

std::u16string lived_text(const ChartNode& node, uint32_t chart_options) {
  if (chart_options & ChartOptions::kLargeBoxes) {
    return dagger(node.detail(ChartNode::kBornDate) + " - " + node.detail(ChartNode::kDeadDate));
  }
  return dagger(node.life_span.str());
}

std::u16string result_name(xml& doc, XmlCursorHandle person) {
  return name_of(doc.find_node(person, "persons/person"));
}

const LifespanEstimator& LifeYears::of(family::Database& db, int current_year) {
  life_.reset();  // the old ones may lend their room to the new ones
  life_ = KeptLifespans::instance().get(db.doc, db.graph, current_year);
  return *life_;
}

int advanced_find(family::Database& db, const Criteria& criteria, std::vector<ResultRow>* rows, int current_year,
                  LifeYears* kept) {
  rows->clear();
  if (const int wrong = check_criteria(criteria)) return wrong;
  xml& doc = db.doc;
  LifeYears own;
  LifeYears& years = kept ? *kept : own;
  const int year = current_year > 0 ? current_year : LifespanEstimator::current_utc_year();
  // Life years that no longer hold (a commit since) are made beside the
  // events' pass: both only read, and this thread waits for both.
  std::thread making;
  if (!KeptLifespans::instance().holds(doc, db.graph, year)) {
    try {
      making = std::thread([&years, &db, year] { (void)years.of(db, year); });
    } catch (const std::system_error&) {
      // Made below, after the events.
    }
  }
  Expression any;
  any.set(criteria.any_field);
  std::vector<int> event_hits = any.used ? persons_of_matching_events(doc, any) : std::vector<int>();
  if (making.joinable()) making.join();
  const PersonFilter filter(criteria, db.graph, years.of(db, year), std::move(event_hits));

  const std::vector<const XmlNode*> persons = noderead::records(doc, doc.find_node(0, "Family/persons"), "person");
  const size_t slices_count = slices::count_for(persons.size(), kSliceItems, kSliceThreads);
  std::vector<std::vector<ResultRow>> parts(slices_count);
  slices::run(persons.size(), slices_count, [&](size_t slice, size_t begin, size_t end) {
    PersonFilter::Scratch scratch;
    ResultRow row;
    for (size_t i = begin; i < end; ++i) {
      if (i + noderead::kReadAhead < end) noderead::prefetch_record(persons[i + noderead::kReadAhead]);
      if (filter.find(persons[i], scratch, &row)) parts[slice].push_back(std::move(row));
    }
  });
  for (std::vector<ResultRow>& part : parts)
    for (ResultRow& row : part) rows->push_back(std::move(row));
  // "Lived" in time order: a vague year ("..1792") sorts by its year too.
  std::stable_sort(rows->begin(), rows->end(), [](const ResultRow& a, const ResultRow& b) {
    if (a.birth_year != b.birth_year) return a.birth_year < b.birth_year;
    if (a.lived != b.lived) return a.lived < b.lived;
    return a.name < b.name;
  });
  return 0;
}

}  // namespace search
