#include "exchange/gedcom_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <span>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "exchange/gedcom_lines.h"
#include "exchange/gedcom_text.h"
#include "exchange/import_form.h"
#include "model/database.h"
#include "model/lookup.h"
#include "model/node_read.h"
#include "model/schema.h"
#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/slices.h"
#include "store/strutil.h"
#include "texts/text_ids.h"
#include "texts/uitext.h"

namespace gedcom {

namespace {

// Record ids to positions: a table where the ids are as dense as the program
// gives them, else a hash map. At a million persons the map's scattered
// nodes made the export grow faster than the database. The first record of
// an id keeps it.
class PositionIndex {
 public:
  // The ids to come are at most `largest`, for `count` records.
  void prepare(int largest, size_t count) {
    if (largest >= 0 && static_cast<size_t>(largest) <= 16 * count + 65536)
      table_.assign(static_cast<size_t>(largest) + 1, kNone);
  }
  void emplace(int id, size_t position) {
    if (id >= 0 && static_cast<size_t>(id) < table_.size()) {
      if (table_[static_cast<size_t>(id)] == kNone) table_[static_cast<size_t>(id)] = static_cast<uint32_t>(position);
    } else {
      hash_.emplace(id, position);
    }
  }
  // The position, -1 when no record has the id.
  long find(int id) const {
    if (id >= 0 && static_cast<size_t>(id) < table_.size()) {
      const uint32_t p = table_[static_cast<size_t>(id)];
      return p == kNone ? -1 : static_cast<long>(p);
    }
    const auto found = hash_.find(id);
    return found == hash_.end() ? -1 : static_cast<long>(found->second);
  }
  bool contains(int id) const { return find(id) >= 0; }
  size_t at(int id) const {
    const long p = find(id);
    if (p < 0) throw std::out_of_range("no record of the id");
    return static_cast<size_t>(p);
  }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  std::vector<uint32_t> table_;
  std::unordered_map<int, size_t> hash_;
};

namespace fs = std::filesystem;
using noderead::child;
using noderead::view;

constexpr size_t kBlock = 1 << 20;  // bytes handed to the sink at once
constexpr size_t kFlushBytes = 4 << 20;  // bytes written before the disk is asked to take them
// Persons or families written together on one thread, the least records
// read on a thread of their own, and the most threads.
constexpr size_t kBatch = 512;
constexpr size_t kBatchBytes = kBatch * 1024;  // room a batch's text starts with
constexpr size_t kSliceItems = 4096;
constexpr unsigned kMaxThreads = 8;

size_t slice_count(size_t n) { return slices::count_for(n, kSliceItems, kMaxThreads); }

std::string_view field(const XmlNode* node, std::string_view name) { return view(child(node, name)); }
int id_of(const XmlNode* record) { return noderead::attr_int_of(child(record, "id")); }

std::string xref(char letter, int id) {
  std::string out = "@";
  out += letter;
  char digits[16];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, id).ptr);
  out += '@';
  return out;
}

// A FAM record: a couple of the copy, or a family made for children whose
// parents form no couple.
struct Family {
  int id = 0;
  const XmlNode* couple = nullptr;  // null for a made family
  int p1 = 0, p2 = 0;               // partners present in the copy, else 0
  std::vector<int> children;        // person indexes
  std::span<const XmlNode*> events;
  bool stand_ins = false;  // its partners are stand-ins, written nowhere
};

struct ChildLink {
  size_t family = 0;
  // The relation to each partner of the family ("" when biological); a
  // partner missing has the other's.
  std::string_view type1, type2;
};

struct Person {
  const XmlNode* record = nullptr;
  int id = 0;
  std::vector<ChildLink> famc;
  std::vector<size_t> made_families;  // made families in which he is a parent
  std::span<const XmlNode*> events;
  bool stand_in = false;  // a partner made up for a family of children alone
};

// The text of a run of persons or families, made on a thread of its own.
struct Batch {
  std::string text;
  std::vector<DeferredSource> sources;
  bool skipped = false;  // not made: the export was stopped
};

constexpr long kNoOwner = -1;
constexpr long kPassedOver = -2;

bool is_biological(std::string_view type) { return type.empty() || type == schema::kBiological; }

// The store folder as the FILE lines name it: from the GEDCOM file's folder,
// where the import looks; absolute when there is no way from there.
std::string store_folder_from(const std::string& store, const std::string& gedcom) {
  if (store.empty() || gedcom.empty()) return store;
  std::error_code ec1, ec2;
  const fs::path from = fs::weakly_canonical(fs::absolute(fs::path(gedcom), ec1).parent_path(), ec1);
  const fs::path to = fs::weakly_canonical(fs::absolute(fs::path(store), ec2), ec2);
  if (ec1 || ec2) return store;
  const fs::path relative = to.lexically_relative(from);
  if (relative.empty()) return to.generic_string();
  return relative == "." ? std::string() : relative.generic_string();
}

// The submitter a GEDCOM 5.5 header needs when the database names no
// author, and the name of an author who has none; the import knows it again.
constexpr std::string_view kStandInAuthor = "Quorvane";

class ChangeDates;

class Writer {
 public:
  Writer(family::Database& copy, const ExportOptions& options, const Sink& sink, int progress_from,
         const dbexchange::StoreCounts* counts)
      : copy_(copy), options_(options), sink_(sink), counts_(counts), out_(text_, ctx_), from_(progress_from) {}
  int run(ExportResult* result);

 private:
  void progress(int percent) {
    percent = from_ + (100 - from_) * percent / 100;
    if (percent <= shown_) return;
    shown_ = percent;
    if (options_.progress) options_.progress(percent);
  }
  bool stopped() const { return options_.stop && options_.stop->load(std::memory_order_relaxed); }
  // Hands the text on once a block is full (always when flush): 0 or 1.
  int send(bool flush = false);
  // The persons' and families' records, made in batches on a few threads
  // and handed on in order: 0 or 1.
  int records();
  void make(Batch& batch, size_t begin, size_t end, bool persons) const;
  // A batch's text after what came before, its sources' xrefs given in
  // order of their first use: 0 or 1.
  int join(Batch& batch);

