/*
 * Checks how clipboard contents become the rows of the clipboard viewer. Payloads are built with
 * the program's own encoders or from raw bytes, gathered by Held into one contents value, and
 * passed with a family document to viewer_items. The document matters because a person payload
 * carries an id whose name and sex are looked up there. Contents that yield nothing must still
 * give one row with a notice.
 */
#include "shell/clipboard_rows.h"

#include <gtest/gtest.h>

#include "editing/person_ops.h"
#include "model/family.h"
#include "tests/model/family_builder.h"
#include "tests/shell/shell_fixture.h"

namespace {

using clippay::Bytes;
using clippay::ViewerItem;

// Goes through the encoder of the person editing code, so the test also holds that encoder and the
// viewer to the same format.
Bytes person_bytes(int id) {
  const auto p = personops::encode_person_payload(id);
  return Bytes(p.begin(), p.end());
}

// Takes ints so that payloads can be written without casts; each value is cut to eight bits.
Bytes bytes(std::initializer_list<int> list) {
  Bytes out;
  for (int b : list) out.push_back(static_cast<uint8_t>(b));
  return out;
}

// Contents with the formats given (the rest empty).
clippay::ClipboardContents Held(std::optional<Bytes> person, std::optional<Bytes> story_tree = std::nullopt,
                                std::optional<Bytes> event = std::nullopt, std::vector<std::u16string> files = {}) {
  clippay::ClipboardContents c;
  c.person = std::move(person);
  c.story_tree = std::move(story_tree);
  c.event = std::move(event);
  c.files = std::move(files);
  return c;
}

class ClipboardViewerRows : public ::testing::Test {
 protected:
  // Declared before family_, so it is set up first and torn down last.
  ShellScratch scratch_;
  FamilyBuilder family_;
};

TEST_F(ClipboardViewerRows, WhatEachFormatShows) {
  const int anna = family_.person("Anna Kovacs", "female");
  const int bela = family_.person("Bela Kovacs", "male");
  const int who = family_.person("Nobody Known", "");
  const std::u16string nothing = u"No appropriate format is available on the clipboard.";
  // The expected single row when no format can be shown, whether absent, damaged or naming a
  // person the document lacks, such as id 9999.
  const ViewerItem none{nothing, clippay::kNoImage};
  xml& doc = family_.doc();

  // Rows are compared in order as well as in content: of three files the last one comes first, and
  // an event stands above a story tree.
  struct Case {
    const char* name;
    clippay::ClipboardContents contents;
    std::vector<ViewerItem> rows;
  } cases[] = {
      {"empty", Held(std::nullopt), {none}},
      {"female", Held(person_bytes(anna)), {{u"Anna Kovacs", clippay::kFemale}}},
      {"male", Held(person_bytes(bela)), {{u"Bela Kovacs", clippay::kMale}}},
      {"no sex: no image", Held(person_bytes(who)), {{u"Nobody Known", clippay::kNoImage}}},
      {"person of another database", Held(person_bytes(9999)), {none}},
      {"overlong person payload", Held(bytes({1, 0, 0, 0, 0})), {none}},
      {"event and story tree",
       Held(std::nullopt, clippay::story_tree_payload({3, u"Chapter", u"<memo/>"}),
            clippay::labelled_payload(5, u"Birth 1900")),
       {{u"Birth 1900", clippay::kEvent}, {u"Chapter", clippay::kStoryTree}}},
      {"damaged event", Held(std::nullopt, std::nullopt, bytes({5, 0, 0, 0, 0xFF, 0xFE, 0xFF, 9})), {none}},
      {"files: the last on top, stories by name",
       Held(std::nullopt, std::nullopt, std::nullopt, {u"/d/a.jpg", u"/d/Grandma.STORY.html", u"/d/b.story.htm"}),
       {{u"/d/b.story.htm", clippay::kUnknownFile},
        {u"/d/Grandma.STORY.html", clippay::kStory},
        {u"/d/a.jpg", clippay::kUnknownFile}}},
  };
  for (const Case& c : cases) EXPECT_EQ(clippay::viewer_items(c.contents, doc), c.rows) << c.name;

  // Everything at once: files on top, the person at the bottom.
  const auto all = Held(person_bytes(anna), clippay::story_tree_payload({1, u"Tree", u"<memo/>"}),
                        clippay::labelled_payload(2, u"Event"), {u"/x"});
  const auto rows = clippay::viewer_items(all, doc);
  // One row each for the file, the event, the story tree and the person.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows.front().text, u"/x");
  EXPECT_EQ(rows.back().text, u"Anna Kovacs");
}

TEST_F(ClipboardViewerRows, LongNamesAndPathsAreCut) {
  const std::string long_name(300, 'n');
  const int p = family_.person(long_name.c_str(), "male");
  // The path has 2001 characters and the name 300. Both must come out at exactly their limit, not
  // be dropped.
  const std::u16string long_path = u"/" + std::u16string(2000, u'p');
  const auto rows =
      clippay::viewer_items(Held(person_bytes(p), std::nullopt, std::nullopt, {long_path}), family_.doc());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].text.size(), clippay::kMaxFilePath);
  EXPECT_EQ(rows[1].text.size(), clippay::kMaxPersonName);
}

}  // namespace
