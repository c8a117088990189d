// The merge of two databases: after it every record of both sources is in
// the merged database (the other's ids moved up by the counter, its
// references with them, its files under the names the store gave them),
// the relations are sound and every stored file counts exactly the
// references it has; the sources stay as they were on disk; bad input is
// refused with its reason and nothing changed.
//
// The randomized cases run a few seeds; QV_MERGE_SEEDS=n runs n of them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "exchange/import_form.h"
#include "exchange/merge.h"
#include "model/database.h"
#include "model/family.h"
#include "model/mmfiles.h"
#include "model/node_read.h"
#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "store/xml.h"
#include "tests/exchange/killed_at_call.h"
#include "tests/model/family_builder.h"
#include "tests/model/temp_folder.h"
#include "tests/store/device_faults.h"
#include "tests/support/fake_host.h"
#include "texts/text_ids.h"

namespace {

namespace fs = std::filesystem;
using namespace dbexchange;
using noderead::child;
using noderead::view;

std::string u8(const std::u16string& s) { return strutil::wide_to_utf8(s); }
std::u16string w(const std::string& s) { return strutil::utf8_to_wide(s); }

std::string slashed(std::string rname) {
  for (char& c : rname) {
    if (c == '\\') c = '/';
  }
  return rname;
}

bool outside(const XmlNode* rname) {
  const std::string_view name = view(rname);
  return view(child(rname, "virtual")) == "yes" || name.rfind("http:", 0) == 0 || name.rfind("mailto:", 0) == 0;
}

// The files below a folder, as "relative path=content".
std::map<std::string, std::string> listing(const std::string& folder) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file()) out[fs::relative(it->path(), folder).string()] = testfs::read_file(it->path().string());
  }
  return out;
}

// The store names a story links to, written as "../../../name" (our
// stories write no other form), percent-decoded with "\" separators.
std::vector<std::string> story_links(const std::string& text) {
  std::vector<std::string> out;
  const std::string mark = "=\"../../../";
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
    const size_t from = at + mark.size();
    const size_t quote = text.find('"', from);
    std::string name;
    for (size_t i = from; i < quote; ++i) {
      if (text[i] == '%' && i + 2 < quote) {
        name += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        name += text[i] == '/' ? '\\' : text[i];
      }
    }
    out.push_back(name);
  }
  return out;
}

std::string stored_text(family::Database& db, const std::string& rname) {
  return testfs::read_file(u8(db.mmfiles_dir) + "/" + slashed(rname));
}

bool is_story(const std::string& rname) {
  return rname.size() > 11 && rname.compare(rname.size() - 11, 11, ".story.html") == 0;
}

// What a stored file is, whatever it is called: its content, a story's with
// each link replaced by what that link names.
std::string identity(family::Database& db, const std::string& rname, int depth = 0) {
  if (is_story(rname) && depth > 2) return "...";
  std::string text = stored_text(db, rname);
  if (!is_story(rname)) return text;
  std::string out = text.substr(0, text.find("=\"../../../"));
  for (const std::string& link : story_links(text)) out += "[" + identity(db, link, depth + 1) + "]";
  return out;
}

// Every reference to each stored file: the records' references and the
// links of the stored stories. One line per problem.
std::vector<std::string> store_audit(family::Database& db) {
  std::map<std::string, int> held;
  std::vector<std::string> wrong;
  const auto hold = [&](const XmlNode* rname) {
    if (!rname || view(rname).empty() || outside(rname)) return;
    ++held[std::string(view(rname))];
  };
  const auto hold_list = [&](const XmlNode* list, const char* entry) {
    noderead::each(list, entry, [&](const XmlNode* e) { hold(child(e, "rname")); });
  };
  xml& doc = db.doc;
  noderead::each(doc.find_node(0, "Family/persons"), "person", [&](const XmlNode* p) {
    hold(child(child(p, "defpic"), "rname"));
    hold_list(child(p, "files"), "file");
  });
  noderead::each(doc.find_node(0, "Family/events"), "event", [&](const XmlNode* e) {
    hold_list(child(e, "docs"), "doc");
    hold_list(child(e, "sources"), "source");
  });
  noderead::each(doc.find_node(0, "Family/cities"), "city",
                 [&](const XmlNode* c) { hold_list(child(c, "memo"), "item"); });
  std::map<std::string, int> refs;
  noderead::each(doc.find_node(0, "Family/mmfiles"), "file", [&](const XmlNode* f) {
    const XmlNode* rname = child(f, "rname");
    if (outside(rname)) return;
    const std::string name(view(rname));
    if (!refs.emplace(name, noderead::int_of(child(f, "ref"))).second) wrong.push_back(name + ": two records");
    if (!fs::is_regular_file(u8(db.mmfiles_dir) + "/" + slashed(name))) wrong.push_back(name + ": no file");
    if (is_story(name)) {
      for (const std::string& link : story_links(stored_text(db, name))) ++held[link];
    }
  });
  for (const auto& [name, n] : held) {
    const auto r = refs.find(name);
    if (r == refs.end()) {
      wrong.push_back(name + ": held " + std::to_string(n) + ", no record");
    } else if (r->second != n) {
      wrong.push_back(name + ": ref " + std::to_string(r->second) + ", held " + std::to_string(n));
    }
  }
  for (const auto& [name, ref] : refs) {
    if (!held.count(name) && ref != 0) wrong.push_back(name + ": ref " + std::to_string(ref) + ", held 0");
  }
  return wrong;
}

// --- Record by record ------------------------------------------------------------------

// The paths (from a record, attributes as "@name") whose numbers are ids.
const std::set<std::string> kIdPaths = {
    "person/@id",
    "person/born",
    "person/dead",
    "person/fathers/father",
    "person/mothers/mother",
    "person/couples/couple",
    "person/children/child",
    "person/schools/school",
    "person/occupations/occupation",
    "person/residences/residence",
    "person/illnesses/illness",
    "couple/@id",
    "couple/p1",
    "couple/p2",
    "couple/wedding",
    "couple/divorce",
    "couple/cohabit",
    "event/@id",
    "event/@pid",
    "event/@cid",
    "event/plinks/plink",
    "city/@id",
    "city/memo/item/@id",
    "query/item/@pid",
    "todo/@id",
};
// Derived data, which the merged database (opened) carries and a file does not.
const std::set<std::string> kDerived = {"person/accessories", "city/refno", "city/refs",
                                        "event/@arg",         "event/@p1",  "event/@p2"};