  void prepare();
  void families_from_couples();
  void families_for_other_children();
  void event_lists();
  // Marks the stand-ins our import made up for families without partners
  // and their families.
  void stand_ins();
  bool is_stand_in(int id, std::string_view sex, int couple) const;
  // The references of a store record: counted for the database read
  // directly, else the copy's own.
  int references(const XmlNode* file) const {
    if (!counts_) return noderead::int_of(child(file, "ref"));
    const auto found = counts_->find(std::string(field(file, "rname")));
    return found == counts_->end() ? 0 : found->second;
  }
  // The index of a person of the copy; -1 when absent.
  int person_index(int id) const { return static_cast<int>(person_index_.find(id)); }
  // Where an event goes (event_owner_).
  long owner_of(const XmlNode* event) const;
  // Whether the person is a child of the couple's family, and his relation
  // to each partner; parents is room for the work.
  bool is_child_of(const Family& f, const Person& kid, std::vector<std::pair<int, std::string_view>>& parents,
                   ChildLink* link) const;
  // The tags of the family's partners, HUSB or WIFE (null for none).
  std::array<const char*, 2> roles(const Family& f) const;

  void header();
  void submitters();
  void person(LineBuilder& out, ChangeDates& dates, const Person& p) const;
  void attribute(LineBuilder& out, const XmlNode* attr, bool physical) const;
  void family(LineBuilder& out, const Family& f) const;
  void object(const XmlNode* file);

  family::Database& copy_;
  const ExportOptions& options_;
  const Sink& sink_;
  const dbexchange::StoreCounts* counts_;
  std::string text_;
  ExportContext ctx_;
  LineBuilder out_;
  int from_;
  int shown_ = -1;
  int next_id_ = 1;
  std::mutex label_mutex_;  // the label is asked for on several threads

  std::vector<Person> persons_;
  PositionIndex person_index_;
  std::vector<Family> families_;
  PositionIndex couple_index_;
  size_t couple_count_ = 0;  // the families of couples, first in families_
  std::vector<const XmlNode*> authors_;
  std::vector<const XmlNode*> files_;  // those still referred to
  // The copy's events, and where each goes: a person's position, the
  // persons' count plus a couple's position, kNoOwner (written nowhere) or
  // kPassedOver (the filter would remove it).
  std::vector<const XmlNode*> events_;
  std::vector<long> event_owner_;
  std::vector<const XmlNode*> owned_events_;              // by owner, each one's in the database's order
  std::unordered_map<std::string_view, int> object_ids_;  // by store name
  // The long notes' NOTE records: xref and text; their xrefs by store name.
  std::vector<std::pair<std::string, std::string>> note_records_;
  std::unordered_map<std::string_view, std::string> long_notes_;
};

int Writer::send(bool flush) {
  if (text_.empty() || (!flush && text_.size() < kBlock)) return 0;
  if (sink_(text_)) return err::fail(txt::kCantCreateFile);
  text_.clear();
  return 0;
}

void Writer::prepare() {
  xml& doc = copy_.doc;
  const XmlNode* family = doc.find_node(0, "Family");
  ctx_.store_folder = store_folder_from(strutil::wide_to_utf8(copy_.mmfiles_dir), strutil::wide_to_utf8(options_.path));
  std::function<std::string(int)> label = options_.label;
  if (!label) label = [](int id) { return strutil::wide_to_utf8(uitext::get_text(id)); };
  ctx_.label = [this, label](int id) {
    const std::scoped_lock lock(label_mutex_);
    return label(id);
  };

  // Records the export filter would have removed are passed over here, so
  // that a database read directly gives the text of its filtered copy: events
  // without their person or couple or without links, and store records no
  // longer referred to. A couple without partners is a family all the same.
  const std::vector<const XmlNode*> persons = noderead::records(doc, child(family, "persons"), "person");
  std::vector<int> ids(persons.size());
  slices::run(persons.size(), slice_count(persons.size()), [&](size_t, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) ids[i] = id_of(persons[i]);
  });
  int largest = ids.empty() ? 0 : std::max(0, *std::max_element(ids.begin(), ids.end()));
  person_index_.prepare(largest, persons.size());
  persons_.reserve(persons.size());
  for (size_t i = 0; i < persons.size(); ++i) {
    person_index_.emplace(ids[i], persons_.size());
    persons_.push_back({persons[i], ids[i], {}, {}, {}});
  }
  const std::vector<const XmlNode*> couples = noderead::records(doc, child(family, "couples"), "couple");
  int largest_couple = 0;
  for (const XmlNode* c : couples) largest_couple = std::max(largest_couple, id_of(c));
  couple_index_.prepare(largest_couple, couples.size());
  families_.reserve(couples.size());
  for (const XmlNode* c : couples) {
    Family f;
    f.id = id_of(c);
    f.couple = c;
    f.p1 = noderead::number(child(c, "p1"));
    f.p2 = noderead::number(child(c, "p2"));
    if (person_index(f.p1) < 0) f.p1 = 0;
    if (person_index(f.p2) < 0) f.p2 = 0;
    couple_index_.emplace(f.id, families_.size());
    families_.push_back(std::move(f));
    largest = std::max(largest, id_of(c));
  }
  couple_count_ = families_.size();
  noderead::each(child(family, "authors"), "author", [&](const XmlNode* a) { authors_.push_back(a); });
  events_ = noderead::records(doc, child(family, "events"), "event");
  event_owner_.resize(events_.size());
  const size_t count = slice_count(events_.size());
  std::vector<int> largest_event(count, 0);
  slices::run(events_.size(), count, [&](size_t slice, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      event_owner_[i] = owner_of(events_[i]);
      if (event_owner_[i] != kPassedOver) largest_event[slice] = std::max(largest_event[slice], id_of(events_[i]));
    }
  });
  for (const int id : largest_event) largest = std::max(largest, id);
  // A long note's file goes out as the NOTE record it came in as, its text
  // read here; one that cannot be read stays an object. Which files are long
  // notes the events' docs tell, not the files' names.
  std::unordered_set<std::string_view> long_note_files;
  for (size_t i = 0; i < events_.size(); ++i) {
    if (event_owner_[i] == kPassedOver) continue;
    noderead::each(child(events_[i], "docs"), "doc", [&](const XmlNode* d) {
      if (is_long_note(d)) long_note_files.insert(field(d, "rname"));
    });
  }
  const std::string store = strutil::wide_to_utf8(copy_.mmfiles_dir);
  std::vector<const XmlNode*> notes;
  noderead::each(child(family, "mmfiles"), "file", [&](const XmlNode* f) {
    if (references(f) <= 0) return;
    const std::string_view rname = field(f, "rname");
    if (long_note_files.count(rname)) {
      std::string text;
      if (read_long_note(store, rname, &text)) {
        notes.push_back(f);
        note_records_.emplace_back(std::string(), std::move(text));
        largest = std::max(largest, id_of(f));
        return;
      }
    }
    files_.push_back(f);
    largest = std::max(largest, id_of(f));
  });
  // The ids given here never clash with the copy's own.
  next_id_ = std::max(copy_.peek_id(), largest + 1) + 1;
  for (const XmlNode* f : files_) {
    const int id = id_of(f) > 0 ? id_of(f) : next_id_++;
    object_ids_.emplace(field(f, "rname"), id);
  }
  for (size_t i = 0; i < notes.size(); ++i) {
    note_records_[i].first = xref('N', id_of(notes[i]) > 0 ? id_of(notes[i]) : next_id_++);
    long_notes_.emplace(field(notes[i], "rname"), note_records_[i].first);
  }
  ctx_.long_notes = &long_notes_;
  ctx_.next_source = static_cast<int>(std::max<size_t>(authors_.size(), 1)) + 1;
}

