// Records by id read on several threads give the table one thread gives,
// and the records' places by id find the same: the first of records sharing
// an id wins, keys that are no decimal id are left out, dense, far-apart and
// not positive ids alike.
#include "model/id_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/node_read.h"
#include "store/slices.h"
#include "store/xml.h"

namespace {

// Enough records for several slices of the threaded read.
constexpr int kRecords = 200000;

// Events whose ids are made by id_of(i); every 1000th shares the id of the
// one before it, every 777th has a key that is no id.
void make_events(xml& doc, int (*id_of)(int)) {
  std::string text = "<Family><events>";
  for (int i = 0; i < kRecords; ++i) {
    std::string key = std::to_string(id_of(i % 1000 == 999 ? i - 1 : i));
    if (i % 777 == 5) key = "0" + key;
    text += "<event id=\"" + key + "\"/>";
  }
  text += "</events></Family>";
  ASSERT_EQ(doc.parse(nullptr, text.c_str()), 0);
}

TEST(IdTableRecords, SameTableOnOneThreadAsOnMany) {
  struct Case {
    const char* name;
    int (*id_of)(int);
  };
  const Case cases[] = {
      {"dense", [](int i) { return i + 1; }},
      {"far apart", [](int i) { return i * 10000 - 7; }},  // up to two thousand million
      {"some not positive", [](int i) { return i - 5; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    xml doc;
    make_events(doc, c.id_of);
    const std::vector<const XmlNode*> records = noderead::records(doc, doc.find_node(0, "Family/events"), "event");
    ASSERT_EQ(records.size(), static_cast<size_t>(kRecords));
    ASSERT_GT(slices::count_for(records.size(), 65536, 4), 1u);
    model::IdTable<const XmlNode*> one, many;
    model::add_records(&one, records, [](const XmlNode* e) { return e; });
    model::add_records(
        &many, records, [](const XmlNode* e) { return e; }, 4);
    // The records' places by id find the same, on one thread and on many.
    model::RecordsById places_one, places_many;
    places_one.fill(records);
    places_many.fill(records, 4);
    int found = 0;
    for (int i = -10; i < kRecords + 10; ++i) {
      const int id = c.id_of(i);
      const XmlNode* const* a = one.find(id);
      for (const auto* other : {many.find(id), places_one.find(id), places_many.find(id)}) {
        ASSERT_EQ(a == nullptr, other == nullptr) << id;
        if (a) {
          ASSERT_EQ(*a, *other) << id;
        }
      }
      if (a) ++found;
    }
    // The shared ids found their first record; the keys that are no id none.
    EXPECT_EQ(*one.find(c.id_of(998)), records[998]);
    EXPECT_EQ(one.find(c.id_of(5)), nullptr);
    EXPECT_GT(found, kRecords * 9 / 10);
  }
}

}  // namespace