std::string moved(std::string_view text, int offset) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] < '0' || text[i] > '9') {
      out += text[i++];
      continue;
    }
    size_t j = i;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
    const long v = std::stol(std::string(text.substr(i, j - i)));
    out += v > 0 ? std::to_string(v + offset) : std::string(text.substr(i, j - i));
    i = j;
  }
  return out;
}

struct Compare {
  family::Database& from;  // the source as it was read
  family::Database& merged;
  int offset;
  std::vector<std::string> problems;

  void node(const XmlNode* a, const XmlNode* b, const std::string& path) {
    const std::string where = path;
    const std::string_view ta = view(a), tb = view(b);
    if (kIdPaths.count(path) && !ta.empty() && ta != "0") {
      if (moved(ta, offset) != tb) problems.push_back(where + ": " + std::string(ta) + " became " + std::string(tb));
    } else if (path == "city/memo/item/path") {
      if (moved(ta, offset) != tb) problems.push_back(where + ": " + std::string(ta) + " became " + std::string(tb));
    } else if (a->local_name() == std::string_view("rname") && !ta.empty() && !outside(a)) {
      if (identity(from, std::string(ta)) != identity(merged, std::string(tb)))
        problems.push_back(where + ": " + std::string(ta) + " is not what " + std::string(tb) + " holds");
    } else if (ta != tb) {
      problems.push_back(where + ": " + std::string(ta) + " became " + std::string(tb));
    }
    std::vector<const XmlNode*> ca, cb;
    for (const XmlNode* c = a->first_child(); c; c = c->next_sibling()) {
      if (!kDerived.count(path + "/" + (c->is_attribute() ? "@" : "") + c->local_name())) ca.push_back(c);
    }
    for (const XmlNode* c = b->first_child(); c; c = c->next_sibling()) {
      if (!kDerived.count(path + "/" + (c->is_attribute() ? "@" : "") + c->local_name())) cb.push_back(c);
    }
    if (ca.size() != cb.size()) {
      problems.push_back(where + ": " + std::to_string(ca.size()) + " children became " + std::to_string(cb.size()));
      return;
    }
    for (size_t i = 0; i < ca.size(); ++i) {
      if (std::string_view(ca[i]->local_name()) != cb[i]->local_name()) {
        problems.push_back(where + ": " + ca[i]->local_name() + " became " + cb[i]->local_name());
        continue;
      }
      node(ca[i], cb[i], path + "/" + (ca[i]->is_attribute() ? "@" : "") + ca[i]->local_name());
    }
  }

  // Every record of the section has its counterpart with the moved id.
  void section(const char* section, const char* record) {
    std::map<int, const XmlNode*> by_id;
    noderead::each(merged.doc.find_node(0, section), record,
                   [&](const XmlNode* r) { by_id.emplace(noderead::attr_int_of(child(r, "id")), r); });
    noderead::each(from.doc.find_node(0, section), record, [&](const XmlNode* r) {
      const int id = noderead::attr_int_of(child(r, "id"));
      const auto found = by_id.find(id + offset);
      if (found == by_id.end()) {
        problems.push_back(std::string(record) + " " + std::to_string(id) + " missing");
        return;
      }
      node(r, found->second, record);
    });
  }

  // Lists compared by content, in order, as the last ones of the merged list.
  void appended(const char* section, const char* record, int expected) {
    std::vector<const XmlNode*> a, b;
    noderead::each(from.doc.find_node(0, section), record, [&](const XmlNode* r) { a.push_back(r); });
    noderead::each(merged.doc.find_node(0, section), record, [&](const XmlNode* r) { b.push_back(r); });
    if (static_cast<int>(a.size()) != expected || b.size() < a.size()) {
      problems.push_back(std::string(section) + ": " + std::to_string(a.size()) + " not appended");
      return;
    }
    for (size_t i = 0; i < a.size(); ++i) node(a[i], b[b.size() - a.size() + i], record);
  }

  // Every settlement with more than a name is in the merged database: its
  // names, coordinates (where the merged one had none) and story nodes.
  void settlements() {
    std::map<std::string, std::vector<const XmlNode*>> items_by_id;
    std::map<std::string, const XmlNode*> city_by_name;
    noderead::each(merged.doc.find_node(0, "Family/cities"), "city", [&](const XmlNode* c) {
      noderead::each(child(c, "memo"), "item",
                     [&](const XmlNode* i) { items_by_id[std::string(view(child(i, "id")))].push_back(i); });
      noderead::each(child(c, "names"), "name",
                     [&](const XmlNode* n) { city_by_name.emplace(std::string(view(child(n, "city"))), c); });
    });
    noderead::each(from.doc.find_node(0, "Family/cities"), "city", [&](const XmlNode* c) {
      noderead::each(child(c, "names"), "name", [&](const XmlNode* n) {
        if (!city_by_name.count(std::string(view(child(n, "city")))) && noderead::count(child(c, "memo"), "item"))
          problems.push_back("settlement " + std::string(view(child(n, "city"))) + " missing");
      });
      noderead::each(child(c, "memo"), "item", [&](const XmlNode* i) {
        const auto found = items_by_id.find(moved(view(child(i, "id")), offset));
        if (found == items_by_id.end()) {
          problems.push_back("story node " + std::string(view(child(i, "id"))) + " missing");
          return;
        }
        node(i, found->second.back(), "city/memo/item");
      });
    });
  }
};

// --- Generated databases -------------------------------------------------------------

// A database of the seed, written to dir/name.qvn with its store: persons
// with relations, events in a few towns, pictures and documents whose names
// and contents recur between databases, stories linking files and each
// other (in a circle too), settlements with coordinates and story trees,
// saved queries, to-do notes and authors. Every reference is counted.
class Generator {
 public:
  Generator(const testfs::TempFolder& dir, const std::string& name, unsigned seed) : rng_(seed), b_() {
    db().path = dir.p(name + ".qvn");
    db().mmfiles_dir = db().path + u"_mmfiles";
    fs::create_directories(u8(db().mmfiles_dir));
    source_ = dir.n("sources_" + name);
    build();
  }
  family::Database& db() { return family::current(); }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool chance(int percent) { return pick(100) < percent; }