long Writer::owner_of(const XmlNode* event) const {
  const int couple = noderead::attr_int_of(child(event, "cid"));
  const int owner = noderead::attr_int_of(child(event, "pid"));
  const long couple_at = couple ? couple_index_.find(couple) : kNoOwner;
  if (couple != 0 && couple_at < 0) return kPassedOver;
  const int person_at = owner ? person_index(owner) : -1;
  if (owner != 0 && (person_at < 0 || !child(child(event, "plinks"), "plink"))) return kPassedOver;
  if (couple) return static_cast<long>(persons_.size()) + couple_at;
  return owner ? person_at : kNoOwner;
}

// Each child of a couple's partner whose parents (of any relation type)
// are the couple's partners becomes a child of the couple's family; a couple
// with one known partner takes the children who have no other parent of
// that relation type.
bool Writer::is_child_of(const Family& f, const Person& kid, std::vector<std::pair<int, std::string_view>>& parents,
                         ChildLink* link) const {
  std::string_view type1, type2;
  bool has1 = false, has2 = false;
  parents.clear();
  for (const char* list : {"fathers", "mothers"}) {
    const char* entry_name = list[0] == 'f' ? "father" : "mother";
    noderead::each(child(kid.record, list), entry_name, [&](const XmlNode* e) {
      const int id = noderead::number(e);
      const std::string_view type = field(e, "type");
      parents.emplace_back(id, type);
      if (f.p1 && id == f.p1 && !has1) has1 = true, type1 = type;
      if (f.p2 && id == f.p2 && !has2) has2 = true, type2 = type;
    });
  }
  bool match = false;
  if (f.p1 && f.p2) {
    match = has1 && has2;
  } else {
    const int own = f.p1 ? f.p1 : f.p2;
    const std::string_view own_type = f.p1 ? type1 : type2;
    match = f.p1 ? has1 : has2;
    for (const auto& [id, type] : parents)
      if (id != own && person_index(id) >= 0 && is_biological(type) == is_biological(own_type) &&
          (is_biological(type) || type == own_type))
        match = false;
  }
  if (!match) return false;
  link->type1 = is_biological(type1) ? std::string_view() : type1;
  link->type2 = is_biological(type2) ? std::string_view() : type2;
  if (!f.p1) link->type1 = link->type2;
  if (!f.p2) link->type2 = link->type1;
  return true;
}

bool same_partners(const Family& a, const Family& b) {
  return (a.p1 == b.p1 && a.p2 == b.p2) || (a.p1 == b.p2 && a.p2 == b.p1);
}

void Writer::families_from_couples() {
  // Found on a few threads, joined in the order of the families.
  struct Found {
    int child;
    ChildLink link;
  };
  const size_t count = slice_count(families_.size());
  std::vector<std::vector<Found>> found(count);
  slices::run(families_.size(), count, [&](size_t slice, size_t begin, size_t end) {
    std::vector<std::pair<int, std::string_view>> parents;
    for (size_t fi = begin; fi < end; ++fi) {
      const Family& f = families_[fi];
      const int partner = f.p1 ? f.p1 : f.p2;
      if (!partner) continue;
      const XmlNode* children = child(persons_[static_cast<size_t>(person_index(partner))].record, "children");
      noderead::each(children, "child", [&](const XmlNode* entry) {
        const int ci = person_index(noderead::number(entry));
        ChildLink link{fi, {}, {}};
        if (ci >= 0 && is_child_of(f, persons_[static_cast<size_t>(ci)], parents, &link))
          found[slice].push_back({ci, link});
      });
    }
  });
  // A child of two families of the same parents (a father's two families
  // without a mother) is written into the first alone: the database holds
  // his parents, not the family.
  for (const std::vector<Found>& list : found) {
    for (const Found& x : list) {
      Person& kid = persons_[static_cast<size_t>(x.child)];
      const Family& f = families_[x.link.family];
      if (std::any_of(kid.famc.begin(), kid.famc.end(),
                      [&](const ChildLink& l) { return same_partners(families_[l.family], f); }))
        continue;
      kid.famc.push_back(x.link);
      families_[x.link.family].children.push_back(x.child);
    }
  }
}

