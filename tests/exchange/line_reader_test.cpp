// The logical-line reader and the shared text routines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/gedcom_text.h"

namespace {

// Holds copies of a line's fields, so they can be checked after the reader has moved on to later
// lines.
struct Read {
  int level;
  std::string xref, tag, value;
  bool pointer;
};

// Collects lines until read returns false. The check after the loop applies to each text passed
// through here: the failed read must leave level at -1.
std::vector<Read> read_all(const std::string& text, gedcom::Problems* problems = nullptr) {
  gedcom::LineReader reader(text, problems);
  gedcom::GedcomLine line;
  std::vector<Read> out;
  while (reader.read(line))
    out.push_back({line.level, std::string(line.xref), std::string(line.tag), std::string(line.value), line.pointer});
  EXPECT_EQ(line.level, -1);
  return out;
}

// Only the first logical line of each text is compared, so a continuation that failed to join
// shows up as a shorter value. CONT adds a newline before its text and CONC adds nothing: an empty
// NOTE with CONT abc, an empty CONT and CONC d gives "\nabc\nd". A doubled @ becomes a single one
// and keeps the value from being a pointer.
TEST(GedcomLineReader, ReadsLevelsXrefsTagsAndValues) {
  const struct {
    const char* text;
    Read first;
  } cases[] = {
      {"0 @I1@ INDI\n", {0, "@I1@", "INDI", "", false}},
      {"\xEF\xBB\xBF 1 NAME John /Smith/  \n", {1, "", "NAME", "John /Smith/  ", false}},
      {"1 NOTE xyz\n2 CONC abc\n", {1, "", "NOTE", "xyzabc", false}},
      {"1 NOTE xyz\n2 CONT abc\n", {1, "", "NOTE", "xyz\nabc", false}},
      {"1 NOTE xyz\n2 CONC  abc\n", {1, "", "NOTE", "xyz abc", false}},
      {"1 NOTE\n2 CONT abc\n2 CONT\n2 CONC d\n", {1, "", "NOTE", "\nabc\nd", false}},
      {"1 NOTE a@@b\n2 CONC c@@d\n", {1, "", "NOTE", "a@b" "c@d", false}},
      {"1 NOTE @N1@\n", {1, "", "NOTE", "@N1@", true}},
      {"1 NOTE @@N1@@\n", {1, "", "NOTE", "@N1@", false}},
      {"1 NOTE @N1@ x@\n", {1, "", "NOTE", "@N1@ x@", false}},
      {"1 _AKA Jack\n", {1, "", "NICK", "Jack", false}},
      {"1 _AKAN Jack\n", {1, "", "NICK", "Jack", false}},
      {"1 DIVORCED Y\n", {1, "", "DIV", "Y", false}},
      {"1 BAPTISM\n", {1, "", "BAPT", "", false}},
      {"1 FAMILY_CHILD @F1@\n", {1, "", "FAMC", "@F1@", true}},
      {"1 COMM x\n", {1, "", "NOTE", "x", false}},
      {"1 _MYTAG x\n", {1, "", "_MYTAG", "x", false}},
      {"1 HOSP\n", {1, "", "ILLN", "", false}},
      {"123456789012345678901234567890 TAG v\n", {1000000, "", "TAG", "v", false}},
      {"0 @I1\n", {0, "@I1", "", "", false}},
  };
  for (const auto& c : cases) {
    const std::vector<Read> lines = read_all(c.text);
    ASSERT_FALSE(lines.empty()) << c.text;
    const Read& r = lines[0];
    EXPECT_EQ(r.level, c.first.level) << c.text;
    EXPECT_EQ(r.xref, c.first.xref) << c.text;
    EXPECT_EQ(r.tag, c.first.tag) << c.text;
    EXPECT_EQ(r.value, c.first.value) << c.text;
    EXPECT_EQ(r.pointer, c.first.pointer) << c.text;
  }
}

// CONT b is two levels below the NOTE, so it stays a line of its own. CONC c has the right depth
// for the NOTE, but the stray line has come between them, so it stands alone too.
TEST(GedcomLineReader, JoinsOnlyContinuationsOneLevelDeeper) {
  const std::vector<Read> lines = read_all("1 NOTE a\n3 CONT b\n2 CONC c\n3 CONT @x\n2 SOUR s\n");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].value, "a");
  EXPECT_EQ(lines[1].tag, "CONT");
  EXPECT_EQ(lines[1].level, 3);
  EXPECT_EQ(lines[2].tag, "CONC");
  EXPECT_EQ(lines[2].value, "c\n@x") << "a CONT under the stray line joins it";
  EXPECT_EQ(lines[3].tag, "SOUR");
}

// The skipped lines still count in the numbering: x, yy and the bare 2 are reported as 2, 3 and 6.
TEST(GedcomLineReader, ShortLinesAreSkippedWithAMessage) {
  gedcom::Problems problems;
  const std::vector<Read> lines = read_all("0 HEAD\nx\nyy\n1 SOUR A\n1 NOTE n\n2\n1 CHAR UTF-8\n", &problems);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1].tag, "SOUR");
  EXPECT_EQ(lines[3].tag, "CHAR");
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_EQ(problems[0].line, 2);
  EXPECT_EQ(problems[1].line, 3);
  EXPECT_EQ(problems[2].line, 6);
}

TEST(GedcomLineReader, StartsAtTheFirstDigitAndCountsLines) {
  gedcom::LineReader reader("junk\n\n0 HEAD\n\n1 SOUR X");
  gedcom::GedcomLine line;
  ASSERT_TRUE(reader.read(line));
  EXPECT_EQ(line.number, 3);
  ASSERT_TRUE(reader.read(line));
  EXPECT_EQ(line.number, 5);
  EXPECT_EQ(line.value, "X");
  EXPECT_FALSE(reader.read(line));
}

TEST(GedcomText, AppendTextAndCollapseBlanks) {
  std::string b;
  gedcom::append_text('\n', "one\ntwo", b);
  EXPECT_EQ(b, "one\r\ntwo");
  // A newline separator puts a blank line between the texts, though none came before the first
  // text.
  gedcom::append_text('\n', "three", b);
  EXPECT_EQ(b, "one\r\ntwo\r\n\r\nthree");
  gedcom::append_text(',', "four", b);
  // Empty text adds no separator either.
  gedcom::append_text(',', "", b);
  EXPECT_EQ(b, "one\r\ntwo\r\n\r\nthree,four");
  // A run of blanks that contains a newline shrinks to one newline, other runs to one space.
  EXPECT_EQ(gedcom::collapse_blanks("  a \t b\n\nc  "), "a b\nc");
  EXPECT_EQ(gedcom::collapse_blanks(" \t "), "");
  // The third byte is only half of a two-byte character, so the whole character is dropped.
  EXPECT_EQ(gedcom::cut_utf8("ab\xC3\xA9", 3), "ab");
}

}  // namespace