  std::string store(const std::string& name, const std::string& content) {
    const std::string path = source_ + "/" + std::to_string(counter_++) + "/" + name;
    testfs::write_file(path, content);
    char16_t out[mmfiles::kNameBuffer];
    EXPECT_EQ(mmfiles::import_file(db(), w(path).c_str(), out, mmfiles::kNameBuffer), 0) << path;
    return u8(out);
  }
  std::string a_file() {
    static const char* const kNames[] = {"photo.jpg", "scan.png", "letter.txt", "Photo.jpg"};
    static const char* const kContents[] = {"picture one", "picture two", "a letter", "a scan"};
    return store(kNames[pick(4)], kContents[pick(4)]);
  }
  std::string story_text(const std::vector<std::string>& links) {
    std::string text = "<html><body><p>A story</p>";
    for (const std::string& l : links) {
      text += (chance(50) ? "<a href=\"../../../" : "<img src=\"../../../") + slashed(l) + "\">";
      EXPECT_EQ(mmfiles::add_ref(db(), w(l).c_str()), 0);
    }
    return text + "</body></html>";
  }
  std::string a_story(std::vector<std::string> links) {
    static const char* const kTitles[] = {"Life.story.html", "Notes.story.html"};
    char16_t out[mmfiles::kNameBuffer];
    EXPECT_EQ(
        mmfiles::store_text(db(), w(kTitles[pick(2)]).c_str(), out, mmfiles::kNameBuffer, w(story_text(links)).c_str()),
        0);
    return u8(out);
  }
  void attach(const std::string& list, const std::string& rname) {
    ASSERT_EQ(b_.doc().append(0, list.c_str()), 0);
    ASSERT_EQ(b_.doc().set_text(0, (list + "/rname").c_str(), rname.c_str()), 0);
  }

  void build() {
    xml& doc = b_.doc();
    static const char16_t* const kTowns[] = {u"Pecs", u"Szeged", u"Eger", u"Gyor"};
    std::vector<int> persons;
    const int n = 6 + pick(8);
    for (int i = 0; i < n; ++i) {
      static const char* const kNames[] = {"Anna Kovacs", "Bela Nagy", "Cili Szabo", "Denes Toth"};
      const int p = b_.person(kNames[pick(4)], chance(50) ? "male" : "female");
      if (!persons.empty() && chance(60))
        b_.parent(p, persons[static_cast<size_t>(pick(static_cast<int>(persons.size())))]);
      if (chance(60)) b_.birth(p, u"1900", {.city = kTowns[pick(4)], .country = u"Hungary"});
      persons.push_back(p);
    }
    for (int i = 0; i < n / 3; ++i) {
      const int a = persons[static_cast<size_t>(pick(n))], c = persons[static_cast<size_t>(pick(n))];
      if (a == c) continue;
      const int couple = b_.couple(a, c);
      if (chance(60)) b_.couple_event(couple, "MARR", u"1920", {.city = kTowns[pick(4)], .country = u"Hungary"});
    }
    // Files on persons and events.
    std::vector<std::string> files;
    for (int i = 0; i < 5; ++i) {
      const int p = persons[static_cast<size_t>(pick(n))];
      const std::string rname = a_file();
      files.push_back(rname);
      if (i == 0) {
        ASSERT_EQ(doc.set_text(0, (b_.person_path(p) + "/defpic/rname").c_str(), rname.c_str()), 0);
      } else {
        attach(b_.person_path(p) + "/files/file", rname);
      }
    }
    const int event = b_.event(persons[0], "OCCU", u"1930", {.city = kTowns[pick(4)], .country = u"Hungary"});
    const std::string doc_file = a_file();
    attach(b_.event_path(event) + "/docs/doc", doc_file);
    files.push_back(doc_file);
    // A web address on a person (the store keeps no record of it).
    attach(b_.person_path(persons[1]) + "/files/file", "http://example.org/tree");
    ASSERT_EQ(doc.set_attr(0, (b_.person_path(persons[1]) + "/files/file/rname/virtual").c_str(), "yes"), 0);

    // Stories: each links files and earlier stories; the first is made to
    // link the last as well, a circle.
    std::vector<std::string> stories;
    std::vector<std::string> first_links;
    for (int i = 0; i < 3; ++i) {
      std::vector<std::string> links{files[static_cast<size_t>(pick(static_cast<int>(files.size())))]};
      if (!stories.empty()) links.push_back(stories.back());
      if (stories.empty()) first_links = links;
      stories.push_back(a_story(links));
    }
    const std::string circle = story_text({files[0], stories.back()});
    ASSERT_EQ(mmfiles::rewrite_story(db(), w(stories[0]).c_str(), w(circle).c_str()), 0);
    // The first story's earlier links went with its old text (the file
    // still has its holder, so it only counts one less).
    for (const std::string& l : first_links) ASSERT_EQ(mmfiles::release(db(), w(l).c_str()), 0);

    // Settlements: towns with coordinates and story trees, one bare.
    for (int t = 0; t < 4; ++t) {
      if (chance(25)) continue;
      b_.city({.city = kTowns[t], .country = u"Hungary"});
      if (chance(50)) {
        ASSERT_EQ(doc.set_text(0, "Family/cities/city/latitude", "46.07"), 0);
      }
      if (t == 3) continue;  // a name and nothing more
      const int folder = db().new_id();
      ASSERT_EQ(doc.append(0, "Family/cities/city/memo/item"), 0);
      ASSERT_EQ(doc.set_attr_int(0, "Family/cities/city/memo/item/id", folder), 0);
      ASSERT_EQ(doc.set_attr(0, "Family/cities/city/memo/item/type", "folder"), 0);
      ASSERT_EQ(doc.set_text(0, "Family/cities/city/memo/item/path", "/"), 0);
      ASSERT_EQ(doc.set_text(0, "Family/cities/city/memo/item/title", "Chapter"), 0);
      ASSERT_EQ(doc.append(0, "Family/cities/city/memo/item"), 0);
      ASSERT_EQ(doc.set_attr_int(0, "Family/cities/city/memo/item/id", db().new_id()), 0);
      ASSERT_EQ(doc.set_attr(0, "Family/cities/city/memo/item/type", "link"), 0);
      ASSERT_EQ(doc.set_text(0, "Family/cities/city/memo/item/path", ("/" + std::to_string(folder)).c_str()), 0);
      const std::string& story = stories[static_cast<size_t>(t % 3)];
      ASSERT_EQ(doc.set_text(0, "Family/cities/city/memo/item/rname", story.c_str()), 0);
      ASSERT_EQ(mmfiles::add_ref(db(), w(story).c_str()), 0);
    }
    // Each story was made with one reference: its holder is an event document.
    for (const std::string& s : stories) attach(b_.event_path(event) + "/docs/doc", s);

    ASSERT_EQ(doc.append(0, "Family/queries/query"), 0);
    ASSERT_EQ(doc.set_text(0, "Family/queries/query/title", "Mine"), 0);
    ASSERT_EQ(doc.append(0, "Family/queries/query/item"), 0);
    ASSERT_EQ(doc.set_attr_int(0, "Family/queries/query/item/pid", persons[0]), 0);
    ASSERT_EQ(doc.append(0, "Family/todos/todo"), 0);
    ASSERT_EQ(doc.set_attr_int(0, "Family/todos/todo/id", db().new_id()), 0);
    ASSERT_EQ(doc.set_text(0, "Family/todos/todo/text", "Find the church book"), 0);
    static const char* const kAuthors[][2] = {{"Ann", "ann@example.org"}, {"Bob", ""}, {"Robert", "ann@example.org"}};
    for (int i = 0; i < 2; ++i) {
      const auto& a = kAuthors[pick(3)];
      ASSERT_EQ(doc.append(0, "Family/authors/author"), 0);
      ASSERT_EQ(doc.set_text(0, "Family/authors/author/name", a[0]), 0);
      if (*a[1]) {
        ASSERT_EQ(doc.set_text(0, "Family/authors/author/email", a[1]), 0);
      }
    }
    ASSERT_EQ(doc.set_int(0, "Family/next_inner_id", db().peek_id()), 0);
    ASSERT_EQ(doc.save(0, db().path.c_str(), xml::kWriteLeafGroups), 0);
  }