// The parents of each relation type who form no couple get one family of
// their own, shared by all their children of that type.
void Writer::families_for_other_children() {
  std::map<std::pair<int, int>, size_t> made;
  for (size_t pi = 0; pi < persons_.size(); ++pi) {
    if ((pi & 4095) == 0) progress(8 + static_cast<int>(2 * pi / persons_.size()));
    Person& kid = persons_[pi];
    // The first father and mother of each relation type, in the order met.
    std::vector<std::pair<std::string_view, std::pair<int, int>>> groups;
    const auto group = [&](std::string_view type) -> std::pair<int, int>& {
      const std::string_view key = is_biological(type) ? std::string_view() : type;
      for (auto& g : groups)
        if (g.first == key) return g.second;
      groups.push_back({key, {0, 0}});
      return groups.back().second;
    };
    noderead::each(child(kid.record, "fathers"), "father", [&](const XmlNode* e) {
      const int id = noderead::number(e);
      if (person_index(id) >= 0 && !group(field(e, "type")).first) group(field(e, "type")).first = id;
    });
    noderead::each(child(kid.record, "mothers"), "mother", [&](const XmlNode* e) {
      const int id = noderead::number(e);
      if (person_index(id) >= 0 && !group(field(e, "type")).second) group(field(e, "type")).second = id;
    });
    for (const auto& [type, pair] : groups) {
      const auto [father, mother] = pair;
      if (!father && !mother) continue;
      // Covered by a family where each of them is a partner of this
      // relation: a step father married to the natural mother is one.
      bool covered = false;
      const std::string_view relation = type;
      for (const ChildLink& link : kid.famc) {
        const Family& f = families_[link.family];
        const auto in_family = [&](int parent) {
          return !parent || (f.p1 == parent && link.type1 == relation) || (f.p2 == parent && link.type2 == relation);
        };
        if (in_family(father) && in_family(mother)) covered = true;
      }
      if (covered) continue;
      auto found = made.find(pair);
      if (found == made.end()) {
        Family f;
        f.id = next_id_++;
        f.p1 = father;
        f.p2 = mother;
        found = made.emplace(pair, families_.size()).first;
        for (const int parent : {father, mother})
          if (parent) persons_[person_index_.at(parent)].made_families.push_back(families_.size());
        families_.push_back(std::move(f));
      }
      families_[found->second].children.push_back(static_cast<int>(pi));
      kid.famc.push_back({found->second, type, type});
    }
  }
}

// A record's events in the database's order, but its own birth, death,
// marriage and divorce before their alternatives: readers take the first.
void Writer::event_lists() {
  const size_t owners = persons_.size() + couple_count_;
  std::vector<size_t> at(owners + 1, 0);
  for (const long owner : event_owner_)
    if (owner >= 0) ++at[static_cast<size_t>(owner) + 1];
  for (size_t i = 0; i < owners; ++i) at[i + 1] += at[i];
  owned_events_.resize(at.back());
  std::vector<size_t> next(at.begin(), at.end() - 1);
  for (size_t i = 0; i < events_.size(); ++i)
    if (event_owner_[i] >= 0) owned_events_[next[static_cast<size_t>(event_owner_[i])]++] = events_[i];
  const auto events_of = [&](size_t owner) {
    return std::span(owned_events_).subspan(at[owner], at[owner + 1] - at[owner]);
  };
  for (size_t i = 0; i < persons_.size(); ++i) persons_[i].events = events_of(i);
  for (size_t i = 0; i < couple_count_; ++i) families_[i].events = events_of(persons_.size() + i);

  const auto preferred_first = [](std::span<const XmlNode*> events, const XmlNode* record,
                                  std::initializer_list<const char*> names, std::vector<const XmlNode*>& rest) {
    if (events.size() < 2) return;
    int ids[3];
    size_t n = 0;
    for (const char* name : names)
      if (const int id = noderead::number(child(record, name))) ids[n++] = id;
    if (n == 0) return;
    rest.clear();
    size_t kept = 0;
    for (const XmlNode* e : events) {
      if (std::find(ids, ids + n, id_of(e)) != ids + n) events[kept++] = e;
      else rest.push_back(e);
    }
    std::copy(rest.begin(), rest.end(), events.begin() + static_cast<long>(kept));
  };
  slices::run(owners, slice_count(owners), [&](size_t, size_t begin, size_t end) {
    std::vector<const XmlNode*> rest;
    for (size_t i = begin; i < end; ++i) {
      if (i < persons_.size()) {
        preferred_first(persons_[i].events, persons_[i].record, {"born", "dead"}, rest);
      } else {
        const Family& f = families_[i - persons_.size()];
        preferred_first(f.events, f.couple, {"wedding", "divorce", "cohabit"}, rest);
      }
    }
  });
}

// An unnamed man and woman with nothing of their own but one couple and its
// children (and a change date) are what our import made up as the parents of
// a family without partners: the family goes out without them, as it came
// in, and no other program shows parents that were never there.
bool Writer::is_stand_in(int id, std::string_view sex, int couple) const {
  const Person& p = persons_[person_index_.at(id)];
  if (!p.events.empty() || !p.made_families.empty() || field(p.record, "sex") != sex) return false;
  for (const XmlNode* c = p.record->first_child(); c; c = c->next_sibling()) {
    if (c->name_is("couples")) {
      const XmlNode* only = c->first_child();
      if (!only || only->next_sibling() || noderead::number(only) != couple) return false;
    } else if (!c->name_is("id") && !c->name_is("sex") && !c->name_is("lastmod") && !c->name_is("children") &&
               !c->name_is("accessories")) {
      return false;
    }
  }
  return true;
}

void Writer::stand_ins() {
  for (size_t fi = 0; fi < couple_count_; ++fi) {
    Family& f = families_[fi];
    if (!f.p1 || !f.p2 || !is_stand_in(f.p1, schema::kMale, f.id) || !is_stand_in(f.p2, schema::kFemale, f.id)) continue;
    f.stand_ins = true;
    for (const int id : {f.p1, f.p2}) persons_[person_index_.at(id)].stand_in = true;
  }
}

// The DATE values of change dates, each day's made once: records changed
// on one day are many.
class ChangeDates {
 public:
  const std::string& date(FileTime time, const DateTimeFields& f) {
    const uint32_t day = (static_cast<uint32_t>(f.year) << 9) | (static_cast<uint32_t>(f.month) << 5) | f.day;
    auto [found, made] = texts_.try_emplace(day);
    if (made) found->second = gedcom_date(datetime::format(time, "yyyy-mm-dd"));
    return found->second;
  }

 private:
  std::unordered_map<uint32_t, std::string> texts_;
};

// The last two digits of a field, as the time's "hh:ii:ss" form has them.
void two_digits(char* at, unsigned value) {
  at[0] = static_cast<char>('0' + value / 10 % 10);
  at[1] = static_cast<char>('0' + value % 10);
}

// A CHAN structure of the time given as its stored text.
void change_date(LineBuilder& out, ChangeDates& dates, int level, const char* stored, bool always_time) {
  const FileTime time = datetime::parse(stored);
  if (!datetime::is_set(time)) return;
  const DateTimeFields f = datetime::to_fields(time);
  out.line(level, "CHAN");
  out.raw(level + 1, "DATE", dates.date(time, f));
  char clock[8] = {0, 0, ':', 0, 0, ':', 0, 0};
  two_digits(clock, f.hour);
  two_digits(clock + 3, f.minute);
  two_digits(clock + 6, f.second);
  const std::string_view text(clock, sizeof clock);
  if (always_time || text != "00:00:00") out.raw(level + 2, "TIME", text);
}

