/*
 * Copies the source's Family document into the target database and prunes that copy in place, pass
 * by pass. Filter::run fixes the order: the selection first, then persons, events, couples,
 * settlements and at the end the store records. Earlier passes fill id sets that later ones
 * consult, so a pass moved forward would decide on incomplete sets. Passes that remove persons,
 * events or settlements release their file references in the References table, and
 * write_references brings the remaining counts into the document. Callers enter through
 * filter_document; counts_without_settlements uses the same table on the source without pruning
 * anything.
 */
#include "exchange/export_filter.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/chart_graph.h"
#include "model/city.h"
#include "model/database.h"
#include "model/mmfiles.h"
#include "model/node_read.h"
#include "store/last_error.h"
#include "store/strlist.h"
#include "store/strutil.h"
#include "store/xml.h"

namespace dbexchange {

namespace {

using noderead::child;
using noderead::view;

int id_of(const XmlNode* record) { return noderead::attr_int_of(child(record, "id")); }

// Whether every child of the name passes: most exports remove nothing from
// a long list, which is then walked without a cursor.
template <class Test>
bool all_of(const XmlNode* parent, std::string_view name, Test test) {
  bool all = true;
  // The walk does not end early, but after the first failure the && no longer calls test, so the
  // result cannot turn true again.
  noderead::each(parent, name, [&](const XmlNode* node) { all = all && test(node); });
  return all;
}

// The reference counts of the copy's store records, lowered as references
// go and written back at the end.
class References {
 public:
  explicit References(family::Database& copy) : copy_(copy) {}

  // Must run before the first release, which ignores a name that is not in the table. Records
  // without a name are left out, and of two with the same name emplace keeps the first count.
  void read(const XmlNode* mmfiles) {
    noderead::each(mmfiles, "file", [&](const XmlNode* file) {
      const std::string_view rname = view(child(file, "rname"));
      if (!rname.empty()) counts_.emplace(std::string(rname), noderead::int_of(child(file, "ref")));
    });
  }

  // One reference less. A story that loses its last reference gives up
  // the files it links to in turn; one that is still referred to keeps
  // them, and a count already at 0 stays there, which also ends a cycle
  // of stories linking to each other.
  void release(std::string_view rname) {
    // A list of pending names instead of recursion, so a long chain of stories does not deepen the
    // call stack. With A at 1 linking to B at 2, releasing A brings it to 0 and queues B, which
    // drops to 1 and keeps its own links. With B at 1 and linking back to A, A comes up again, is
    // found at 0 and is skipped.
    std::vector<std::string> pending;
    if (!rname.empty()) pending.emplace_back(rname);
    while (!pending.empty()) {
      const std::string name = std::move(pending.back());
      pending.pop_back();
      const auto found = counts_.find(name);
      if (found == counts_.end() || found->second < 1) continue;
      if (--found->second > 0) continue;
      StrList links(4096);
      // A nonzero result is passed over without an error: the count of this name is already 0,
      // while no further file loses a reference through it.
      if (mmfiles::collect_story_links(copy_, links, strutil::utf8_to_wide(name).c_str()) != 0) continue;
      for (const char* link = links.first(); link; link = links.next()) pending.emplace_back(link);
    }
  }

  // The references below an element: "rname" of each entry of the list.
  void release_list(const XmlNode* list, std::string_view entry) {
    noderead::each(list, entry, [&](const XmlNode* e) { release(view(child(e, "rname"))); });
  }
  void release_person(const XmlNode* person) {
    release(view(child(child(person, "defpic"), "rname")));
    release_list(child(person, "files"), "file");
  }
  void release_event(const XmlNode* event) {
    release_list(child(event, "docs"), "doc");
    release_list(child(event, "sources"), "source");
  }

  int count(std::string_view rname) const {
    const auto found = counts_.find(std::string(rname));
    return found == counts_.end() ? 0 : found->second;
  }
  // Moves the table out, so this has to be the last call on the object.
  StoreCounts take() { return std::move(counts_); }