  std::mt19937 rng_;
  FamilyBuilder b_;
  std::string source_;
  int counter_ = 0;
};

class MergeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }
  void TearDown() override {
    fileutil::fault::set_hook(nullptr, nullptr);
    for (family::Database* d : {&live_, &other_, &first_, &second_}) family::reset_state(*d);
    family::reset_state(family::current());
  }

  // Writes a generated database and forgets it.
  std::string generate(const std::string& name, unsigned seed) {
    { Generator g(dir_, name, seed); }
    EXPECT_THAT(store_audit(family::current()), ::testing::IsEmpty()) << name << " as generated";
    family::reset_state(family::current());
    return dir_.n(name + ".qvn");
  }

  // Merges b into a (opened as a database) and checks the result against
  // both sources read afresh.
  void merge_and_check(const std::string& a, const std::string& b, const std::string& step) {
    SCOPED_TRACE(step);
    host_.messages.clear();
    const std::string other_store = b + "_mmfiles";
    const auto other_files = listing(other_store);
    const std::string other_bytes = testfs::read_file(b);
    ASSERT_EQ(family::open_database(live_, w(a).c_str()).code, 0);
    ASSERT_TRUE(host_.messages.empty()) << u8(host_.messages.front());
    LoadResult loaded;
    ASSERT_EQ(load_other_database(other_, w(b), &loaded).code, 0) << g_last_error;
    ASSERT_EQ(load_other_database(first_, w(a), &loaded).code, 0);
    ASSERT_EQ(load_other_database(second_, w(b), &loaded).code, 0);
    const int offset = live_.peek_id();
    const int their_next = noderead::int_of(second_.doc.find_node(0, "Family/next_inner_id"));

    MergeResult result;
    std::vector<int> progress;
    MergeOptions options;
    options.progress = [&](int p) { progress.push_back(p); };
    ASSERT_EQ(merge_database(live_, other_, options, &result).code, 0) << g_last_error << " " << u8(result.failed_path);
    EXPECT_EQ(result.offset, offset);
    EXPECT_GE(live_.peek_id(), offset + their_next);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);

    EXPECT_THAT(check_family_invariants(live_.doc), ::testing::IsEmpty());
    EXPECT_THAT(store_audit(live_), ::testing::IsEmpty());
    Compare mine{first_, live_, 0, {}};
    for (const auto& [section, record] :
         {std::pair{"Family/persons", "person"}, {"Family/couples", "couple"}, {"Family/events", "event"}}) {
      mine.section(section, record);
    }
    EXPECT_THAT(mine.problems, ::testing::IsEmpty()) << "the database's own records";
    Compare theirs{second_, live_, offset, {}};
    for (const auto& [section, record] :
         {std::pair{"Family/persons", "person"}, {"Family/couples", "couple"}, {"Family/events", "event"}}) {
      theirs.section(section, record);
    }
    theirs.appended("Family/queries", "query", result.queries);
    theirs.appended("Family/todos", "todo", result.todos);
    theirs.settlements();
    EXPECT_THAT(theirs.problems, ::testing::IsEmpty()) << "the other's records";
    // Every file of the other is in the store.
    noderead::each(second_.doc.find_node(0, "Family/mmfiles"), "file", [&](const XmlNode* f) {
      const XmlNode* rname = child(f, "rname");
      if (outside(rname)) return;
      const std::string content = stored_text(second_, std::string(view(rname)));
      bool found = false;
      noderead::each(live_.doc.find_node(0, "Family/mmfiles"), "file", [&](const XmlNode* g) {
        const XmlNode* r = child(g, "rname");
        if (!outside(r) && identity(live_, std::string(view(r))) == identity(second_, std::string(view(rname))))
          found = true;
      });
      EXPECT_TRUE(found || is_story(std::string(view(rname)))) << view(rname) << " " << content;
    });
    // The other database is as it was.
    EXPECT_EQ(testfs::read_file(b), other_bytes);
    if (a != b) {
      EXPECT_EQ(listing(other_store), other_files);
    }

    // Saved and opened again: nothing to mend, nothing missing.
    family::save_database(live_);
    ASSERT_EQ(family::wait_for_save(), 0);
    family::reset_state(live_);
    ASSERT_EQ(family::open_database(live_, w(a).c_str()).code, 0);
    EXPECT_TRUE(host_.messages.empty()) << u8(host_.messages.front());
    EXPECT_THAT(store_audit(live_), ::testing::IsEmpty()) << "opened again";
    for (family::Database* d : {&live_, &other_, &first_, &second_}) family::reset_state(*d);
  }

  testfs::TempFolder dir_;
  testfs::EnglishTexts texts_;
  model::FakeHost host_;
  family::Database live_, other_, first_, second_;
  int pictures_ = 0;
};