void Writer::header() {
  text_ += "0 HEAD\r\n1 SOUR ";
  text_ += kThisProgram;
  text_ += "\r\n2 VERS 2.5.0\r\n2 NAME Quorvane\r\n1 DEST ";
  text_ += kThisProgram;
  text_ += "\r\n";
  const FileTime now = options_.now ? options_.now : datetime::now();
  out_.raw(1, "DATE", gedcom_date(datetime::format(now, "yyyy-mm-dd")));
  for (size_t i = 0; i < std::max<size_t>(authors_.size(), 1); ++i)
    out_.raw(1, "SUBM", xref('S', static_cast<int>(i + 1)));
  out_.text(1, "FILE", strutil::wide_to_utf8(options_.path));
  text_ += "1 GEDC\r\n2 VERS 5.5\r\n2 FORM LINEAGE-LINKED\r\n1 CHAR UTF-8\r\n";
  out_.line(1, "PLAC");
  out_.raw(2, "FORM", kPlaceForm);
  out_.text(1, "NOTE", view(copy_.doc.find_node(0, "Family/description")));
}

void Writer::submitters() {
  if (authors_.empty()) {
    out_.record(xref('S', 1), "SUBM");
    out_.raw(1, "NAME", kStandInAuthor);
  }
  for (size_t i = 0; i < authors_.size(); ++i) {
    const XmlNode* a = authors_[i];
    out_.record(xref('S', static_cast<int>(i + 1)), "SUBM");
    const std::string_view name = field(a, "name");
    if (trim(name).empty()) out_.raw(1, "NAME", kStandInAuthor);
    else out_.text(1, "NAME", name);
    const XmlNode* address = child(a, "address");
    out_.text(1, "ADDR", view(address));
    out_.text(2, "NOTE", field(address, "note"));
    out_.fields(1, a, kSubmitterTags);
  }
}

// Whether a name prefix is the first word of the given names, as a reader
// finds it there (letter case ignored).
bool is_prefix_of(std::string_view prefix, std::string_view given) {
  given = trim(given);
  return !trim(prefix).empty() && istarts_with(given, prefix) &&
         (given.size() == prefix.size() || given[prefix.size()] == ' ');
}

std::string no_slashes(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '/', '|');
  return out;
}

// A person's event that only carries citations of his name, title or note,
// or of himself, as the import keeps them (kNameCitations): no type, nothing
// but its citations and its link to him; or one of his notes too long for
// the note field, kept in a file (kLongNoteTitle).
struct Carrier {
  enum Kind : char { kName, kTitle, kNote, kPerson, kLongNote };
  const XmlNode* event = nullptr;
  Kind kind = kName;
  std::string_view text;  // the name or the title; the long note's xref
  bool placed = false;    // written under its structure, not as an event
};

// The event's list of that name when the event holds nothing else but its
// untyped title and its link to the owner; null otherwise or when the list
// is empty.
const XmlNode* only_list(const XmlNode* event, int owner, std::string_view name) {
  const XmlNode* list = nullptr;
  for (const XmlNode* c = event->first_child(); c; c = c->next_sibling()) {
    if (NameTable::length(c->name_number) == 0) continue;  // not an element
    if (c->is_attribute()) {
      // "arg" is derived: the owner's name.
      if (c->name_is("type") ? !view(c).empty()
                             : !c->name_is("id") && !c->name_is("pid") && !c->name_is("title") && !c->name_is("arg"))
        return nullptr;
    } else if (std::string_view(c->local_name(), NameTable::length(c->name_number)) == name) {
      if (c->has_element_child()) list = c;
    } else if (c->name_is("plinks")) {
      bool others = false;
      noderead::each(c, "plink", [&](const XmlNode* link) { others = others || noderead::number(link) != owner; });
      if (others) return nullptr;
    } else if (!view(c).empty() || c->has_element_child()) {
      return nullptr;
    }
  }
  return list;
}

// The carriers among a person's events; most persons have none.
void find_carriers(const LineBuilder& out_lines, std::span<const XmlNode*> events, int owner,
                   std::vector<Carrier>& out) {
  for (const XmlNode* e : events) {
    const std::string_view title = field(e, "title");
    if (title.empty() || !field(e, "type").empty()) continue;
    Carrier c;
    c.event = e;
    if (title.starts_with(kNameCitations)) c.text = title.substr(kNameCitations.size());
    else if (title.starts_with(kTitleCitations))
      c.kind = Carrier::kTitle, c.text = title.substr(kTitleCitations.size());
    else if (title == kNoteCitations) c.kind = Carrier::kNote;
    else if (title == kPersonCitations) c.kind = Carrier::kPerson;
    else continue;
    if (only_list(e, owner, "sources")) {
      out.push_back(c);
    } else if (const XmlNode* docs = only_list(e, owner, "docs"); docs && c.kind == Carrier::kNote) {
      const XmlNode* doc = child(docs, "doc");
      if (!doc || doc->next_sibling()) continue;
      c.text = out_lines.long_note(doc);
      if (c.text.empty()) continue;
      c.kind = Carrier::kLongNote;
      c.placed = true;
      out.push_back(c);
    }
  }
}

void citations_of(LineBuilder& out, int level, const Carrier& carrier) {
  noderead::each(child(carrier.event, "sources"), "source",
                 [&](const XmlNode* source) { out.citation(level, source); });
}

// The kind of another name: its tag below a NAME (ALIA: the person's own
// line), null for none. A name with name parts is a name of its own,
// whatever its note says.
const NameKind* name_kind(const XmlNode* name) {
  static constexpr NameKind kAlias = {"ALIA", kAliasNote};
  if (!field(name, "givn").empty() || !field(name, "surn").empty() || trim(view(name)).empty()) return nullptr;
  const std::string_view note = field(name, "note");
  if (note == kAliasNote) return &kAlias;
  for (const NameKind& kind : kNameKinds)
    if (kind.note == note) return &kind;
  return nullptr;
}

