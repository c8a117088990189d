// Character sets and line ends of GEDCOM files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "exchange/gedcom_text.h"
#include "tests/exchange/gedcom_fixture.h"

namespace {

using gedcom::Charset;
using gedtest::utf16;

// One logical file; the character set is named in its CHAR line.
std::string logical(const std::string& charset) {
  return "0 HEAD\n1 CHAR " + charset + "\n0 @I1@ INDI\n1 NAME Jos\xC3\xA9 /M\xC3\xBCller/\n1 NOTE Stra\xC3\x9F" "e\n0 TRLR";
}

std::string with_line_ends(const std::string& text, const std::string& end) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += end;
    else out += c;
  }
  return out;
}

std::string decoded(const std::string& bytes, int code_page = 1252, Charset* cs = nullptr,
                    gedcom::Problems* problems = nullptr) {
  std::string text;
  EXPECT_EQ(gedcom::decode_file(bytes, code_page, &text, cs, problems), 0);
  return text;
}

std::string trimmed(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? "" : s.substr(b);
}

TEST(GedcomCharset, EveryEncodingOfOneFileDecodesToTheSameText) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string charset_name;
    Charset expected;
  };
  const std::string ansel_body =
      "0 HEAD\r1 CHAR ANSEL\r0 @I1@ INDI\r1 NAME Jos\xE2" "e /M\xE8" "uller/\r1 NOTE Stra\xCF" "e\r0 TRLR";
  const std::string cp1252 =
      "0 HEAD\n\r1 CHAR ANSI\n\r0 @I1@ INDI\n\r1 NAME Jos\xE9 /M\xFCller/\n\r1 NOTE Stra\xDF" "e\n\r0 TRLR";
  const Case cases[] = {
      {"UTF-16 LE with BOM", utf16(with_line_ends(logical("UNICODE"), "\r\n"), false, true), "UNICODE", Charset::utf16le},
      {"UTF-16 LE without BOM", utf16(logical("UNICODE"), false, false), "UNICODE", Charset::utf16le},
      {"UTF-16 BE with BOM", utf16(with_line_ends(logical("UNICODE"), "\r\n"), true, true), "UNICODE", Charset::utf16be},
      {"UTF-16 BE without BOM", utf16(logical("UNICODE"), true, false), "UNICODE", Charset::utf16be},
      {"UTF-8", with_line_ends(logical("UTF-8"), "\r\n"), "UTF-8", Charset::utf8},
      {"utf-8 in lower case", logical("utf-8"), "utf-8", Charset::utf8},
      {"UTF-8 BOM naming ANSEL", "\xEF\xBB\xBF" + logical("ANSEL"), "ANSEL", Charset::utf8},
      {"ANSI, LF CR", cp1252, "ANSI", Charset::ansi},
      {"ANSEL, CR only", ansel_body, "ANSEL", Charset::ansel},
  };
  for (const Case& c : cases) {
    Charset cs{};
    EXPECT_EQ(trimmed(decoded(c.bytes, 1252, &cs)), logical(c.charset_name)) << c.what;
    EXPECT_EQ(cs, c.expected) << c.what;
  }
}

TEST(GedcomCharset, CharsetNameSelectsTheDecoder) {
  const struct {
    const char* name;
    Charset expected;
  } cases[] = {
      {"IBMPC", Charset::ansi},  {"MACINTOSH", Charset::ansi}, {"IBMP-X", Charset::ansi}, {"macIxx", Charset::ansi},
      {"AN SI", Charset::ansel}, {"ANSEL", Charset::ansel},    {"ASCII", Charset::ansel}, {"UTF-8", Charset::utf8},
  };
  for (const auto& c : cases) {
    Charset cs{};
    decoded("0 HEAD\n1 CHAR " + std::string(c.name) + "\n0 TRLR\n", 1252, &cs);
    EXPECT_EQ(cs, c.expected) << c.name;
  }
  Charset cs{};
  decoded("0 HEAD\n1 SOUR X\n0 TRLR\n", 1252, &cs);
  EXPECT_EQ(cs, Charset::ansel) << "no CHAR line";
  decoded("0 HEAD\n1 CHARACTER ANSI\n0 TRLR\n", 1252, &cs);
  EXPECT_EQ(cs, Charset::ansi) << "CHARACTER";
}

TEST(GedcomCharset, RefusesTooShortAndOddUtf16Files) {
  std::string text;
  EXPECT_EQ(gedcom::decode_file("0 HEAD\n0 TR", 1252, &text), 1) << "11 bytes";
  EXPECT_EQ(gedcom::decode_file("0 HEAD\n0 TRL", 1252, &text), 0) << "12 bytes";
  const std::string be = utf16("0 HEAD\n0 TRLR\n", true, false);
  EXPECT_EQ(gedcom::decode_file(be + "x", 1252, &text), 1) << "big-endian of odd size";
  const std::string le = utf16("0 HEAD\n0 TRLR\n", false, false);
  EXPECT_EQ(gedcom::decode_file(le + "x", 1252, &text), 1) << "little-endian of odd size";
  EXPECT_EQ(gedcom::decode_file(std::string(), 1252, &text), 1);
}

