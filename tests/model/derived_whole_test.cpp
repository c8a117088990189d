// The passes over a whole database (at opening, after a change of the
// display settings) give exactly what the per-record paths give: every
// person through compute_accessories with cursors of its own, every event's
// display attributes through key lookups. Over generated documents and
// damaged ones; large enough that the passes run on several threads and in
// more than one batch.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bench/synthetic_family.h"
#include "model/accessories.h"
#include "model/date_value.h"
#include "model/options.h"
#include "model/place_value.h"
#include "store/last_error.h"
#include "store/memutil.h"
#include "store/strutil.h"
#include "tests/support/sanitized.h"

namespace {

std::string text_of(xml& doc) {
  std::string text;
  EXPECT_EQ(doc.save_to_string(0, nullptr, &text, xml::kWriteCompact), 0);
  return text;
}

// Where two texts part, with some of both around it: a whole document in a
// failure message says nothing.
std::string first_difference(const std::string& a, const std::string& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  if (i == a.size() && i == b.size()) return "";
  const size_t from = i > 200 ? i - 200 : 0;
  return "at " + std::to_string(i) + ":\n  " + a.substr(from, 400) + "\n  " + b.substr(from, 400);
}

// The main name of a person found by key, and whether there is one.
std::string main_name(xml& doc, int id, bool* found) {
  KeepLastError keep;
  const std::string path = xml::format_path("Family/persons/person[id=%d]", id);
  *found = id != 0 && doc.exists(0, path.c_str());
  const char* text = nullptr;
  if (!*found || doc.get_text_ptr(0, (path + "/names/name").c_str(), &text) || !text) return "";
  return text;
}

int read_attr(xml& doc, XmlCursorHandle c, const char* path) {
  KeepLastError keep;
  int v = 0;
  return doc.get_attr_int(c, path, &v) ? 0 : v;
}

int read_number(xml& doc, const std::string& path) {
  KeepLastError keep;
  int v = 0;
  return doc.get_int(0, path.c_str(), &v) ? 0 : v;
}

// The display attributes of every event, one lookup per record.
int display_per_event(xml& doc) {
  KeepLastError keep;
  if (!doc.exists(0, "Family/events")) return 0;
  ScopedCursor events(doc);
  if (events.open(0, "Family/events")) return 1;
  const XmlCursorHandle e = events.handle();
  if (doc.select(e, "events/event")) return 0;
  do {
    const int cid = read_attr(doc, e, "events/event/cid");
    const int pid = read_attr(doc, e, "events/event/pid");
    const std::string couple = xml::format_path("Family/couples/couple[id=%d]", cid);
    bool found = false;
    if (cid && doc.exists(0, couple.c_str())) {
      const int p1 = read_number(doc, couple + "/p1");
      const int p2 = read_number(doc, couple + "/p2");
      const std::u16string n1 = strutil::utf8_to_wide(main_name(doc, p1, &found));
      const std::u16string n2 = strutil::utf8_to_wide(main_name(doc, p2, &found));
      const std::string arg = strutil::wide_to_utf8(event::join_names(n1.c_str(), n2.c_str()));
      if ((p1 && doc.set_attr_int(e, "events/event/p1", p1)) || (p2 && doc.set_attr_int(e, "events/event/p2", p2)) ||
          doc.set_attr(e, "events/event/arg", arg.c_str())) {
        keep.dismiss();
        return 1;
      }
    } else if (const std::string name = main_name(doc, pid, &found); pid && found) {
      if (doc.set_attr(e, "events/event/arg", name.c_str())) {
        keep.dismiss();
        return 1;
      }
    }
  } while (doc.next(e, "events/event") == 0);
  return 0;
}

// Every person through compute_accessories, then every event.
int per_record(xml& doc) {
  if (doc.exists(0, "Family/persons")) {
    ScopedCursor all(doc);
    if (all.open(0, "Family/persons")) return 1;
    if (doc.select(all.handle(), "persons/person") == 0) {
      do {
        ScopedCursor person(doc);
        if (person.open(all.handle(), "persons/person")) return 1;
        PersonCursors cursors;
        cursors.person = person.handle();
        cursors.family = &doc;
        if (person::compute_accessories(cursors, doc)) return 1;
      } while (doc.next(all.handle(), "persons/person") == 0);
    }
  }
  return display_per_event(doc);
}

// Damage by path, the same on both documents.
std::string person_at(int n) { return xml::format_path("Family/persons/person[%d]", n); }
std::string event_at(int n) { return xml::format_path("Family/events/event[%d]", n); }
std::string couple_at(int n) { return xml::format_path("Family/couples/couple[%d]", n); }

std::string read_text(xml& doc, const std::string& path) {
  char buffer[64] = "";
  KeepLastError keep;
  static_cast<void>(doc.get_attr(0, path.c_str(), buffer, sizeof buffer));
  return buffer;
}

void must(int result) { ASSERT_EQ(result, 0); }

void add_person(xml& doc, const char* id, const char* name) {
  must(doc.append(0, "Family/persons/person"));
  must(doc.set_attr(0, "Family/persons/person/id", id));
  must(doc.set_text(0, "Family/persons/person/names/name", name));
}

void add_entry(xml& doc, const std::string& person, const char* list, const char* entry, const char* text) {
  const std::string container = person + "/" + list;
  if (!doc.exists(0, container.c_str())) must(doc.append(0, container.c_str()));
  must(doc.append(0, (container + "/" + entry).c_str()));
  must(doc.set_text(0, (container + "/" + entry).c_str(), text));
}

// Records the derived data must survive: keys that are not the decimal
// form of a number, shared, negative, far apart or written as elements;
// missing names, relatives, couples and events; persons with text or with
// stale derived data; places that are attributes; events that have display
// attributes already.
void damage(xml& doc) {
  must(doc.set_attr(0, (person_at(3) + "/id").c_str(), ("0" + read_text(doc, person_at(3) + "/id")).c_str()));
  must(doc.set_attr(0, (person_at(5) + "/id").c_str(), read_text(doc, person_at(6) + "/id").c_str()));
  must(doc.remove(0, (person_at(7) + "/names").c_str()));
  const std::string id8 = read_text(doc, person_at(8) + "/id");
  must(doc.remove(0, (person_at(8) + "/id").c_str()));
  must(doc.set_text(0, (person_at(8) + "/id").c_str(), id8.c_str()));
  must(doc.set_text(0, person_at(9).c_str(), "stray text"));
  must(doc.set_text(0, (person_at(10) + "/accessories/father_name").c_str(), "stale"));
  must(doc.set_text(0, (person_at(10) + "/accessories/other").c_str(), "kept"));
  for (const char* text : {"abc", "-4", " 17", "0", "2000000000", "99999999"}) {
    add_entry(doc, person_at(11), "children", "child", text);
    add_entry(doc, person_at(11), "couples", "couple", text);
    add_entry(doc, person_at(11), "residences", "residence", text);
    add_entry(doc, person_at(11), "occupations", "occupation", text);
  }
  add_person(doc, "-4", "Minus Four");
  add_person(doc, "2000000000", "Far Away");
  add_person(doc, " 12", "Blank Twelve");
  add_entry(doc, person_at(12), "fathers", "father", "2000000000");
  add_entry(doc, person_at(13), "mothers", "mother", "-4");
  must(doc.set_text(0, (person_at(14) + "/born").c_str(), "999999999"));
  const std::string event2 = read_text(doc, event_at(2) + "/id");
  must(doc.remove(0, (event_at(2) + "/place").c_str()));
  must(doc.set_attr(0, (event_at(2) + "/place").c_str(), "Nowhere"));
  must(doc.set_text(0, (person_at(15) + "/born").c_str(), event2.c_str()));
  must(doc.set_text(0, (person_at(15) + "/dead").c_str(), read_text(doc, event_at(5) + "/id").c_str()));
  must(doc.set_attr(0, (event_at(4) + "/id").c_str(), read_text(doc, event_at(5) + "/id").c_str()));
  must(doc.set_attr(0, (event_at(6) + "/arg").c_str(), "stale"));
  must(doc.set_attr(0, (event_at(7) + "/cid").c_str(), "-4"));
  must(doc.set_attr(0, (event_at(8) + "/cid").c_str(), read_text(doc, couple_at(3) + "/id").c_str()));
  must(doc.set_text(0, (couple_at(1) + "/p1").c_str(), "99999999"));
  must(doc.set_text(0, (couple_at(2) + "/p2").c_str(), "0"));
}

// A write the engine refuses: both ways stop there, with the same result.
void refused_display_attribute(xml& doc) {
  must(doc.set_attr(0, (event_at(9) + "/cid").c_str(), read_text(doc, couple_at(3) + "/id").c_str()));
  must(doc.set_text(0, (event_at(9) + "/p1").c_str(), "5"));
}
void refused_accessories(xml& doc) { must(doc.set_attr(0, (person_at(16) + "/accessories").c_str(), "x")); }

// The event element of the n-th person's birth or death, or "" without one.
std::string life_event_at(xml& doc, int n, const char* which) {
  const int id = read_number(doc, person_at(n) + "/" + which);
  return id ? xml::format_path("Family/events/event[id=%d]", id) : "";
}

// The n-th person from `from` on that has a birth or death event (the
// generated persons do not all have them).
int with_event(xml& doc, int from, const char* which) {
  int n = from;
  while (life_event_at(doc, n, which).empty()) ++n;
  return n;
}

// Dates the birth and death copies carry in every form: no birth event, a
// birth or death without date, dates with notes, a note without date.
void awkward_dates(xml& doc) {
  must(doc.remove(0, (person_at(30) + "/born").c_str()));
  must(doc.remove(0, (life_event_at(doc, with_event(doc, 31, "born"), "born") + "/date").c_str()));
  const std::string noted = life_event_at(doc, with_event(doc, 32, "born"), "born") + "/date";
  must(doc.set_attr(0, (noted + "/note").c_str(), "parish book"));
  const std::string note_only = life_event_at(doc, with_event(doc, 33, "born"), "born") + "/date";
  must(doc.set_text(0, note_only.c_str(), ""));
  must(doc.set_attr(0, (note_only + "/note").c_str(), "lost"));
  const int dead = with_event(doc, 34, "dead");
  must(doc.remove(0, (life_event_at(doc, dead, "dead") + "/date").c_str()));
  must(doc.set_attr(0, (life_event_at(doc, with_event(doc, dead + 1, "dead"), "dead") + "/date/note").c_str(),
                    "after the war"));
}

// What the derived data may meet after the opening, one person each:
// accessories removed, or holding text, a date line that is an attribute or
// holds an element (where the engine may refuse a write).
void no_accessories(xml& doc) { must(doc.remove(0, (person_at(20) + "/accessories").c_str())); }
void text_in_accessories(xml& doc) { must(doc.set_text(0, (person_at(21) + "/accessories").c_str(), "stray text")); }
void date_line_attribute(xml& doc) {
  const std::string line = person_at(22) + "/accessories/born_date";
  KeepLastError keep;  // not there with small boxes
  static_cast<void>(doc.remove(0, line.c_str()));
  must(doc.set_attr(0, line.c_str(), "1900"));
}
void date_line_element(xml& doc) {
  const std::string line = person_at(with_event(doc, 23, "dead")) + "/accessories/dead_date";
  KeepLastError keep;
  static_cast<void>(doc.remove(0, line.c_str()));
  must(doc.set_text(0, (line + "/year").c_str(), "1950"));
}

class WholeDatabaseDerived : public testing::Test {
 protected:
  void SetUp() override {
    saved_chart_ = g_chart_options.value();
    xml doc;
    // Several batches of persons and events, each cut into two slices for
    // the threads (256 records a slice at least): later batches share the
    // texts the earlier ones made. The slower sanitizer builds take two
    // batches of persons, the others nine.
    constexpr int kPersons = testsize::kSanitized ? 600 : 6000;
    ASSERT_EQ(bench::build_synthetic_family(doc, {.persons = kPersons, .seed = 11}), 0);
    text_ = text_of(doc);
    person::derived_batch_records() = testsize::kSanitized ? 512 : 700;
  }
  void TearDown() override {
    person::derived_batch_records() = saved_batch_;
    g_chart_options.set(saved_chart_, 0xFFFFFFFF);
    g_place_options = saved_place_;
    g_date_format_options = saved_date_;
  }