void Writer::attribute(LineBuilder& out, const XmlNode* attr, bool physical) const {
  const std::string_view value = view(attr);
  const std::string_view type = field(attr, "type");
  const std::string_view title = field(attr, "title");
  const std::string_view note = field(attr, "note");
  const std::string type_text(type);
  if (trim(value).empty() && trim(note).empty()) return;
  if (!type.empty() && is_plain_tag(type) && lookup::is_gedcom_tag(type_text.c_str())) {
    if (trim(value).empty()) {
      // Its tag would need a value: the note alone goes under its type.
      out.line(1, "EVEN");
      out.text(2, "TYPE", type);
    } else {
      out.text(1, type, value, kAttributeLimit);
    }
  } else if (physical && type.empty() && title.empty() && !trim(value).empty()) {
    // A description of neither type nor title, as the import reads _MDCL.
    out.text(1, "_MDCL", value, kAttributeLimit);
  } else {
    std::string line;
    if (!type.empty()) line = ctx_.label(lookup::event_tag_text_id(type_text.c_str())) + ": ";
    else if (!title.empty()) line = std::string(title) + ": ";
    line += value;
    out.text(1, "DSCR", line, kAttributeLimit);
  }
  out.text(2, "NOTE", note);
}

void Writer::person(LineBuilder& out, ChangeDates& dates, const Person& p) const {
  // The children of a person record that his record reads.
  enum {
    kNames,
    kSex,
    kTitle,
    kAttributes,
    kPhysical,
    kCouples,
    kRfn,
    kAfn,
    kRefn,
    kLastChange,
    kNote,
    kFiles,
    kPicture
  };
  static constexpr std::string_view kRead[] = {"names", "sex",  "titl",    "attrs", "physds", "couples", "rfn",
                                               "afn",   "refn", "lastmod", "note",  "files",  "defpic"};
  const XmlNode* at[std::size(kRead)] = {};
  first_children(p.record, kRead, at);
  out.record(xref('I', p.id), "INDI");
  std::vector<Carrier> carriers;
  find_carriers(out, p.events, p.id, carriers);
  const std::string_view person_title = view(at[kTitle]);
  bool first = true;
  bool below_name = false;  // lines at level 2 now belong to a NAME
  std::string_view front_title;  // the first name's title, written as TITL
  noderead::each(at[kNames], "name", [&](const XmlNode* name) {
    const std::string_view given = field(name, "givn"), surname = field(name, "surn"), suffix = field(name, "suff");
    std::string_view title = field(name, "titl");
    const bool first_name = first;
    if (first) {
      // The import adds the person's titles to his first name's; a title
      // with citations leaves it for a TITL line of its own, from the end.
      first = false;
      for (auto c = carriers.rbegin(); c != carriers.rend(); ++c) {
        if (c->kind != Carrier::kTitle || c->text.empty() || c->text == person_title) continue;
        if (title == c->text) title = {};
        else if (title.ends_with(" " + std::string(c->text)))
          title = trim(title.substr(0, title.size() - c->text.size()));
        else continue;
        c->placed = true;
      }
    }
    if (const NameKind* kind = name_kind(name)) {
      if (kind->tag == "ALIA") {
        out.text(1, "ALIA", no_slashes(view(name)));
        below_name = false;
        return;
      }
      if (below_name && title.empty()) {
        out.text(2, kind->tag, view(name));
        return;
      }
    }
    const bool parts = !given.empty() || !surname.empty();
    std::string value = no_slashes(parts ? given : view(name));
    // A reader takes a name prefix out of the given names it begins: a title
    // that is their first word ("Constance" of Constance of Toulouse) goes
    // out as the person's title, as it comes in, or before them.
    const bool prefix_begins = is_prefix_of(title, value);
    if (prefix_begins && first_name) {
      front_title = title;
      title = {};
    } else if (prefix_begins) {
      value = no_slashes(title) + " " + value;
    }
    if (parts) value += " /" + no_slashes(surname) + "/" + no_slashes(suffix);
    // A name without any text still holds its place in the list.
    out.text_always(1, "NAME", trim(value).empty() ? std::string("//") : value);
    below_name = true;
    out.text(2, "NPFX", title);
    if (prefix_begins && !title.empty() && suffix.empty()) out.text(2, "GIVN", given);
    if (!suffix.empty()) {
      out.text(2, "GIVN", given);
      out.text(2, "SURN", surname);
      out.text(2, "NSFX", suffix);
    }
    out.text(2, "NOTE", field(name, "note"));
    for (Carrier& c : carriers) {
      if (c.kind != Carrier::kName || c.placed || c.text != view(name)) continue;
      c.placed = true;
      citations_of(out, 2, c);
      break;
    }
  });
  const std::string_view sex = view(at[kSex]);
  out.raw(1, "SEX", sex == schema::kMale ? "M" : sex == schema::kFemale ? "F" : "U");
  bool note_citations = false;
  for (Carrier& c : carriers) {
    if ((c.kind == Carrier::kTitle && !c.text.empty() && c.text == person_title) || c.kind == Carrier::kNote ||
        c.kind == Carrier::kPerson)
      c.placed = true;
    note_citations = note_citations || c.kind == Carrier::kNote;
  }
  for (const XmlNode* e : p.events) {
    const bool placed =
        std::any_of(carriers.begin(), carriers.end(), [&](const Carrier& c) { return c.placed && c.event == e; });
    if (!placed) out.event(1, e);
  }
  out.text(1, "TITL", front_title);
  out.text(1, "TITL", person_title);
  for (const bool own : {true, false}) {
    for (const Carrier& c : carriers) {
      if (c.kind != Carrier::kTitle || !c.placed || (c.text == person_title) != own) continue;
      if (!own) out.text(1, "TITL", c.text);
      citations_of(out, 2, c);
    }
  }
  noderead::each(at[kAttributes], "attr", [&](const XmlNode* a) { attribute(out, a, false); });
  noderead::each(at[kPhysical], "physd", [&](const XmlNode* a) { attribute(out, a, true); });
  for (const ChildLink& link : p.famc) {
    const Family& f = families_[link.family];
    out.raw(1, "FAMC", xref('F', f.id));
    if (link.type1 == link.type2) {
      out.text(2, "PEDI", link.type1);
      continue;
    }
    // PEDI is one word for both parents: a relation of each, as other
    // programs write it, by who is the husband.
    const char* first_role = roles(f)[0];
    const bool first_is_husband = first_role && std::string_view(first_role) == "HUSB";
    const std::string_view father = first_is_husband ? link.type1 : link.type2;
    const std::string_view mother = first_is_husband ? link.type2 : link.type1;
    out.text(2, "_FREL", father.empty() ? "birth" : father);
    out.text(2, "_MREL", mother.empty() ? "birth" : mother);
  }
  noderead::each(at[kCouples], "couple", [&](const XmlNode* entry) {
    const long found = couple_index_.find(noderead::number(entry));
    if (found >= 0) out.raw(1, "FAMS", xref('F', families_[static_cast<size_t>(found)].id));
  });
  for (const size_t fi : p.made_families) out.raw(1, "FAMS", xref('F', families_[fi].id));
  out.text(1, "RFN", view(at[kRfn]));
  out.text(1, "AFN", view(at[kAfn]));
  const XmlNode* refn = at[kRefn];
  if (!view(refn).empty()) {
    out.text(1, "REFN", view(refn));
    out.text(2, "TYPE", field(refn, "type"));
  }
  const std::string_view lastmod = view(at[kLastChange]);
  if (!lastmod.empty()) change_date(out, dates, 1, lastmod.data(), false);
  // Long notes before his own: of two notes too long together the import
  // makes the longer a file, the first of two as long.
  for (const Carrier& c : carriers)
    if (c.kind == Carrier::kLongNote) out.raw(1, "NOTE", c.text);
  // A note's citations keep their NOTE even when it has no text.
  if (note_citations) out.text_always(1, "NOTE", view(at[kNote]));
  else out.text(1, "NOTE", view(at[kNote]));
  for (const Carrier& c : carriers)
    if (c.kind == Carrier::kNote) citations_of(out, 2, c);
  for (const Carrier& c : carriers)
    if (c.kind == Carrier::kPerson) citations_of(out, 1, c);
  noderead::each(at[kFiles], "file", [&](const XmlNode* file) {
    out.line(1, "OBJE");
    out.text(2, "TITL", field(file, "title"));
    out.link(2, file);
  });
  if (const std::string_view picture = field(at[kPicture], "rname"); !picture.empty()) {
    const auto found = object_ids_.find(picture);
    if (found != object_ids_.end() && found->second > 0) out.raw(1, "OBJE", xref('O', found->second));
  }
}