 private:
  family::Database& copy_;
  StoreCounts counts_;
};

// Holds the state of a single run: the sets start empty and fill up as the passes go, so one
// object serves one call of run. The options are held by reference and must outlive it.
class Filter {
 public:
  Filter(family::Database& source, family::Database& copy, const FilterOptions& options)
      : source_(source), copy_(copy), doc_(copy.doc), options_(options), refs_(copy) {}
  int run();

 private:
  bool only_selected() const { return options_.flags & kOnlySelected; }
  bool keeps(int bit) const { return options_.flags & bit; }
  // Asks the source's index, because copy_document gives the copy only the document, the store
  // folder and the id counter. An id without a row counts as not selected, so links to unknown
  // persons go along with those to the unselected.
  bool selected(int person) const {
    const int row = source_.graph.id_map.find(person);
    return row >= 0 && is_person_selected(source_.graph, row);
  }
  // Whether a person event's owner stays: selected, or (for the whole
  // database) a person of the copy.
  bool owner_stays(int person) const { return only_selected() ? selected(person) : persons_.count(person) > 0; }

  // shown_ starts at -1, so the first 0 is reported; afterwards an equal or lower value is
  // swallowed.
  void progress(int percent) {
    if (percent <= shown_) return;
    shown_ = percent;
    if (options_.progress) options_.progress(percent);
  }
  bool stopped() const { return options_.stop && options_.stop->load(std::memory_order_relaxed); }

  // Walks the elements at path (below the cursor's root), removing those for
  // which keep is false. keep gets the element and its cursor (on it).
  template <class Keep>
  int prune(XmlCursorHandle cursor, const char* path, Keep keep, int from = 0, int to = 0);

  // Whether an event stays, apart from its sources and files.
  bool event_stays(const XmlNode* event) const;

  int copy_document();
  int reduce_to_selection();
  int strip_persons();
  int filter_events();
  int drop_empty_couples();
  int filter_settlements();
  int write_references();
  int remove(XmlCursorHandle cursor, const char* path) { return doc_.remove(cursor, path); }