int seeds() {
  const char* n = std::getenv("QV_MERGE_SEEDS");
  return n && std::atoi(n) > 0 ? std::atoi(n) : 3;
}

TEST_F(MergeTest, GeneratedDatabasesInBothOrdersAndIntoThemselves) {
  for (int s = 0; s < seeds(); ++s) {
    const unsigned seed = 1000u + static_cast<unsigned>(s) * 7919u;
    SCOPED_TRACE("seed " + std::to_string(seed));
    for (int order = 0; order < 3; ++order) {
      const std::string tag = std::to_string(order) + "_" + std::to_string(s);
      const std::string a = generate("a" + tag, seed);
      const std::string b = generate("b" + tag, seed + 1);
      if (order == 0) merge_and_check(a, b, "b into a");
      if (order == 1) merge_and_check(b, a, "a into b");
      if (order == 2) merge_and_check(a, a, "a into itself");
    }
  }
}

// Bad input: each refused with its reason, nothing read into the object and
// nothing written anywhere; a packed file is read like a plain one.
TEST_F(MergeTest, BadInputIsRefusedWithItsReasonAndPackedFilesMerge) {
  const std::string a = generate("a", 11);
  const std::string b = generate("b", 12);
  const auto copy_of_b = [&](const std::string& name, bool with_store) {
    fs::copy_file(b, dir_.n(name));
    if (with_store) fs::copy(b + "_mmfiles", dir_.n(name + "_mmfiles"), fs::copy_options::recursive);
    return dir_.n(name);
  };
  const auto rewrite = [](const std::string& path, const std::string& from, const std::string& to) {
    std::string text = testfs::read_file(path);
    text.replace(text.find(from), from.size(), to);
    testfs::write_file(path, text);
  };
  const std::string damaged = copy_of_b("damaged.qvn", true);
  testfs::write_file(damaged, testfs::read_file(b).substr(0, 300));
  const std::string newer = copy_of_b("newer.qvn", true);
  rewrite(newer, "version=\"2.5.0\"", "version=\"9.0.0\"");
  const std::string older = copy_of_b("older.qvn", true);
  rewrite(older, "version=\"2.5.0\"", "version=\"2.4.0\"");
  const std::string fifo = dir_.n("pipe.qvn");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  const struct {
    std::string path;
    LoadStatus status;
    int text_id;
    std::string shown;
  } cases[] = {
      {dir_.n("none.qvn"), LoadStatus::missing, txt::kFileNotExist, dir_.n("none.qvn")},
      {dir_.n("sources_a"), LoadStatus::missing, txt::kFileNotExist, dir_.n("sources_a")},
      {fifo, LoadStatus::not_regular, txt::kFileNotRegular, fifo},
      {damaged, LoadStatus::damaged, txt::kFileInconsistent, damaged},
      {newer, LoadStatus::newer_version, txt::kFileFromHigherVersion, newer},
      {older, LoadStatus::older_version, txt::kMergeOlderVersion, older},
  };
  for (const auto& c : cases) {
    const bool regular = fs::is_regular_file(c.path);
    const std::string bytes = regular ? testfs::read_file(c.path) : std::string();
    const auto store = listing(c.path + "_mmfiles");
    const bool had_store = fs::exists(c.path + "_mmfiles");
    LoadResult result;
    const err::Result done = load_other_database(other_, w(c.path), &result);
    EXPECT_TRUE(done.failed()) << c.path;
    EXPECT_EQ(result.status, c.status) << c.path;
    EXPECT_EQ(u8(result.path), c.shown) << c.path;
    EXPECT_EQ(load_message(result), c.text_id) << c.path;
    EXPECT_EQ(done.message, importform::message_text(c.text_id, w(c.shown))) << c.path;
    EXPECT_FALSE(other_.is_open()) << c.path;
    if (regular) {
      EXPECT_EQ(testfs::read_file(c.path), bytes) << c.path;
    }
    EXPECT_EQ(listing(c.path + "_mmfiles"), store) << c.path;
    EXPECT_EQ(fs::exists(c.path + "_mmfiles"), had_store) << c.path;
  }
  EXPECT_TRUE(host_.messages.empty());

  // The compress and crypt containers, alone and together.
  for (const int mode : {xml::kPackCompress, xml::kPackCrypt, xml::kPackCompressCrypt}) {
    const std::string packed = copy_of_b("packed" + std::to_string(mode) + ".qvn", true);
    xml plain;
    XmlCursorHandle c = 0;
    ASSERT_EQ(plain.load(&c, w(b).c_str()), 0);
    ASSERT_EQ(plain.save_packed(0, w(packed).c_str(), mode), 0);
    ASSERT_NE(testfs::read_file(packed).substr(0, 5), "<?xml");
    merge_and_check(a, packed, "packed " + std::to_string(mode));
    // merge_and_check opened a again each time: a fresh first database.
    family::reset_state(family::current());
    fs::remove(a);
    fs::remove_all(a + "_mmfiles");
    ASSERT_EQ(generate("a", 11), a);
  }
}