// HUSB for a man and WIFE for a woman; a partner whose sex does not decide,
// or the second of two of the same sex, takes the free one.
std::array<const char*, 2> Writer::roles(const Family& f) const {
  const auto sex = [&](int id) { return field(persons_[person_index_.at(id)].record, "sex"); };
  std::array<const char*, 2> roles = {nullptr, nullptr};
  const int partners[2] = {f.p1, f.p2};
  for (int i = 0; i < 2; ++i) {
    if (!partners[i]) continue;
    const std::string_view s = sex(partners[i]);
    if (s == schema::kMale) roles[i] = "HUSB";
    else if (s == schema::kFemale) roles[i] = "WIFE";
  }
  if (roles[0] && roles[1] && std::string_view(roles[0]) == roles[1]) roles[1] = nullptr;
  for (int i = 0; i < 2; ++i) {
    if (!partners[i] || roles[i]) continue;
    const char* other = roles[1 - i];
    roles[i] = other && std::string_view(other) == "HUSB" ? "WIFE" : "HUSB";
  }
  return roles;
}

void Writer::family(LineBuilder& out, const Family& f) const {
  out.record(xref('F', f.id), "FAM");
  const int partners[2] = {f.p1, f.p2};
  const std::array<const char*, 2> roles = this->roles(f);
  for (int i = 0; i < 2; ++i)
    if (partners[i] && !f.stand_ins) out.raw(1, roles[i], xref('I', partners[i]));
  for (const XmlNode* e : f.events) out.event(1, e);
  for (const int ci : f.children) out.raw(1, "CHIL", xref('I', persons_[static_cast<size_t>(ci)].id));
  const XmlNode* refn = child(f.couple, "refn");
  if (!view(refn).empty()) {
    out.text(1, "REFN", view(refn));
    out.text(2, "TYPE", field(refn, "type"));
  }
  out.text(1, "NOTE", field(f.couple, "note"));
}

void Writer::object(const XmlNode* file) {
  const auto found = object_ids_.find(field(file, "rname"));
  out_.record(xref('O', found == object_ids_.end() ? id_of(file) : found->second), "OBJE");
  out_.link(1, file);
  out_.text(1, "TITL", field(file, "title"));
  out_.text(1, "NOTE", field(file, "note"));
  const std::string_view time = field(file, "datetime");
  ChangeDates dates;
  if (!time.empty()) change_date(out_, dates, 1, time.data(), true);
}

void Writer::make(Batch& batch, size_t begin, size_t end, bool persons) const {
  if (stopped()) {
    batch.skipped = true;
    return;
  }
  ExportContext ctx;
  ctx.store_folder = ctx_.store_folder;
  ctx.long_notes = &long_notes_;
  ctx.label = ctx_.label;
  ctx.deferred = &batch.sources;
  LineBuilder out(batch.text, ctx);
  ChangeDates dates;
  for (size_t i = begin; i < end; ++i) {
    if (!persons) family(out, families_[i]);
    else if (!persons_[i].stand_in) person(out, dates, persons_[i]);
  }
}

int Writer::join(Batch& batch) {
  if (batch.sources.empty()) {
    if (send(true)) return 1;
    if (!batch.text.empty() && sink_(batch.text)) return err::fail(txt::kCantCreateFile);
    return 0;
  }
  size_t at = 0;
  for (DeferredSource& source : batch.sources) {
    text_.append(batch.text, at, source.at - at);
    text_ += ctx_.source_xref(std::move(source.key), source.source);
    at = source.at;
  }
  text_.append(batch.text, at);
  return send();
}

