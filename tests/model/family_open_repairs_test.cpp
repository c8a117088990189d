// The repairs of an opening over a database of thousands of persons, many of
// them damaged: relation entries that name nobody go, every partner lists
// his couples again, and the id counter passes every id, wherever it is kept.
#include <gtest/gtest.h>

#include <string>

#include "bench/synthetic_family.h"
#include "model/family.h"
#include "tests/model/family_builder.h"
#include "tests/model/temp_folder.h"

namespace {

class OpeningRepairs : public testfs::DatabaseFileTest {};

void must(int result) { ASSERT_EQ(result, 0); }

TEST_F(OpeningRepairs, ManyDamagedPersonsComeOutSound) {
  xml doc;
  bench::SyntheticCounts counts;
  ASSERT_EQ(bench::build_synthetic_family(doc, {.persons = 3000, .seed = 5}, &counts), 0);
  int persons = 0, couples = 0;
  ASSERT_EQ(doc.count(0, "Family/persons/person", &persons), 0);
  ASSERT_EQ(doc.count(0, "Family/couples/couple", &couples), 0);
  // Entries that name nobody in every third person, among sound ones.
  for (int i = 0; i < persons; i += 3) {
    const std::string person = xml::format_path("Family/persons/person[%d]", i);
    for (const char* list : {"children/child", "fathers/father", "couples/couple"}) {
      const std::string container = person + "/" + std::string(list).substr(0, std::string(list).find('/'));
      for (const char* text : {"0", "", "none"}) {
        if (!doc.exists(0, container.c_str())) must(doc.append(0, container.c_str()));
        must(doc.append(0, (person + "/" + list).c_str()));
        must(doc.set_text(0, (person + "/" + list).c_str(), text));
      }
    }
  }
  // Partners that no longer list their couple: the entry gone, or the whole
  // list of the second partner.
  int unlisted = 0;
  for (int i = 0; i < couples; i += 4) {
    int p1 = 0, p2 = 0, id = 0;
    const std::string couple = xml::format_path("Family/couples/couple[%d]", i);
    must(doc.get_attr_int(0, (couple + "/id").c_str(), &id));
    must(doc.get_int(0, (couple + "/p1").c_str(), &p1));
    must(doc.get_int(0, (couple + "/p2").c_str(), &p2));
    const std::string first = xml::format_path("Family/persons/person[id=%d]/couples/couple", p1);
    const std::string second = xml::format_path("Family/persons/person[id=%d]/couples", p2);
    for (XmlCursorHandle c = 0; doc.select(c, first.c_str()) == 0;) {
      int listed = 0;
      bool removed = false;
      do {
        if (doc.get_int(c, first.c_str(), &listed) == 0 && listed == id) {
          must(doc.remove(c, first.c_str()));
          removed = true;
          break;
        }
      } while (doc.next(c, first.c_str()) == 0);
      if (!removed) break;
    }
    if (p2 && doc.exists(0, second.c_str())) must(doc.remove(0, second.c_str()));
    ++unlisted;
  }
  ASSERT_GT(unlisted, 100);
  must(doc.set_text(0, "Family/next_inner_id", "0"));
  ASSERT_GT(check_family_invariants(doc).size(), 1000u);
  std::string text;
  ASSERT_EQ(doc.save_to_string(0, nullptr, &text, xml::kWriteLeafGroups), 0);
  testfs::write_file(db_, text);

  ASSERT_EQ(open(), 0);
  for (const std::string& problem : check_family_invariants(g_family_doc)) ADD_FAILURE() << problem;
  EXPECT_EQ(family::peek_id(), counts.next_inner_id);
  EXPECT_TRUE(g_family_doc.exists(0, "Family/persons/person[2]/accessories"));
}

}  // namespace