// Files missing from the other's store, one by one or the whole folder, do
// not keep the rest out: everything else is merged, the missing ones are
// named, and their references keep a record of their own under a name that
// no file of the database's store has, so that they never name another file.
TEST_F(MergeTest, MissingStoredFilesAreLeftOutAndNamed) {
  const std::string a = generate("a", 31);
  const std::string b = generate("b", 32);
  const std::string gap = dir_.n("gap.qvn");
  fs::copy_file(b, gap);
  fs::copy(b + "_mmfiles", gap + "_mmfiles", fs::copy_options::recursive);
  // A picture whose name the database's store has too, and one it has not,
  // a folder in its place; without its store (below) the stories go too.
  std::set<std::string> lost;
  const auto mine = listing(a + "_mmfiles");
  std::string clash, other;
  for (const auto& [rel, content] : listing(gap + "_mmfiles")) {
    // Stories, and the store's own bookkeeping, are not pictures.
    if (rel.find(".story.html") != std::string::npos || rel.front() == '.') continue;
    if (clash.empty() && mine.count(rel) && mine.at(rel) != content) {
      clash = rel;
    } else if (other.empty() && !mine.count(rel)) {
      other = rel;
    }
  }
  ASSERT_FALSE(clash.empty() || other.empty());
  for (const std::string& rel : {clash, other}) {
    const std::string path = gap + "_mmfiles/" + rel;
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    fs::remove(path);
    lost.insert(path);
  }
  fs::create_directory(gap + "_mmfiles/" + other);
  const std::string bare = dir_.n("bare.qvn");
  fs::copy_file(b, bare);

  for (const std::string& path : {gap, bare}) {
    SCOPED_TRACE(path);
    ASSERT_EQ(family::open_database(live_, w(a).c_str()).code, 0);
    LoadResult loaded;
    ASSERT_EQ(load_other_database(other_, w(path), &loaded).code, 0) << g_last_error;
    ASSERT_EQ(load_other_database(second_, w(path), &loaded).code, 0);
    const int offset = live_.peek_id();
    MergeResult result;
    ASSERT_EQ(merge_database(live_, other_, {}, &result).code, 0) << g_last_error << " " << u8(result.failed_path);

    std::set<std::string> named;
    for (const std::u16string& m : result.missing) named.insert(u8(m));
    std::set<std::string> expected = lost;
    if (path == bare) {
      expected.clear();
      noderead::each(second_.doc.find_node(0, "Family/mmfiles"), "file", [&](const XmlNode* f) {
        if (!outside(child(f, "rname")) && noderead::int_of(child(f, "ref")) > 0)
          expected.insert(bare + "_mmfiles/" + slashed(std::string(view(child(f, "rname")))));
      });
    }
    EXPECT_EQ(named, expected);
    EXPECT_EQ(result.missing.size(), named.size());
    // Each missing file has a record without a file, and nothing else is
    // amiss (the links of missing stories are counted, but not found).
    const std::vector<std::string> problems = store_audit(live_);
    std::set<std::string> audit;
    for (const std::string& problem : problems) {
      if (path == gap || problem.find(", held ") == std::string::npos) audit.insert(problem);
    }
    std::set<std::string> without_file;
    noderead::each(live_.doc.find_node(0, "Family/mmfiles"), "file", [&](const XmlNode* f) {
      const std::string name(view(child(f, "rname")));
      if (!outside(child(f, "rname")) && !fs::exists(u8(live_.mmfiles_dir) + "/" + slashed(name)))
        without_file.insert(name + ": no file");
    });
    EXPECT_EQ(without_file.size(), expected.size());
    EXPECT_EQ(audit, without_file);
    // The other's records, their references following the names given.
    Compare theirs{second_, live_, offset, {}};
    for (const auto& [section, record] :
         {std::pair{"Family/persons", "person"}, {"Family/couples", "couple"}, {"Family/events", "event"}}) {
      theirs.section(section, record);
    }
    EXPECT_THAT(theirs.problems, ::testing::IsEmpty());
    EXPECT_EQ(stored_text(live_, slashed(clash)), mine.at(clash)) << "the database's own file";
    for (family::Database* d : {&live_, &other_, &second_}) family::reset_state(*d);
  }
}