int Writer::records() {
  const size_t person_batches = (persons_.size() + kBatch - 1) / kBatch;
  const size_t count = person_batches + (families_.size() + kBatch - 1) / kBatch;
  const auto range = [&](size_t i) {
    const bool persons = i < person_batches;
    const size_t total = persons ? persons_.size() : families_.size();
    const size_t begin = (persons ? i : i - person_batches) * kBatch;
    return std::tuple{persons, begin, std::min(total, begin + kBatch), total};
  };
  std::vector<Batch> batches(count);
  const auto threads =
      static_cast<unsigned>(slices::count_for(persons_.size() + families_.size(), kBatch, kMaxThreads));
  // The texts written go back to the threads: fresh memory for each batch
  // costs more than making its text.
  std::mutex spare_mutex;
  std::vector<std::string> spare;
  int failed = 0;
  slices::in_order(
      count, threads, 4 * threads,
      [&](size_t i) {
        const auto [persons, begin, end, total] = range(i);
        {
          const std::scoped_lock lock(spare_mutex);
          if (!spare.empty()) {
            batches[i].text = std::move(spare.back());
            spare.pop_back();
          }
        }
        batches[i].text.reserve(kBatchBytes);
        make(batches[i], begin, end, persons);
      },
      [&](size_t i) {
        const auto [persons, begin, end, total] = range(i);
        if (batches[i].skipped || stopped()) {
          failed = err::fail(err::cancelled);
          return false;
        }
        progress(persons ? 20 + static_cast<int>(60 * begin / total) : 80 + static_cast<int>(17 * begin / total));
        failed = join(batches[i]);
        std::string text = std::move(batches[i].text);
        batches[i] = Batch();
        text.clear();
        const std::scoped_lock lock(spare_mutex);
        spare.push_back(std::move(text));
        return failed == 0;
      });
  return failed;
}

int Writer::run(ExportResult* result) {
  prepare();
  progress(0);
  families_from_couples();
  progress(8);
  families_for_other_children();
  event_lists();
  stand_ins();
  progress(20);
  header();
  submitters();
  if (records()) return 1;
  int objects = 0;
  for (const XmlNode* f : files_) {
    object(f);
    ++objects;
    if (send()) return 1;
  }
  for (const auto& [xref, text] : note_records_) {
    out_.record_text(xref, "NOTE", text);
    if (send()) return 1;
  }
  // A source record may make a repository record; never another source.
  for (size_t i = 0; i < ctx_.sources.size(); ++i) {
    out_.source_record(ctx_.sources[i].first, ctx_.sources[i].second);
    if (send()) return 1;
  }
  for (size_t i = 0; i < ctx_.repositories.size(); ++i) {
    out_.repository_record(ctx_.repositories[i].first, ctx_.repositories[i].second);
    if (send()) return 1;
  }
  text_ += "0 TRLR\r\n";
  if (send(true)) return 1;
  if (result) {
    result->persons =
        static_cast<int>(std::count_if(persons_.begin(), persons_.end(), [](const Person& p) { return !p.stand_in; }));
    result->families = static_cast<int>(families_.size());
    result->objects = objects;
    result->sources = static_cast<int>(ctx_.sources.size());
    result->repositories = static_cast<int>(ctx_.repositories.size());
  }
  progress(100);
  return 0;
}

int finish(ExportResult* result, ExportStatus status, int code) {
  if (result) result->status = status;
  return err::fail(code);
}

}  // namespace

bool same_file(const std::u16string& a, const std::u16string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  return fs::equivalent(fs::path(strutil::wide_to_utf8(a)), fs::path(strutil::wide_to_utf8(b)), ec) && !ec;
}

int write_gedcom(family::Database& copy, const ExportOptions& options, const Sink& sink, ExportResult* result,
                 int progress_from, const dbexchange::StoreCounts* counts) {
  Writer writer(copy, options, sink, progress_from, counts);
  return writer.run(result);
}

namespace {

int write_file(family::Database& db, const ExportOptions& options, ExportResult* result) {
  if (result) *result = ExportResult{};
  if (same_file(options.path, options.open_database)) return finish(result, ExportStatus::same_as_open, err::bad_data);
  // One progress from 0 to 100: the filter's fifth, then the writer's.
  int shown = -1;
  ExportOptions writing = options;
  if (options.progress) {
    writing.progress = [&](int percent) {
      if (percent <= shown) return;
      shown = percent;
      options.progress(percent);
    };
  }
  // GEDCOM has no settlements. The whole database with every other kind of
  // data kept is read as it is, without a copy: the writer passes over what
  // the filter would remove, and the store's counts are the filter's.
  const int flags = options.flags & ~dbexchange::kKeepSettlements;
  const bool direct = flags == (dbexchange::kKeepAll & ~dbexchange::kKeepSettlements);
  family::Database copy;
  dbexchange::StoreCounts counts;
  if (direct) {
    counts = dbexchange::counts_without_settlements(db);
  } else {
    dbexchange::FilterOptions filter;
    filter.flags = flags;
    filter.stop = options.stop;
    if (writing.progress) filter.progress = [&](int percent) { writing.progress(percent / 5); };
    if (dbexchange::filter_document(db, copy, filter)) {
      if (g_last_error == err::cancelled) return finish(result, ExportStatus::cancelled, err::cancelled);
      return finish(result, ExportStatus::failed, txt::kCantCreateFile);
    }
  }
  fileutil::AtomicFile file;
  if (file.open(options.path.c_str())) return finish(result, ExportStatus::failed, txt::kCantCreateFile);
  // The disk takes each part while the next are made: the last flush waits less.
  size_t unflushed = 0;
  const Sink sink = [&](std::string_view bytes) {
    if (fileutil::write(file.handle(), bytes.data(), bytes.size())) return 1;
    unflushed += bytes.size();
    if (unflushed >= kFlushBytes) {
      fileutil::start_flush(file.handle());
      unflushed = 0;
    }
    return 0;
  };
  ExportResult written;
  if (write_gedcom(direct ? db : copy, writing, sink, &written, direct ? 0 : 20, direct ? &counts : nullptr)) {
    const bool cancelled = g_last_error == err::cancelled;
    file.discard();
    return finish(result, cancelled ? ExportStatus::cancelled : ExportStatus::failed,
                  cancelled ? err::cancelled : txt::kCantCreateFile);
  }
  if (file.commit()) return finish(result, ExportStatus::failed, txt::kCantCreateFile);
  if (result) *result = written;
  return 0;
}

// The message of a failed export: none for a stop the user asked for.
std::u16string failure_text(ExportStatus status, const std::u16string& path) {
  switch (status) {
    case ExportStatus::same_as_open:
      return importform::message_text(importform::kIsOpenDatabase, path);
    case ExportStatus::failed:
      return importform::message_text(importform::kCannotCreateFile, path);
    case ExportStatus::ok:
    case ExportStatus::cancelled:
      break;
  }
  return {};
}

}  // namespace

err::Result export_file(family::Database& db, const ExportOptions& options, ExportResult* result) {
  ExportResult local;
  ExportResult& r = result ? *result : local;
  if (write_file(db, options, &r) == 0) return {};
  return err::Result::last(failure_text(r.status, options.path));
}

}  // namespace gedcom