  // The generated document, damaged, with the indexes the opening keeps.
  void load(xml& doc, const std::function<void(xml&)>& harm) {
    ASSERT_EQ(doc.parse(nullptr, text_.c_str()), 0);
    if (harm) harm(doc);
    for (const char* records : {"Family/persons/person", "Family/couples/couple", "Family/events/event"}) {
      ASSERT_EQ(doc.keep_index(0, records, "id"), 0);
    }
  }

  std::string text_;
  uint32_t saved_chart_ = 0;
  size_t saved_batch_ = person::derived_batch_records();
  uint32_t saved_place_ = g_place_options.value;
  uint32_t saved_date_ = g_date_format_options.value;
};

TEST_F(WholeDatabaseDerived, SameAsPerRecordOverGeneratedAndDamagedDocuments) {
  struct Case {
    const char* name;
    std::function<void(xml&)> harm;
    int result;
  };
  const Case cases[] = {
      {"generated", nullptr, 0},
      {"damaged", damage, 0},
      {"display attribute refused", refused_display_attribute, 1},
      {"accessories refused", refused_accessories, 1},
  };
  for (const bool large : {false, true}) {
    g_chart_options.set(large ? 0x04 : 0, ChartOptions::kBoxSizeMask);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (large ? ", large boxes" : ""));
      xml whole, single;
      load(whole, c.harm);
      load(single, c.harm);
      // At opening: no derived data yet.
      EXPECT_EQ(person::recompute_all_derived(whole), c.result);
      EXPECT_EQ(per_record(single), c.result);
      std::string a = text_of(whole), b = text_of(single);
      EXPECT_EQ(first_difference(a, b), "");
      if (c.result) continue;
      EXPECT_NE(a.find("<accessories>"), std::string::npos);
      // Again with the settings as they were: every record has derived
      // data, all of it as it would be made.
      EXPECT_EQ(person::recompute_all_accessories(whole), 0);
      EXPECT_EQ(event::compute_display_attributes(whole), 0);
      EXPECT_EQ(per_record(single), 0);
      a = text_of(whole);
      b = text_of(single);
      EXPECT_EQ(first_difference(a, b), "");
    }
  }
}

