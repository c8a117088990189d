// The story editor's decisions without the engine: the keys the engine never
// gets, which story files open, and what a double click opens.
#include <gtest/gtest.h>

#include <string>

#include "publishing/story_editor_rules.h"
#include "store/strutil.h"

namespace {

using Named = story::EditorKey::Named;

// Each row is copied into an EditorKey and put to editor_swallows. The modifiers have to match
// exactly: F5 alone is swallowed, while Ctrl+F5 and Shift+F5 pass through, and S counts only with
// Ctrl and nothing else.
TEST(StoryEditorRules, SwallowedKeys) {
  struct Case {
    // A row sets either a letter or a named key; the other stays 0 or kNone.
    char letter;
    Named named;
    bool ctrl, shift, alt;
    bool swallowed;
  };
  const Case cases[] = {
      {'S', Named::kNone, true, false, false, true},
      {'N', Named::kNone, true, false, false, true},
      {'O', Named::kNone, true, false, false, true},
      {'Q', Named::kNone, true, false, false, true},
      {'T', Named::kNone, true, false, false, true},
      {'W', Named::kNone, true, false, false, true},
      {0, Named::kEscape, false, false, false, true},
      {0, Named::kF5, false, false, false, true},
      {0, Named::kF11, false, false, false, true},
      // Editing keys reach the engine.
      {'C', Named::kNone, true, false, false, false},
      {'V', Named::kNone, true, false, false, false},
      {'Z', Named::kNone, true, false, false, false},
      {'B', Named::kNone, true, false, false, false},
      {'S', Named::kNone, false, false, false, false},
      // With Shift or Alt as well, the key is the engine's.
      {'S', Named::kNone, true, true, false, false},
      {'W', Named::kNone, true, false, true, false},
      {0, Named::kF5, true, false, false, false},
      {0, Named::kF5, false, true, false, false},
      {0, Named::kEscape, false, false, true, false},
  };
  for (const Case& c : cases) {
    story::EditorKey key;
    key.letter = c.letter;
    key.named = c.named;
    key.ctrl = c.ctrl;
    key.shift = c.shift;
    key.alt = c.alt;
    // A letter of 0 is printed as '-', so no NUL byte lands in the message; the three flags follow
    // as digits, 100 for Ctrl alone.
    EXPECT_EQ(story::editor_swallows(key), c.swallowed)
        << (c.letter ? c.letter : '-') << static_cast<int>(c.named) << c.ctrl << c.shift << c.alt;
  }
}

TEST(StoryEditorRules, StoryFileCheck) {
  using Check = story::StoryFileCheck;
  struct Case {
    // A std::string, since two rows hold NUL bytes: their explicit lengths, 12 and 18, keep the
    // bytes that a plain literal would lose at the first NUL.
    std::string bytes;
    Check check;
  };
  // Blank content passes, but other text needs a real tag: a "<" before a space or at the very end
  // is not enough. The size limit is inclusive, and replace swaps three characters for three, so
  // those rows stay exactly at the limit and one byte over it.
  const Case cases[] = {
      {"<html><body>x</body></html>", Check::kOk},
      {"<!DOCTYPE html>", Check::kOk},
      {"Plain words and a <b>bold</b> one", Check::kOk},
      {"", Check::kOk},
      {" ", Check::kOk},  // a new story's file
      {" \r\n\t ", Check::kOk},
      {" x ", Check::kNotHtml},
      {"just text, no markup at all", Check::kNotHtml},
      {"1 < 2 and 3 > 2", Check::kNotHtml},
      {"ends with <", Check::kNotHtml},
      {std::string("<\0h\0t\0m\0l\0>\0", 12), Check::kNotHtml},  // UTF-16
      {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR<a", 18), Check::kNotHtml},
      {std::string(story::kMaxStoryBytes, 'a').replace(0, 3, "<p>"), Check::kOk},
      {std::string(story::kMaxStoryBytes + 1, 'a').replace(0, 3, "<p>"), Check::kTooLarge},
  };
  // Cut to 40 bytes because the last two rows are as long as the size limit.
  for (const Case& c : cases) EXPECT_EQ(story::check_story_file(c.bytes), c.check) << c.bytes.substr(0, 40);
}

TEST(StoryEditorRules, DoubleClickOpensOnlyStoredFiles) {
  // The space in the folder name means an address matches only once its %20 is decoded.
  const char16_t* const store = u"/home/u/My Family.qvn_mmfiles";
  struct Case {
    const char16_t* address;
    const char* path;  // "" when nothing opens
  };
  // Relative addresses start three folders down in the store, so three "../" reach its root and a
  // fourth leaves it. Escaped dots count as well: a/%2e%2e/%2e%2e/x.txt ends at /home/u/x.txt,
  // outside.
  const Case cases[] = {
      {u"file:///home/u/My%20Family.qvn_mmfiles/s/st/sto/Mill.story.html",
       "/home/u/My Family.qvn_mmfiles/s/st/sto/Mill.story.html"},
      {u"../../../p/ph/pho/Photo%5f1.jpg", "/home/u/My Family.qvn_mmfiles/p/ph/pho/Photo_1.jpg"},
      {u"http://example.com/My%20Family.qvn_mmfiles/x.html", ""},
      {u"mailto:anna@example.com", ""},
      {u"file:///home/u/elsewhere/x.story.html", ""},
      {u"../../../../etc/passwd", ""},
      {u"file:///home/u/My%20Family.qvn_mmfiles/a/%2e%2e/%2e%2e/x.txt", ""},
      {u"", ""},
  };
  for (const Case& c : cases) {
    const auto path = story::store_document_path(c.address, store);
    EXPECT_EQ(path ? strutil::wide_to_utf8(*path) : "", c.path) << strutil::wide_to_utf8(c.address);
  }
  // No database, no store: nothing opens.
  EXPECT_FALSE(story::store_document_path(u"../../../a/b.jpg", u""));
}

}  // namespace