TEST(GedcomCharset, AnselMarksComposeWithTheLetterAfterThem) {
  const struct {
    std::string ansel;
    std::string utf8;
  } cases[] = {
      {"\xE2" "e", "\xC3\xA9"},                 // acute e
      {"\xE2" "q", "\xC2\xB4q"},                // no q with acute: the spacing acute stays before it
      {"e\xE2q", "\xC3\xA9q"},                  // the letter before the mark takes it
      {"\xE0\xE3" "A", "\xE1\xBA\xA8"},         // U+1EA8
      {"\xE1\xE3" "A", "\xE1\xBA\xA6"},         // U+1EA6
      {"\xF2\xE6" "a", "\xE1\xBA\xB7"},         // U+1EB7
      {"\xF9H", "\xE1\xB8\xAA"},                // U+1E2A
      {"\xE2\xA5", "\xC7\xBC"},                 // U+01FC
      {"\xF6" "B", "\xE1\xB8\x86"},             // B with line below
      {"\xE1N", "`N"},                           // no N with grave in the tables: the spacing grave
      {"\xA1\xB5\xCF", "\xC5\x81\xC3\xA6\xC3\x9F"},
  };
  for (const auto& c : cases) {
    const std::string bytes = "0 HEAD\n1 NOTE " + c.ansel + "\n0 TRLR\n";
    EXPECT_EQ(decoded(bytes), "0 HEAD\n1 NOTE " + c.utf8 + "\n0 TRLR\n") << c.utf8;
  }
}

TEST(GedcomCharset, UnreadableBytesAreReportedWithTheirLine) {
  gedcom::Problems problems;
  // Bytes 0x80 and 0xBE have no ANSEL character; line 3.
  EXPECT_EQ(decoded("0 HEAD\n1 CHAR ANSEL\n1 NOTE a\x80" "b\xBE" "c\n0 TRLR\n", 1252, nullptr, &problems),
            "0 HEAD\n1 CHAR ANSEL\n1 NOTE abc\n0 TRLR\n");
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].line, 3);

  problems.clear();
  EXPECT_EQ(decoded("0 HEAD\n1 CHAR UTF-8\n1 NOTE a\xC3(\xFF\n2 CONT \x01z\n0 TRLR\n", 1252, nullptr, &problems),
            "0 HEAD\n1 CHAR UTF-8\n1 NOTE a\xEF\xBF\xBD(\xEF\xBF\xBD\n2 CONT z\n0 TRLR\n");
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].line, 3);
  EXPECT_EQ(problems[1].line, 4);
}

TEST(GedcomCharset, AnsiCodePageFollowsTheInterfaceLanguage) {
  EXPECT_EQ(gedcom::code_page_for_language(1038), 1250);
  EXPECT_EQ(gedcom::code_page_for_language(1049), 1251);
  EXPECT_EQ(gedcom::code_page_for_language(1033), 1252);
  const std::string file = "0 HEAD\n1 CHAR ANSI\n1 NOTE \xF5\xC0\x80\n0 TRLR\n";
  EXPECT_EQ(decoded(file, 1250), "0 HEAD\n1 CHAR ANSI\n1 NOTE \xC5\x91\xC5\x94\xE2\x82\xAC\n0 TRLR\n");
  EXPECT_EQ(decoded(file, 1251), "0 HEAD\n1 CHAR ANSI\n1 NOTE \xD1\x85\xD0\x90\xD0\x82\n0 TRLR\n");
  EXPECT_EQ(decoded(file, 1252), "0 HEAD\n1 CHAR ANSI\n1 NOTE \xC3\xB5\xC3\x80\xE2\x82\xAC\n0 TRLR\n");
}

TEST(GedcomCharset, LineEndsBecomeOneLf) {
  for (const char* end : {"\r\n", "\n\r", "\n", "\r"}) {
    const std::string bytes = std::string(end) + end + with_line_ends("0 HEAD\n1 CHAR UTF-8\n0 TRLR\n", end);
    EXPECT_EQ(decoded(bytes), "0 HEAD\n1 CHAR UTF-8\n0 TRLR\n") << int(end[0]) << end[1];
  }
  // A CR before another CR or an LF goes, and so does one after an LF.
  EXPECT_EQ(decoded("0 HEAD\r\r\n1 CHAR UTF-8\r\r1 X\n\r\r"), "0 HEAD\n1 CHAR UTF-8\n1 X\n\n");
}

}  // namespace
