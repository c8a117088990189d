/*
 * Pins the byte formats that carry a person, an event or a story tree on the clipboard, and the
 * rows a viewer lists for them. The first tests encode, decode and damage payloads; whatever is
 * not exactly well formed must decode to nullopt. The fixture tests fill ClipboardContents through
 * Held and compare what viewer_items makes of it together with the family document. A person
 * payload holds just an id, so its row needs that document, while events and story trees bring
 * their own label.
 */
#include "shell/clipboard_payload.h"

#include <gtest/gtest.h>

#include "model/family.h"
#include "tests/model/family_builder.h"
#include "tests/shell/core/shell_fixture.h"

namespace {

using clippay::Bytes;
using clippay::ViewerItem;

// Takes ints so that byte values and character literals can share one list; each is cut to its low
// eight bits.
Bytes bytes(std::initializer_list<int> list) {
  Bytes out;
  for (int b : list) out.push_back(static_cast<uint8_t>(b));
  return out;
}

TEST(ClipboardPayload, Person) {
  // The id is written low byte first, whatever the byte order of the machine.
  EXPECT_EQ(clippay::person_payload(0x01020304), bytes({4, 3, 2, 1}));
  EXPECT_EQ(clippay::decode_person(clippay::person_payload(77)), 77);
  struct Case {
    const char* name;
    Bytes payload;
  } ignored[] = {
      {"empty", {}},
      {"short", bytes({1, 0, 0})},
      {"overlong", bytes({1, 0, 0, 0, 0})},
      {"zero id", bytes({0, 0, 0, 0})},
      {"negative id", bytes({0xFF, 0xFF, 0xFF, 0xFF})},
  };
  // Four bytes exactly, with an id above zero, are a person; FF FF FF FF reads as -1 and is
  // ignored.
  for (const Case& c : ignored) EXPECT_EQ(clippay::decode_person(c.payload), std::nullopt) << c.name;
}

TEST(ClipboardPayload, LabelledRoundTripAcrossLengthForms) {
  // One byte, the 16-bit and the 32-bit length forms, and their edges.
  for (size_t n : {0, 1, 0xFE, 0xFF, 0x100, 0xFFFE, 0xFFFF, 0x10000}) {
    // The two bytes of this character differ (0x51, 0x01), so a decoder that mixed up their order
    // would not give the label back.
    std::u16string label(n, u'\u0151');
    const Bytes payload = clippay::labelled_payload(-5, label);
    const auto decoded = clippay::decode_labelled(payload);
    ASSERT_TRUE(decoded) << n;
    EXPECT_EQ(decoded->id, -5);
    EXPECT_EQ(decoded->label, label) << n;
  }
  // A round trip alone would pass if both sides changed together, so this fixes the layout: four
  // id bytes, the marker FF FE FF, the length in units, then two bytes per unit, low byte first.
  EXPECT_EQ(clippay::labelled_payload(9, u"Ab"), bytes({9, 0, 0, 0, 0xFF, 0xFE, 0xFF, 2, 'A', 0, 'b', 0}));
}

TEST(ClipboardPayload, HostileLabelledPayloadsAreIgnored) {
  // This payload has 18 bytes: 4 for the id, 3 for the marker, 1 for the length 5 and 10 for the
  // text. One byte less leaves 9 for five units, and extra bytes must be refused too, not skipped.
  const Bytes good = clippay::labelled_payload(9, u"Birth");
  struct Case {
    const char* name;
    Bytes payload;
  } cases[] = {
      {"empty", {}},
      {"id only", bytes({9, 0, 0, 0})},
      {"id cut", bytes({9, 0})},
      {"marker cut", bytes({9, 0, 0, 0, 0xFF, 0xFE})},
      {"no length", bytes({9, 0, 0, 0, 0xFF, 0xFE, 0xFF})},
      {"string cut", Bytes(good.begin(), good.end() - 1)},
      {"odd byte left over", [&] { Bytes b = good; b.push_back(0); return b; }()},
      {"a unit left over", [&] { Bytes b = good; b.push_back('x'); b.push_back(0); return b; }()},
      {"length runs past the end", bytes({9, 0, 0, 0, 0xFF, 0xFE, 0xFF, 200, 'a', 0})},
      {"16-bit length past the end", bytes({9, 0, 0, 0, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0})},
      {"16-bit length cut", bytes({9, 0, 0, 0, 0xFF, 0xFE, 0xFF, 0xFF, 0x10})},
      {"huge 32-bit length", bytes({9, 0, 0, 0, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 0})},
      {"32-bit length cut", bytes({9, 0, 0, 0, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00})},
      {"byte string form", bytes({9, 0, 0, 0, 2, 'a', 'b'})},
      {"wrong marker", bytes({9, 0, 0, 0, 0xFF, 0xFD, 0xFF, 1, 'a', 0})},
  };
  // A length byte of FF announces a 16-bit length, and FFFF there a 32-bit one. The huge case
  // claims 0xFFFFFFFF units, whose doubled byte count no longer fits 32 bits, so a bounds check
  // must not wrap.
  for (const Case& c : cases) EXPECT_EQ(clippay::decode_labelled(c.payload), std::nullopt) << c.name;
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
  ShellScratch scratch_;
  FamilyBuilder family_;
};

TEST_F(ClipboardViewerRows, WhatEachFormatShows) {
  const int anna = family_.person("Anna Kovacs", "female");
  const int bela = family_.person("Bela Kovacs", "male");
  const int who = family_.person("Nobody Known", "");
  const std::u16string nothing = u"No appropriate format is available on Clipboard.";
  // Contents that yield no row, whether empty, damaged or naming an unknown person, show this
  // single line instead of an empty list.
  const ViewerItem none{nothing, clippay::kNoImage};
  xml& doc = family_.doc();

  struct Case {
    const char* name;
    clippay::ClipboardContents contents;
    std::vector<ViewerItem> rows;
  } cases[] = {
      {"empty", Held(std::nullopt), {none}},
      {"female", Held(clippay::person_payload(anna)), {{u"Anna Kovacs", clippay::kFemale}}},
      {"male", Held(clippay::person_payload(bela)), {{u"Bela Kovacs", clippay::kMale}}},
      {"no sex: no image", Held(clippay::person_payload(who)), {{u"Nobody Known", clippay::kNoImage}}},
      {"person of another database", Held(clippay::person_payload(9999)), {none}},
      {"overlong person payload", Held(bytes({1, 0, 0, 0, 0})), {none}},
      {"event and story tree",
       Held(std::nullopt, clippay::labelled_payload(3, u"Chapter"), clippay::labelled_payload(5, u"Birth 1900")),
       {{u"Birth 1900", clippay::kEvent}, {u"Chapter", clippay::kStoryTree}}},
      {"damaged event", Held(std::nullopt, std::nullopt, bytes({5, 0, 0, 0, 0xFF, 0xFE, 0xFF, 9})), {none}},
      {"files: the last on top, stories by name",
       Held(std::nullopt, std::nullopt, std::nullopt, {u"/d/a.jpg", u"/d/Grandma.STORY.html", u"/d/b.story.htm"}),
       {{u"/d/b.story.htm", clippay::kUnknownFile},
        {u"/d/Grandma.STORY.html", clippay::kStory},
        {u"/d/a.jpg", clippay::kUnknownFile}}},
  };
  // Row order is part of the result: files in reverse, then event, then story tree.
  for (const Case& c : cases) EXPECT_EQ(clippay::viewer_items(c.contents, doc), c.rows) << c.name;

  // Everything at once: files on top, the person at the bottom.
  const auto all = Held(clippay::person_payload(anna), clippay::labelled_payload(1, u"Tree"),
                        clippay::labelled_payload(2, u"Event"), {u"/x"});
  const auto rows = clippay::viewer_items(all, doc);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows.front().text, u"/x");
  EXPECT_EQ(rows.back().text, u"Anna Kovacs");
}

TEST_F(ClipboardViewerRows, LongNamesAndPathsAreCut) {
  const std::string long_name(300, 'n');
  const int p = family_.person(long_name.c_str(), "male");
  const std::u16string long_path = u"/" + std::u16string(2000, u'p');
  // Both limits are tested in one call; the file row comes first, so rows[0] is the path and
  // rows[1] the person.
  const auto rows = clippay::viewer_items(Held(clippay::person_payload(p), std::nullopt, std::nullopt, {long_path}),
                                          family_.doc());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].text.size(), clippay::kMaxFilePath);
  EXPECT_EQ(rows[1].text.size(), clippay::kMaxPersonName);
}

}  // namespace