// The cases of the merge's own rules on a small pair of databases.
TEST_F(MergeTest, SettlementsAuthorsAndFilesJoinTheDatabasesOwn) {
  const auto make = [&](const std::string& name, const std::function<void(FamilyBuilder&, family::Database&)>& fill) {
    FamilyBuilder b;
    family::Database& db = family::current();
    db.path = dir_.p(name + ".qvn");
    db.mmfiles_dir = db.path + u"_mmfiles";
    fs::create_directories(u8(db.mmfiles_dir));
    fill(b, db);
    EXPECT_EQ(db.doc.set_int(0, "Family/next_inner_id", db.peek_id()), 0);
    EXPECT_EQ(db.doc.save(0, db.path.c_str(), xml::kWriteLeafGroups), 0);
    family::reset_state(db);
    return dir_.n(name + ".qvn");
  };
  const auto picture = [&](FamilyBuilder& b, family::Database& db, int person, const std::string& name,
                           const std::string& content) {
    const std::string from = dir_.n("in/" + std::to_string(++pictures_) + "/" + name);
    testfs::write_file(from, content);
    char16_t out[mmfiles::kNameBuffer];
    ASSERT_EQ(mmfiles::import_file(db, w(from).c_str(), out, mmfiles::kNameBuffer), 0);
    const std::string list = b.person_path(person) + "/files/file";
    ASSERT_EQ(db.doc.append(0, list.c_str()), 0);
    ASSERT_EQ(db.doc.set_text(0, (list + "/rname").c_str(), u8(out).c_str()), 0);
  };
  const auto author = [](family::Database& db, const char* name, const char* email) {
    ASSERT_EQ(db.doc.append(0, "Family/authors/author"), 0);
    if (*name) {
      ASSERT_EQ(db.doc.set_text(0, "Family/authors/author/name", name), 0);
    }
    if (*email) {
      ASSERT_EQ(db.doc.set_text(0, "Family/authors/author/email", email), 0);
    }
  };
  const std::string a = make("mine", [&](FamilyBuilder& b, family::Database& db) {
    const int anna = b.person("Anna Kovacs", "female");
    picture(b, db, anna, "photo.jpg", "Anna's photo");
    picture(b, db, anna, "scan.png", "the same scan");
    b.city({.city = u"Pecs", .country = u"Hungary"});
    ASSERT_EQ(db.doc.set_text(0, "Family/cities/city/latitude", "46.07"), 0);
    ASSERT_EQ(db.doc.append(0, "Family/cities/city/memo/item"), 0);
    ASSERT_EQ(db.doc.set_attr_int(0, "Family/cities/city/memo/item/id", db.new_id()), 0);
    ASSERT_EQ(db.doc.set_text(0, "Family/cities/city/memo/item/path", "/"), 0);
    author(db, "Ann", "ann@example.org");
    author(db, "Bob", "");
  });
  int bela = 0, chapter = 0, page = 0;
  const std::string b = make("theirs", [&](FamilyBuilder& fb, family::Database& db) {
    bela = fb.person("Bela Nagy", "male");
    picture(fb, db, bela, "photo.jpg", "Bela's photo");
    picture(fb, db, bela, "scan.png", "the same scan");
    // Pecs under a second name too, no coordinates, a chapter with a page.
    fb.city({.city = u"Pecs", .country = u"Hungary"});
    ASSERT_EQ(db.doc.append(0, "Family/cities/city/names/name"), 0);
    ASSERT_EQ(db.doc.set_attr(0, "Family/cities/city/names/name/city", "F\xc3\xbcnfkirchen"), 0);
    ASSERT_EQ(db.doc.set_attr(0, "Family/cities/city/names/name/country", "Hungary"), 0);
    ASSERT_EQ(db.doc.set_text(0, "Family/cities/city/longitude", "18.23"), 0);
    chapter = db.new_id();
    page = db.new_id();
    ASSERT_EQ(db.doc.append(0, "Family/cities/city/memo/item"), 0);
    ASSERT_EQ(db.doc.set_attr_int(0, "Family/cities/city/memo/item/id", chapter), 0);
    ASSERT_EQ(db.doc.set_text(0, "Family/cities/city/memo/item/path", "/"), 0);
    ASSERT_EQ(db.doc.append(0, "Family/cities/city/memo/item"), 0);
    ASSERT_EQ(db.doc.set_attr_int(0, "Family/cities/city/memo/item/id", page), 0);
    ASSERT_EQ(db.doc.set_text(0, "Family/cities/city/memo/item/path", ("/" + std::to_string(chapter)).c_str()), 0);
    fb.city({.city = u"Eger", .country = u"Hungary"});  // a name and nothing more
    fb.city({.city = u"Gyor", .country = u"Hungary"});
    ASSERT_EQ(db.doc.set_text(0, "Family/cities/city/latitude", "47.68"), 0);
    author(db, "Robert", "ann@example.org");  // Ann's address: known
    author(db, "Bob", "");                    // known by name
    author(db, "Cecil", "cecil@example.org");
    author(db, "", "");  // nobody
  });

  ASSERT_EQ(family::open_database(live_, w(a).c_str()).code, 0);
  LoadResult loaded;
  ASSERT_EQ(load_other_database(other_, w(b), &loaded).code, 0);
  const int offset = live_.peek_id();
  MergeResult result;
  ASSERT_EQ(merge_database(live_, other_, {}, &result).code, 0) << g_last_error;
  EXPECT_EQ(result.files_stored, 1);  // Bela's photo, under a name of its own
  EXPECT_EQ(result.files_found, 1);   // the scan
  EXPECT_EQ(result.settlements_joined, 1);
  EXPECT_EQ(result.settlements_added, 1);
  EXPECT_EQ(result.authors, 1);
  EXPECT_THAT(store_audit(live_), ::testing::IsEmpty());

  xml& doc = live_.doc;
  const auto text = [&](const std::string& path) {
    const char* t = nullptr;
    KeepLastError keep;
    return doc.get_text_ptr(0, path.c_str(), &t) || !t ? std::string() : std::string(t);
  };
  const std::string theirs = "Family/persons/person[id=" + std::to_string(bela + offset) + "]";
  const std::string photo = text(theirs + "/files/file[0]/rname");
  EXPECT_NE(photo, "p\\ph\\pho\\photo.jpg");
  EXPECT_EQ(stored_text(live_, photo), "Bela's photo");
  EXPECT_EQ(text(theirs + "/files/file[1]/rname"), "s\\sc\\sca\\scan.png");
  EXPECT_EQ(text("Family/mmfiles/file[rname=s\\sc\\sca\\scan.png]/ref"), "2");

  // Pecs: both names, its own latitude, their longitude, both trees.
  EXPECT_EQ(noderead::count(doc.find_node(0, "Family/cities"), "city"), 2);
  EXPECT_EQ(text("Family/cities/city[0]/names/name[1]/city"), "F\xc3\xbcnfkirchen");
  EXPECT_EQ(text("Family/cities/city[0]/latitude"), "46.07");
  EXPECT_EQ(text("Family/cities/city[0]/longitude"), "18.23");
  EXPECT_EQ(text("Family/cities/city[0]/memo/item[1]/id"), std::to_string(chapter + offset));
  EXPECT_EQ(text("Family/cities/city[0]/memo/item[2]/id"), std::to_string(page + offset));
  EXPECT_EQ(text("Family/cities/city[0]/memo/item[2]/path"), "/" + std::to_string(chapter + offset));
  EXPECT_EQ(text("Family/cities/city[1]/names/name/city"), "Gyor");

  std::vector<std::string> authors;
  noderead::each(doc.find_node(0, "Family/authors"), "author",
                 [&](const XmlNode* n) { authors.emplace_back(view(child(n, "name"))); });
  EXPECT_EQ(authors, (std::vector<std::string>{"Ann", "Bob", "Cecil"}));
}

// A store file that cannot be taken in stops the merge: the files copied
// so far go again, and the caller discards the document.
TEST_F(MergeTest, AFileThatCannotBeStoredStopsTheMerge) {
  const std::string a = generate("a", 21);
  const std::string b = generate("b", 22);
  ASSERT_EQ(family::open_database(live_, w(a).c_str()).code, 0);
  const auto store = listing(a + "_mmfiles");
  LoadResult loaded;
  ASSERT_EQ(load_other_database(other_, w(b), &loaded).code, 0);
  static int writes;
  writes = 0;
  // The first file copies; the second finds the disk full.
  fileutil::fault::set_hook([](fileutil::fault::Call call,
                               void*) { return call == fileutil::fault::Call::write && ++writes > 1 ? ENOSPC : 0; },
                            nullptr);
  MergeResult result;
  const err::Result done = merge_database(live_, other_, {}, &result);
  fileutil::fault::set_hook(nullptr, nullptr);
  EXPECT_TRUE(done.failed());
  EXPECT_FALSE(result.failed_path.empty());
  EXPECT_EQ(done.message, importform::message_text(txt::kMergeFileFailed, result.failed_path));
  EXPECT_TRUE(result.new_files.empty());
  EXPECT_EQ(listing(a + "_mmfiles"), store);
}

