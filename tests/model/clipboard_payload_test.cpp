// The byte form of the event and story-tree clipboard formats against
// short, long and hostile payloads.
#include "model/clipboard_payload.h"

#include <gtest/gtest.h>

namespace {

using clippay::Bytes;

Bytes bytes(std::initializer_list<int> list) {
  Bytes out;
  for (int b : list) out.push_back(static_cast<uint8_t>(b));
  return out;
}

TEST(ClipboardPayload, LabelledRoundTripAcrossLengthForms) {
  // One byte, the 16-bit and the 32-bit length forms, and their edges.
  for (size_t n : {0, 1, 0xFE, 0xFF, 0x100, 0xFFFE, 0xFFFF, 0x10000}) {
    std::u16string label(n, u'\u0151');
    const Bytes payload = clippay::labelled_payload(-5, label);
    const auto decoded = clippay::decode_labelled(payload);
    ASSERT_TRUE(decoded) << n;
    EXPECT_EQ(decoded->id, -5);
    EXPECT_EQ(decoded->label, label) << n;
  }
  EXPECT_EQ(clippay::labelled_payload(9, u"Ab"), bytes({9, 0, 0, 0, 0xFF, 0xFE, 0xFF, 2, 'A', 0, 'b', 0}));
}

TEST(ClipboardPayload, HostileLabelledPayloadsAreIgnored) {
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
      {"odd byte left over",
       [&] {
         Bytes b = good;
         b.push_back(0);
         return b;
       }()},
      {"a unit left over",
       [&] {
         Bytes b = good;
         b.push_back('x');
         b.push_back(0);
         return b;
       }()},
      {"length runs past the end", bytes({9, 0, 0, 0, 0xFF, 0xFE, 0xFF, 200, 'a', 0})},
      {"16-bit length past the end", bytes({9, 0, 0, 0, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0})},
      {"16-bit length cut", bytes({9, 0, 0, 0, 0xFF, 0xFE, 0xFF, 0xFF, 0x10})},
      {"huge 32-bit length", bytes({9, 0, 0, 0, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 0})},
      {"32-bit length cut", bytes({9, 0, 0, 0, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00})},
      {"byte string form", bytes({9, 0, 0, 0, 2, 'a', 'b'})},
      {"wrong marker", bytes({9, 0, 0, 0, 0xFF, 0xFD, 0xFF, 1, 'a', 0})},
  };
  for (const Case& c : cases) EXPECT_EQ(clippay::decode_labelled(c.payload), std::nullopt) << c.name;
}

// The story tree's payload: the labelled part and the memo as a second
// string, at each length form's edges, and payloads that stop or run on.
TEST(ClipboardPayload, StoryTreePayload) {
  for (size_t n : {0, 0xFE, 0xFF, 0xFFFE, 0xFFFF, 0x10000}) {
    const clippay::StoryTreeData data{-12, u"Szeged", std::u16string(n, u'\u0416')};
    const Bytes payload = clippay::story_tree_payload(data);
    EXPECT_EQ(clippay::decode_story_tree(payload), data) << n;
    // The title part reads as a labelled payload only together with its memo.
    EXPECT_EQ(clippay::decode_labelled(payload), std::nullopt) << n;
  }
  EXPECT_EQ(clippay::story_tree_payload({7, u"A", u"m"}),
            bytes({7, 0, 0, 0, 0xFF, 0xFE, 0xFF, 1, 'A', 0, 0xFF, 0xFE, 0xFF, 1, 'm', 0}));
  const Bytes good = clippay::story_tree_payload({7, u"Chapter", u"<memo/>"});
  const Bytes cases[] = {
      clippay::labelled_payload(7, u"Chapter"),  // no memo
      Bytes(good.begin(), good.end() - 1),
      [&] {
        Bytes b = good;
        b.push_back(0);
        return b;
      }(),
      [&] {
        Bytes b = good;
        b[b.size() - 15] = 0x40;
        return b;
      }(),  // memo length past the end
  };
  for (const Bytes& c : cases) EXPECT_EQ(clippay::decode_story_tree(c), std::nullopt);
}

}  // namespace