// A change of the display settings: the pass over the whole database writes
// what the settings change, and only that, as every person through paths
// would; the pass over the display texts alone makes the same document
// (persons without accessories among them: they get them whole).
TEST_F(WholeDatabaseDerived, SettingsChangeSameAsPerRecord) {
  struct Case {
    const char* name;
    std::function<void(bool large)> change;
    bool changes_small, changes_large;  // the derived texts, from each box size
  };
  const Case cases[] = {
      {"nothing changed", [](bool) {}, false, false},
      {"box size switched",
       [](bool large) {
         g_chart_options.set(large ? ChartOptions::kSmall : ChartOptions::kLarge, ChartOptions::kBoxSizeMask);
       },
       true, true},
      {"places without regions", [](bool) { g_place_options.set(0, place::kEventRegion); }, true, true},
      // Dates are kept as display texts with large boxes only.
      {"dates in GEDCOM words", [](bool) { g_date_format_options = 2; }, false, true},
  };
  for (const bool damaged : {false, true}) {
    for (const bool large : {false, true}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (large ? ", from large boxes" : "") + (damaged ? ", damaged" : ""));
        g_chart_options.set(large ? ChartOptions::kLarge : ChartOptions::kSmall, ChartOptions::kBoxSizeMask);
        g_place_options = place::kDefaultOptions;
        g_date_format_options = 1;
        xml whole, single, texts;
        load(whole, damaged ? damage : nullptr);
        load(single, damaged ? damage : nullptr);
        load(texts, damaged ? damage : nullptr);
        ASSERT_EQ(person::recompute_all_derived(whole), 0);
        ASSERT_EQ(per_record(single), 0);
        ASSERT_EQ(person::recompute_all_derived(texts), 0);
        if (damaged) {
          for (xml* d : {&whole, &single, &texts}) must(d->remove(0, (person_at(20) + "/accessories").c_str()));
        }
        const std::string before = text_of(whole);
        const uint64_t edits = whole.edits(), texts_edits = texts.edits();
        c.change(large);
        EXPECT_EQ(person::recompute_all_derived(whole), 0);
        EXPECT_EQ(per_record(single), 0);
        EXPECT_EQ(person::recompute_display_texts(texts), 0);
        const std::string a = text_of(whole);
        EXPECT_EQ(first_difference(a, text_of(single)), "");
        EXPECT_EQ(first_difference(a, text_of(texts)), "");
        // Nothing written when nothing changes (a damaged person's foreign
        // nodes are written through paths each time).
        if (large ? c.changes_large : c.changes_small) {
          EXPECT_NE(a, before);
        } else if (!damaged) {
          EXPECT_EQ(whole.edits(), edits);
          EXPECT_EQ(texts.edits(), texts_edits);
        }
      }
    }
  }
}

