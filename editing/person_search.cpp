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
  // wide: the caller's room for the text in UTF-16, used again from text to
  // text (a million persons made a million strings).
  bool match(const std::string& utf8, std::u16string& wide) const {
    const std::string_view text(utf8.c_str());
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      wide.assign(text.begin(), text.end());
    } else {
      wide = strutil::utf8_to_wide(text);
    }
    return expr.match(wide.c_str(), false);
  }
};

void add_piece(std::string& out, const char* piece) {
  if (!piece || !*piece) return;
  out += piece;
  out += '\t';
}

// The non-empty parts of a place value, the place name first.
void add_place(std::string& out, const XmlNode* place) {
  if (!place) return;
  add_piece(out, text(place));
  for (const char* part : {"placename", "street", "city", "region", "ZIP", "country", "note"})
    add_piece(out, text(child(place, part)));
}

bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

// The person ids each event names in plinks.
template <class Fn>
void each_plink(const XmlNode* event, Fn fn) {
  noderead::each(child(event, "plinks"), "plink", [&](const XmlNode* p) {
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
  const ChartGraph& graph = db.graph;
  LifeYears own;
  LifeYears& years = kept ? *kept : own;
  const int year = current_year > 0 ? current_year : LifespanEstimator::current_utc_year();
  // Life years that no longer hold (a commit since) are made beside the
  // events' pass: both only read, and this thread waits for both.
  std::thread making;
  if (!KeptLifespans::instance().holds(doc, graph, year)) {
    try {
      making = std::thread([&years, &db, year] { (void)years.of(db, year); });
    } catch (const std::system_error&) {
      // Made below, after the events.
    }
  }

  Expression name, spouse, children, any;
  name.set(criteria.name);
  spouse.set(criteria.spouse);
  children.set(criteria.child);
  any.set(criteria.any_field);

  // Persons named by an event whose text matches the any-field expression:
  // each event is matched once, however many persons it names.
  std::unordered_set<int> event_hits;
  if (any.used) {
    const std::vector<const XmlNode*> events = noderead::records(doc, doc.find_node(0, "Family/events"), "event");
    // Read-only work on a few threads while this one waits.
    const size_t slices_count = slices::count_for(events.size(), kSliceItems, kSliceThreads);
    std::vector<std::vector<int>> hits(slices_count);
    slices::run(events.size(), slices_count, [&](size_t slice, size_t begin, size_t end) {
      std::string t;
      std::u16string wide;
      for (size_t i = begin; i < end; ++i) {
        const XmlNode* e = events[i];
        t.clear();
        add_piece(t, text(child(e, "title")));
        add_place(t, child(e, "place"));
        for (const char* field : {"note", "agnc", "occupation", "illness"}) add_piece(t, text(child(e, field)));
        noderead::each(child(e, "docs"), "doc", [&](const XmlNode* d) { add_piece(t, text(child(d, "title"))); });
        noderead::each(child(e, "sources"), "source", [&](const XmlNode* s) { add_piece(t, text(child(s, "title"))); });
        if (blank(t) || !any.match(t, wide)) continue;
        each_plink(e, [&](int id) { hits[slice].push_back(id); });
      }
    });
    for (const std::vector<int>& part : hits) event_hits.insert(part.begin(), part.end());
  }

  if (making.joinable()) making.join();
  const LifespanEstimator& life = years.of(db, year);
  int typed_from = 0, typed_to = 0, age_from = 0, age_to = 0;
  read_number(criteria.period_from, 4, &typed_from);
  read_number(criteria.period_to, 4, &typed_to);
  read_number(criteria.age_from, 2, &age_from);
  read_number(criteria.age_to, 2, &age_to);
  const int period_from = std::max(typed_from, life.min_birth_year - 5);
  const int period_to = std::min({typed_to, life.max_death_year + 5, life.current_year});

  const uint32_t options = g_chart_options.value();
  const std::vector<const XmlNode*> persons = noderead::records(doc, doc.find_node(0, "Family/persons"), "person");
  const size_t slices_count = slices::count_for(persons.size(), kSliceItems, kSliceThreads);
  std::vector<std::vector<ResultRow>> parts(slices_count);
  slices::run(persons.size(), slices_count, [&](size_t slice, size_t begin, size_t end) {
    std::string t, list, files;
    std::u16string wide;
    for (size_t i = begin; i < end; ++i) {
      const XmlNode* p = persons[i];
      const int id = noderead::attr_int_of(child(p, "id"));
      const int node = graph.id_map.find(id);
      const int entry_index = node < 0 || node >= graph.node_count() ? -1 : life.entry_of_node(node);
      if (entry_index < 0) continue;
      const ChartNode& n = graph.nodes[node];
      if (criteria.selected_genera_only && !(n.flags & ChartNode::kSelectedGenera)) continue;
      const LifespanEntry& entry = life.entries[entry_index];
      const int born = entry.birth_year;
      const int died = entry.death_year;
      if (period_to > 0 && born > period_to) continue;
      if (period_from > 0 && died < period_from) continue;
      if (age_from > 0 && (born + age_from > died || (period_to > 0 && born + age_from > period_to))) continue;
      if (age_to > 0 && born + age_to < period_from) continue;
      if (criteria.sex != Criteria::Sex::kAny) {
        const std::string_view sex = noderead::view(child(p, "sex"));
        if (sex != (criteria.sex == Criteria::Sex::kFemale ? "female" : "male")) continue;
      }
      if (name.used) {
        t.clear();
        noderead::each(child(p, "names"), "name", [&](const XmlNode* nm) {
          t += noderead::view(nm);
          t += '\t';
        });
        if (!name.match(t, wide)) continue;
      }
      const XmlNode* acc = child(p, "accessories");
      auto list_matches = [&](const Expression& e, const char* field) {
        list.assign(noderead::view(child(acc, field)));
        std::replace(list.begin(), list.end(), ',', '\t');
        return e.match(list, wide);
      };
      if (spouse.used && !list_matches(spouse, "couples_names")) continue;
      if (children.used && !list_matches(children, "children_names")) continue;
      if (any.used) {
        t.clear();
        add_piece(t, text(child(p, "note")));
        add_place(t, noderead::at(acc, {"born", "place"}));
        add_place(t, noderead::at(acc, {"dead", "place"}));
        noderead::each(child(p, "names"), "name", [&](const XmlNode* nm) {
          add_piece(t, text(nm));
          add_piece(t, text(child(nm, "note")));
        });
        bool hit = any.match(t, wide) || event_hits.count(id);
        if (!hit) {
          files.clear();
          noderead::each(child(p, "files"), "file",
                         [&](const XmlNode* f) { add_piece(files, text(child(f, "title"))); });
          hit = !blank(files) && any.match(files, wide);
        }
        if (!hit) continue;
      }
      ResultRow row;
      row.person = id;
      row.sex = (n.flags & ChartNode::kMale)     ? ResultRow::Sex::kMale
                : (n.flags & ChartNode::kFemale) ? ResultRow::Sex::kFemale
                                                 : ResultRow::Sex::kNone;
      row.name = name_of(p);
      row.lived = lived_text(n, options);
      row.places = strutil::utf8_to_wide(entry.cities);
      row.birth_year = born;
      parts[slice].push_back(std::move(row));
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