  family::Database& source_;
  family::Database& copy_;
  xml& doc_;
  const FilterOptions& options_;
  References refs_;
  int shown_ = -1;
  size_t walked_ = 0;
  // Filled by strip_persons and read by owner_stays when the whole database is exported; before
  // that pass every owner would seem to be missing.
  std::unordered_set<int> persons_;             // the persons of the copy
  std::unordered_set<int> couples_;             // the couples of the copy
  std::unordered_set<int> drop_person_events_;  // owners whose events go (the living)
  std::unordered_set<int> drop_couple_events_;  // couples whose events go
};

// keep answers above 0 to keep the element, 0 to remove it and below 0 for a failure, which ends
// the walk with 1. With a range the elements are counted first: for 30 to 70 and 200 elements, i =
// 50 reports 30 + 40 * 50 / 200 = 40. Without a range count stays 0 and nothing is reported, which
// keeps the nested walks silent.
template <class Keep>
int Filter::prune(XmlCursorHandle cursor, const char* path, Keep keep, int from, int to) {
  int count = 0;
  if (to > from && doc_.count(cursor, path, &count)) return 1;
  if (doc_.select(cursor, path)) return 0;  // none
  for (int i = 0;; ++i) {
    // walked_ runs on across all walks of the run, nested ones included, so the stop flag is
    // looked at once in 4096 elements however short the single lists are.
    if ((++walked_ & 4095) == 0 && stopped()) return err::fail(err::cancelled);
    if (count > 0) progress(from + (to - from) * i / count);
    const XmlNode* node = doc_.find_node(cursor, path);
    if (!node) return 0;
    const int kept = keep(node);
    if (kept < 0) return 1;
    if (kept == 0) {
      // Nonzero from this call or from next() is taken as the end of the list, so the walk then
      // succeeds with 0.
      if (doc_.remove_and_next(cursor, path)) return 0;
    } else if (doc_.next(cursor, path)) {
      return 0;
    }
  }
}

int Filter::copy_document() {
  copy_.clear();
  // The target is already empty at this point, so a source without the element leaves nothing of
  // the target's former contents.
  if (!source_.doc.find_node(0, "Family")) return err::fail(err::bad_data);
  if (doc_.create(nullptr, "Family") || doc_.copy(0, "Family", source_.doc, 0, "Family")) return 1;
  copy_.mmfiles_dir = source_.mmfiles_dir;
  copy_.next_inner_id = source_.next_inner_id;
  refs_.read(doc_.find_node(0, "Family/mmfiles"));
  return 0;
}

// Take couple 9 with p1 = 5 selected and p2 = 7 not: person 7 goes, person 5 keeps his entry 9
// because p1 passes, and the last walk removes p2. With neither selected the couple loses both
// partners and stays as an empty record until drop_empty_couples. The nodes in couple_records stay
// usable during the persons walk because couples are changed only in the last one.
int Filter::reduce_to_selection() {
  ScopedCursor persons(doc_), events(doc_), couples(doc_);
  // The couples' partners as they are before any goes: the couples walk
  // below takes the unselected partners out.
  std::unordered_map<int, const XmlNode*> couple_records;
  noderead::each(doc_.find_node(0, "Family/couples"), "couple",
                 [&](const XmlNode* c) { couple_records.emplace(id_of(c), c); });
  // Persons: the unselected go, the selected lose their links to them and
  // the couples in which no partner is selected.
  if (persons.open(0, "Family/persons") == 0) {
    const int rc = prune(
        persons.handle(), "persons/person",
        [&](const XmlNode* person) {
          if (!selected(id_of(person))) {
            // The references are released while the node still exists; prune removes it after the
            // 0.
            refs_.release_person(person);
            return 0;
          }
          // A second cursor, opened on the current person, walks his lists so that the outer one
          // keeps its place. Its paths therefore start at "person", not at "persons".
          ScopedCursor own(doc_);
          if (own.open(persons.handle(), "persons/person")) return -1;
          const auto relative_selected = [&](const XmlNode* entry) {
            return selected(noderead::number(entry)) ? 1 : 0;
          };
          if (prune(own.handle(), "person/fathers/father", relative_selected) ||
              prune(own.handle(), "person/mothers/mother", relative_selected) ||
              prune(own.handle(), "person/children/child", relative_selected))
            return -1;
          return prune(own.handle(), "person/couples/couple",
                       [&](const XmlNode* entry) {
                         const auto found = couple_records.find(noderead::number(entry));
                         // An entry that names a couple without a record goes as well.
                         if (found == couple_records.end()) return 0;
                         for (const char* partner : {"p1", "p2"}) {
                           const int id = noderead::number(child(found->second, partner));
                           if (id > 0 && selected(id)) return 1;
                         }
                         return 0;
                       })
                     ? -1
                     : 1;
        },
        0, 30);
    if (rc) return 1;
  }
  // Person events: those of the unselected go, the others lose their links
  // to the unselected. Couple events stay here.
  if (events.open(0, "Family/events") == 0) {
    const int rc = prune(
        events.handle(), "events/event",
        [&](const XmlNode* event) {
          const int owner = noderead::attr_int_of(child(event, "pid"));
          if (owner == 0) return 1;
          if (!selected(owner)) {
            refs_.release_event(event);
            return 0;
          }
          ScopedCursor own(doc_);
          if (own.open(events.handle(), "events/event")) return -1;
          // An event may lose its last plink here and is kept all the same; filter_events removes
          // it afterwards, since event_stays asks for at least one.
          return prune(own.handle(), "event/plinks/plink",
                       [&](const XmlNode* link) { return selected(noderead::number(link)) ? 1 : 0; })
                     ? -1
                     : 1;
        },
        30, 70);
    if (rc) return 1;
  }
  if (couples.open(0, "Family/couples")) return 0;
  return prune(
      couples.handle(), "couples/couple",
      [&](const XmlNode* couple) {
        ScopedCursor own(doc_);
        if (own.open(couples.handle(), "couples/couple")) return -1;
        for (const char* partner : {"p1", "p2"}) {
          const int id = noderead::number(child(couple, partner));
          if (id != 0 && !selected(id) && remove(own.handle(), (std::string("couple/") + partner).c_str())) return -1;
        }
        return 1;
      },
      70, 80);
}

// Whether a text sits anywhere in the element: a place's parts are its
// attributes, a date's note is one.
bool holds_text(const XmlNode* node) {
  return node && (!view(node).empty() || any_below(node, [](const XmlNode* n) { return !view(n).empty(); }));
}

}  // namespace

bool is_living(const XmlNode* person, const std::unordered_map<int, const XmlNode*>& events) {
  const XmlNode* accessories = child(person, "accessories");
  // A dead element below accessories decides alone, even when it is empty; the event is looked up
  // only without one.
  if (const XmlNode* dead = child(accessories, "dead"))
    return !holds_text(child(dead, "date")) && !holds_text(child(dead, "place"));
  const auto found = events.find(noderead::number(child(person, "dead")));
  // Without a death event to be found the person counts as living. So does one whose event exists
  // but has no text in its date or place: a bare record of death is not enough.
  if (found == events.end()) return true;
  return !holds_text(child(found->second, "date")) && !holds_text(child(found->second, "place"));
}

namespace {

// Has to run before filter_events: it looks up the deaths among the copy's events and fills the
// sets that event_stays reads. The node pointers in the map stay good because this walk removes
// only below persons.
int Filter::strip_persons() {
  std::unordered_map<int, const XmlNode*> events;
  noderead::each(doc_.find_node(0, "Family/events"), "event", [&](const XmlNode* e) { events.emplace(id_of(e), e); });
  const bool whole_records =
      keeps(kKeepLiving) && keeps(kKeepPhysical) && keeps(kKeepIllnesses) && keeps(kKeepFiles) && keeps(kKeepPhoto);
  if (whole_records) {
    // Nothing of a person goes: the persons are only read.
    noderead::each(doc_.find_node(0, "Family/persons"), "person",
                   [&](const XmlNode* person) { persons_.insert(id_of(person)); });
    return 0;
  }
  ScopedCursor persons(doc_);
  if (persons.open(0, "Family/persons")) return 0;
  return prune(persons.handle(), "persons/person", [&](const XmlNode* person) {
    const int id = id_of(person);
    persons_.insert(id);
    ScopedCursor own(doc_);
    if (own.open(persons.handle(), "persons/person")) return -1;
    const auto drop = [&](const char* name) { return remove(own.handle(), (std::string("person/") + name).c_str()); };
    std::vector<const char*> gone;
    if (!keeps(kKeepLiving) && is_living(person, events)) {
      refs_.release_person(person);
      // The links to parents, children and couples are not in this list, so a living person keeps
      // his place in the tree.
      gone = {"born",   "dead",      "schools", "occupations", "residences", "attrs",
              "physds", "illnesses", "files",   "defpic",      "note"};
      drop_person_events_.insert(id);
      // One living partner is enough: if 5 is living and 7 is dead, the entry for couple 9 in the
      // list of 5 puts 9 into the set, and the couple's events go for both.
      noderead::each(child(person, "couples"), "couple",
                     [&](const XmlNode* c) { drop_couple_events_.insert(noderead::number(c)); });
    } else {
      if (!keeps(kKeepPhysical)) gone.insert(gone.end(), {"attrs", "physds"});
      if (!keeps(kKeepIllnesses)) gone.push_back("illnesses");
      if (!keeps(kKeepFiles)) {
        // The branch for the living releases files and photo together through release_person. The
        // two branches must stay exclusive, or the same reference would be counted down twice.
        refs_.release_list(child(person, "files"), "file");
        gone.push_back("files");
      }
      if (!keeps(kKeepPhoto)) {
        refs_.release(view(child(child(person, "defpic"), "rname")));
        gone.push_back("defpic");
      }
    }
    for (const char* name : gone)
      if (drop(name)) return -1;
    return 1;
  });
}

int Filter::filter_events() {
  ScopedCursor events(doc_), couples(doc_);
  // The living's couples lose their marriage, divorce and cohabitation.
  if (!drop_couple_events_.empty() && couples.open(0, "Family/couples") == 0) {
    // Only the couple's own elements go here; the event records with that cid are removed by the
    // events walk below.
    const int rc = prune(couples.handle(), "couples/couple", [&](const XmlNode* couple) {
      if (!drop_couple_events_.count(id_of(couple))) return 1;
      ScopedCursor own(doc_);
      if (own.open(couples.handle(), "couples/couple")) return -1;
      for (const char* name : {"couple/wedding", "couple/divorce", "couple/cohabit"})
        if (remove(own.handle(), name)) return -1;
      return 1;
    });
    if (rc) return 1;
  }
  if (events.open(0, "Family/events")) return 0;
  const bool whole_events = keeps(kKeepSources) && keeps(kKeepFiles);
  // With sources and files kept, a staying event is not changed at all, so if every event passes
  // the walk can be skipped. Both ways use event_stays and cannot disagree.
  if (whole_events &&
      all_of(doc_.find_node(0, "Family/events"), "event", [&](const XmlNode* event) { return event_stays(event); }))
    return 0;
  return prune(
      events.handle(), "events/event",
      [&](const XmlNode* event) {
        if (!event_stays(event)) {
          refs_.release_event(event);
          return 0;
        }
        if (whole_events) return 1;
        ScopedCursor own(doc_);
        if (own.open(events.handle(), "events/event")) return -1;
        if (!keeps(kKeepSources)) {
          refs_.release_list(child(event, "sources"), "source");
          if (remove(own.handle(), "event/sources")) return -1;
        }
        if (!keeps(kKeepFiles)) {
          refs_.release_list(child(event, "docs"), "doc");
          if (remove(own.handle(), "event/docs")) return -1;
        }
        return 1;
      },
      80, 88);
}

// A person event needs an owner who stays and at least one plink, and an ILLN event also needs the
// illnesses flag. A couple event is refused here only on account of a living partner;
// drop_empty_couples deals with couples that are gone. An event with neither pid nor cid stays.
bool Filter::event_stays(const XmlNode* event) const {
  const int owner = noderead::attr_int_of(child(event, "pid"));
  const int couple = noderead::attr_int_of(child(event, "cid"));
  bool keep = true;
  if (owner != 0) {
    keep = owner_stays(owner) && child(child(event, "plinks"), "plink") != nullptr &&
           !drop_person_events_.count(owner) && (keeps(kKeepIllnesses) || view(child(event, "type")) != "ILLN");
  }
  if (couple != 0 && drop_couple_events_.count(couple)) keep = false;
  return keep;
}

// Relies on reduce_to_selection having taken the unselected partners out, since a couple is judged
// here by its p1 and p2 both being 0.
int Filter::drop_empty_couples() {
  ScopedCursor couples(doc_), events(doc_);
  if (!only_selected()) {
    // No couple goes: they are only read.
    noderead::each(doc_.find_node(0, "Family/couples"), "couple",
                   [&](const XmlNode* couple) { couples_.insert(id_of(couple)); });
  } else if (couples.open(0, "Family/couples") == 0) {
    const int rc = prune(couples.handle(), "couples/couple", [&](const XmlNode* couple) {
      // A couple that the selection left without partners goes; one that has
      // none in the database (a family of siblings alone) stays with its events.
      if (only_selected() && noderead::number(child(couple, "p1")) == 0 && noderead::number(child(couple, "p2")) == 0)
        return 0;
      couples_.insert(id_of(couple));
      return 1;
    });
    if (rc) return 1;
  }
  // This holds for the whole database too: no couple is removed there, but an event whose cid
  // matches no couple record still goes.
  const auto stays = [&](const XmlNode* event) {
    const int couple = noderead::attr_int_of(child(event, "cid"));
    return couple == 0 || couples_.count(couple) > 0;
  };
  if (all_of(doc_.find_node(0, "Family/events"), "event", stays)) return 0;
  if (events.open(0, "Family/events")) return 0;
  return prune(events.handle(), "events/event", [&](const XmlNode* event) {
    if (stays(event)) return 1;
    refs_.release_event(event);
    return 0;
  });
}

int Filter::filter_settlements() {
  if (!doc_.find_node(0, "Family/cities")) return 0;
  if (!keeps(kKeepSettlements)) {
    // The memo files of all settlements are released first, because afterwards the whole list is
    // removed in one call.
    noderead::each(doc_.find_node(0, "Family/cities"), "city",
                   [&](const XmlNode* city) { refs_.release_list(child(city, "memo"), "item"); });
    return remove(0, "Family/cities");
  }
  // The index is rebuilt on the pruned copy before refno is read, so this pass has to follow those
  // that remove events. A city whose refno is not above 0 then goes.
  if (city::rebuild_index(copy_)) return 1;
  ScopedCursor cities(doc_);
  if (cities.open(0, "Family/cities")) return 0;
  return prune(cities.handle(), "cities/city", [&](const XmlNode* city) {
    if (noderead::number(child(city, "refno")) > 0) return 1;
    refs_.release_list(child(city, "memo"), "item");
    return 0;
  });
}

// Must follow every release. A record with ref 3 that was released twice is written with 1, and
// one with ref 1 released once is removed. Records without a name or with a stored count of 0 go
// too, because count gives 0 for them. An unchanged count is not written again.
int Filter::write_references() {
  ScopedCursor files(doc_);
  if (files.open(0, "Family/mmfiles")) return 0;
  return prune(files.handle(), "mmfiles/file", [&](const XmlNode* file) {
    const int count = refs_.count(view(child(file, "rname")));
    if (count <= 0) return 0;
    if (count != noderead::int_of(child(file, "ref")) && doc_.set_int(files.handle(), "mmfiles/file/ref", count))
      return -1;
    return 1;
  });
}

int Filter::run() {
  if (copy_document()) return 1;
  progress(0);
  if (only_selected() && reduce_to_selection()) return 1;
  if (strip_persons() || filter_events() || drop_empty_couples()) return 1;
  progress(90);
  if (filter_settlements()) return 1;
  progress(95);
  if (write_references()) return 1;
  if (only_selected() && remove(0, "Family/queries")) return 1;
  if (remove(0, "Family/todos") || remove(0, "Family/bookmarks")) return 1;
  // Catches a stop request that prune has not noticed, as in a document with fewer than 4096
  // elements to walk.
  if (stopped()) return err::fail(err::cancelled);
  progress(100);
  return 0;
}

}  // namespace

// A row outside the graph gives false, so a failed lookup may be passed in. An alias node answers
// only for its own mark, while a main node also looks through its aliases and skips indexes
// outside the graph.
bool is_person_selected(const ChartGraph& graph, int row) {
  if (row < 0 || row >= graph.node_count()) return false;
  const ChartNode& node = graph.nodes[static_cast<size_t>(row)];
  if (node.flags & ChartNode::kSelectedGenera) return true;
  if (node.flags & ChartNode::kAlias) return false;
  for (const int32_t alias : node.aliases) {
    if (alias >= 0 && alias < graph.node_count() &&
        (graph.nodes[static_cast<size_t>(alias)].flags & ChartNode::kSelectedGenera))
      return true;
  }
  return false;
}

// Names whose count fell to 0 remain in the result with 0, where write_references would have
// dropped the record; a caller has to treat them as gone.
StoreCounts counts_without_settlements(family::Database& source) {
  References refs(source);
  refs.read(source.doc.find_node(0, "Family/mmfiles"));
  noderead::each(source.doc.find_node(0, "Family/cities"), "city",
                 [&](const XmlNode* city) { refs.release_list(child(city, "memo"), "item"); });
  return refs.take();
}

int filter_document(family::Database& source, family::Database& copy, const FilterOptions& options) {
  Filter filter(source, copy, options);
  if (filter.run() == 0) return 0;
  // The code is saved before clear(), so the caller gets the first cause whatever clearing does to
  // g_last_error. The copy is emptied because a failed run may leave it partly pruned, with data
  // that the flags exclude.
  const int code = g_last_error;
  copy.clear();
  return err::fail(code ? code : err::operation_failed);
}

}  // namespace dbexchange