// A switch of the box size alone: the pass over the date lines, which reads
// the dates from the birth and death copies, makes the document the pass
// over the display texts makes, to the large boxes and back, from either;
// where that pass stops at a refused write, it stops there too, with the
// same result.
TEST_F(WholeDatabaseDerived, BoxSizeAloneSameAsDisplayTexts) {
  struct Case {
    const char* name;
    void (*harm)(xml&);   // before the derived data
    void (*after)(xml&);  // to them
    bool may_fail;        // the engine may refuse a write there
  };
  const Case cases[] = {
      {"generated", nullptr, nullptr, false},
      {"damaged, a person without accessories", damage, no_accessories, false},
      {"text in the accessories", nullptr, text_in_accessories, true},
      {"a date line that is an attribute", nullptr, date_line_attribute, true},
      {"a date line that holds an element", nullptr, date_line_element, true},
  };
  for (const Case& c : cases) {
    for (const bool large : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (large ? ", from large boxes" : ", from small boxes"));
      g_chart_options.set(large ? ChartOptions::kLarge : ChartOptions::kSmall, ChartOptions::kBoxSizeMask);
      g_place_options = place::kDefaultOptions;
      g_date_format_options = 2;  // the notes shown too
      const auto harm = [&c](xml& d) {
        awkward_dates(d);
        if (c.harm) c.harm(d);
      };
      xml texts, dates;
      load(texts, harm);
      load(dates, harm);
      ASSERT_EQ(person::recompute_all_derived(texts), 0);
      ASSERT_EQ(person::recompute_all_derived(dates), 0);
      if (c.after) {
        c.after(texts);
        c.after(dates);
      }
      std::string before = text_of(texts);
      ASSERT_EQ(before, text_of(dates));
      int failures = 0;
      for (const bool to_large : {!large, large}) {
        SCOPED_TRACE(to_large ? "to large boxes" : "to small boxes");
        g_chart_options.set(to_large ? ChartOptions::kLarge : ChartOptions::kSmall, ChartOptions::kBoxSizeMask);
        const int result = person::recompute_display_texts(texts);
        EXPECT_EQ(person::recompute_box_dates(dates), result);
        failures += result;
        const std::string a = text_of(texts);
        EXPECT_NE(a, before);
        EXPECT_EQ(first_difference(a, text_of(dates)), "");
        before = a;
      }
      if (c.may_fail) continue;
      EXPECT_EQ(failures, 0);
      const std::string a = text_of(dates);
      EXPECT_EQ(a.find("<born_date/>") != std::string::npos, large);
      EXPECT_NE(a.find("parish book"), std::string::npos);
      // Nothing written when the date lines are as the box size wants
      // (a person made whole is written again each time).
      const uint64_t edits = dates.edits();
      EXPECT_EQ(person::recompute_box_dates(dates), 0);
      if (!c.after) {
        EXPECT_EQ(dates.edits(), edits);
      }
      EXPECT_EQ(first_difference(text_of(dates), a), "");
    }
  }
}

// The date lines made after the opening go to regions of their own (on
// small pages), which the document gives back with the rest when cleared.
TEST_F(WholeDatabaseDerived, BoxDatesRegionsGoWithTheDocument) {
  g_chart_options.set(ChartOptions::kSmall, ChartOptions::kBoxSizeMask);
  const size_t regions = memutil::shared_regions();
  xml doc;
  load(doc, nullptr);
  ASSERT_EQ(person::recompute_all_derived(doc), 0);
  const size_t derived = memutil::shared_regions();
  g_chart_options.set(ChartOptions::kLarge, ChartOptions::kBoxSizeMask);
  ASSERT_EQ(person::recompute_box_dates(doc), 0);
  EXPECT_GT(memutil::shared_regions(), derived);
  doc.clear();
  EXPECT_EQ(memutil::shared_regions(), regions);
}

}  // namespace