// --- Faults and kills while a merge stores its files and is saved --------------

class MergeSaveFaults : public MergeTest {
 protected:
  enum Outcome { kSaved = 10, kNotSaved = 11, kMergeFailed = 12, kNotOpened = 13 };

  void SetUp() override {
    MergeTest::SetUp();
    a_ = generate("a", 41);
    b_ = generate("b", 42);
    fs::create_directories(dir_.n("pristine"));
    fs::copy_file(a_, dir_.n("pristine/a.qvn"));
    fs::copy(a_ + "_mmfiles", dir_.n("pristine/a.qvn_mmfiles"), fs::copy_options::recursive);
    mine_ = persons_in(a_);
    theirs_ = persons_in(b_);
  }
  int persons_in(const std::string& path) {
    LoadResult loaded;
    EXPECT_EQ(load_other_database(second_, w(path), &loaded).code, 0);
    const int n = noderead::count(second_.doc.find_node(0, "Family/persons"), "person");
    family::reset_state(second_);
    return n;
  }
  void restore() {
    for (const auto& e : fs::recursive_directory_iterator(a_ + "_mmfiles"))
      fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(a_ + "_mmfiles");
    fs::remove(a_);
    fs::copy_file(dir_.n("pristine/a.qvn"), a_);
    fs::copy(dir_.n("pristine/a.qvn_mmfiles"), a_ + "_mmfiles", fs::copy_options::recursive);
  }
  int open_both() {
    LoadResult loaded;
    if (family::open_database(live_, w(a_).c_str()).failed() || load_other_database(other_, w(b_), &loaded).failed())
      return kNotOpened;
    return 0;
  }
  // The merge of b into a and its save, as the dialog runs them.
  int merge_and_save() {
    MergeResult result;
    const int outcome = merge_database(live_, other_, {}, &result).failed() ? kMergeFailed
                        : save_merged(live_) == MergeSave::saved            ? kSaved
                                                                            : kNotSaved;
    family::reset_state(live_);
    family::reset_state(other_);
    return outcome;
  }
  // The next opening finds a as it was, or merged as reported, and in its
  // store exactly the files its records name.
  void expect_whole(int outcome) {
    ASSERT_EQ(family::open_database(live_, w(a_).c_str()).code, 0);
    const int persons = noderead::count(live_.doc.find_node(0, "Family/persons"), "person");
    if (outcome == kSaved) {
      EXPECT_EQ(persons, mine_ + theirs_);
    } else if (outcome == kNotSaved || outcome == kMergeFailed) {
      EXPECT_EQ(persons, mine_);
    } else {
      EXPECT_TRUE(persons == mine_ || persons == mine_ + theirs_) << persons;
    }
    std::set<std::string> recorded, stored;
    noderead::each(live_.doc.find_node(0, "Family/mmfiles"), "file", [&](const XmlNode* f) {
      if (!outside(child(f, "rname"))) recorded.insert(slashed(std::string(view(child(f, "rname")))));
    });
    // A temporary file of this process that a failing device kept it from
    // removing is left to the next process (the kill test sees those go).
    // The list of the store's own changes is no stored file either.
    const std::string mine = "." + std::to_string(getpid()) + "_";
    for (const auto& [rel, content] : listing(a_ + "_mmfiles")) {
      const std::string name = fs::path(rel).filename().string();
      if (rel == ".store-changes") continue;
      if (name[0] != '.' || rel.find(mine) == std::string::npos) stored.insert(rel);
    }
    EXPECT_EQ(stored, recorded);
    EXPECT_THAT(store_audit(live_), ::testing::IsEmpty());
    family::reset_state(live_);
  }
  std::string a_, b_;
  int mine_ = 0, theirs_ = 0;
};

// Every file call of the merge and its save fails, once or for good: what
// is reported is what the disk holds, and no file is left that no record
// names.
TEST_F(MergeSaveFaults, EveryFailedCallIsReportedAsTheDiskHasIt) {
  int calls = 0;
  {
    restore();
    ASSERT_EQ(open_both(), 0);
    DeviceFaults count;
    ASSERT_EQ(merge_and_save(), kSaved);
    calls = count.calls();
  }
  ASSERT_GE(calls, 10);
  for (const bool sticky : {true, false}) {
    for (int at = 1; at <= calls; ++at) {
      SCOPED_TRACE((sticky ? "for good from call " : "once at call ") + std::to_string(at));
      restore();
      ASSERT_EQ(open_both(), 0);
      int outcome = 0;
      {
        DeviceFaults faults;
        faults.fail_from(at, at % 2 ? EIO : ENOSPC, sticky);
        outcome = merge_and_save();
      }
      expect_whole(outcome);
      if (HasFailure()) return;
    }
  }
}

// The program killed before each file call of the merge and its save, and
// after the last; and the save's writer killed alone before each of its
// calls, the program reporting: the next opening finds the database as it
// was or merged (as reported), with nothing left in its store.
TEST_F(MergeSaveFaults, KilledAtEveryCallLeavesTheDatabaseWhole) {
  const auto work = [&] { return open_both() ? kNotOpened : merge_and_save(); };
  restore();
  const KilledAtCall whole = run_killed_at_call(0, work);
  ASSERT_FALSE(whole.killed);
  ASSERT_EQ(whole.code, kSaved);
  restore();
  const KilledAtCall writer = run_killed_at_call(0, work, true);
  ASSERT_GE(writer.calls, 3);
  for (const bool only_writer : {false, true}) {
    for (int at = 1; at <= (only_writer ? writer.calls : whole.calls + 1); ++at) {
      SCOPED_TRACE((only_writer ? "the writer killed before call " : "killed before call ") + std::to_string(at));
      restore();
      const KilledAtCall run = run_killed_at_call(at, work, only_writer);
      EXPECT_NE(run.code, kNotOpened);
      expect_whole(run.killed ? 0 : run.code);
      if (HasFailure()) return;
    }
  }
}

}  // namespace
