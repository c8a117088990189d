// Character sets and line ends of GEDCOM files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "exchange/gedcom_text.h"
#include "store/strutil.h"
#include "tests/exchange/gedcom_fixture.h"

namespace {

using gedcom::Charset;
using gedtest::utf16;

// One logical file; the character set is named in its CHAR line.
std::string logical(const std::string& charset) {
  // UTF-8 with LF line ends, which is also the form the decoder returns, so the same string serves
  // as input and as expected result. The literal is split before the last "e" because a hex escape
  // would otherwise take that letter as another digit.
  return "0 HEAD\n1 CHAR " + charset + "\n0 @I1@ INDI\n1 NAME Jos\xC3\xA9 /M\xC3\xBCller/\n1 NOTE Stra\xC3\x9F" "e\n0 TRLR";
}

// Replaces each LF by the given sequence. The text must come in with plain LF ends, since a CR
// already there would be copied through.
std::string with_line_ends(const std::string& text, const std::string& end) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += end;
    else out += c;
  }
  return out;
}

// Decodes a file that must succeed. A wrong return value is recorded as a failure but the text is
// still returned, so the caller's comparison shows what came out.
std::string decoded(const std::string& bytes, int code_page = 1252, Charset* cs = nullptr,
                    gedcom::Problems* problems = nullptr) {
  std::string text;
  EXPECT_EQ(gedcom::decode_file(bytes, code_page, &text, cs, problems), 0);
  return text;
}

// Drops leading blanks only. A byte order mark or line end left at the front stays and makes the
// comparison fail.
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
  // In ANSEL the mark stands before its letter: E2 then "e" is é, and E8 then "u" is ü. CF is the
  // letter ß by itself.
  const std::string ansel_body =
      "0 HEAD\r1 CHAR ANSEL\r0 @I1@ INDI\r1 NAME Jos\xE2" "e /M\xE8" "uller/\r1 NOTE Stra\xCF" "e\r0 TRLR";
  const std::string cp1252 =
      "0 HEAD\n\r1 CHAR ANSI\n\r0 @I1@ INDI\n\r1 NAME Jos\xE9 /M\xFCller/\n\r1 NOTE Stra\xDF" "e\n\r0 TRLR";
  // The last two arguments of utf16 choose big-endian order and a byte order mark. Without the
  // mark, the decoder has to tell the byte order from the content. In the UTF-8 BOM case the mark
  // wins over the name ANSEL in the CHAR line.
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
    // The expected text holds the charset name as the file gave it: decoding converts the
    // characters but leaves the CHAR line unchanged.
    EXPECT_EQ(trimmed(decoded(c.bytes, 1252, &cs)), logical(c.charset_name)) << c.what;
    EXPECT_EQ(cs, c.expected) << c.what;
  }
}

TEST(GedcomCharset, CharsetNameSelectsTheDecoder) {
  // "IBMP-X" and "macIxx" show that the full name is not required and that lower case is accepted.
  // "AN SI" is not taken for ANSI and ends up as ANSEL, as does ASCII.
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
  // ANSEL is also the result when the header names no character set.
  Charset cs{};
  decoded("0 HEAD\n1 SOUR X\n0 TRLR\n", 1252, &cs);
  EXPECT_EQ(cs, Charset::ansel) << "no CHAR line";
  decoded("0 HEAD\n1 CHARACTER ANSI\n0 TRLR\n", 1252, &cs);
  EXPECT_EQ(cs, Charset::ansi) << "CHARACTER";
}

// A stop is seen within a few thousand lines, in every character set.
TEST(GedcomCharset, StopsWhenAsked) {
  // 20000 lines of 12 bytes make 240000 bytes, long enough for a check made every few thousand
  // lines to come up.
  std::string lines;
  for (int i = 0; i < 20000; ++i) lines += "1 NOTE line\n";
  std::atomic<bool> stop{true};
  for (const std::string& bytes : {"0 HEAD\n1 CHAR UTF-8\n" + lines, "0 HEAD\n1 CHAR ANSI\n" + lines,
                                   "0 HEAD\n1 CHAR ANSEL\n" + lines, utf16("0 HEAD\n" + lines, false, true)}) {
    // The old content proves that a stopped call empties the output and leaves neither the
    // previous text nor a partly decoded one.
    std::string text = "old";
    EXPECT_EQ(gedcom::decode_file(bytes, 1252, &text, nullptr, nullptr, &stop), 2);
    EXPECT_TRUE(text.empty());
  }
  // A stop flag that is passed but not set changes nothing: the call returns 0 and the whole text
  // arrives, the 7 bytes of "0 HEAD\n" and all the lines.
  stop = false;
  std::string text;
  EXPECT_EQ(gedcom::decode_file("0 HEAD\n" + lines, 1252, &text, nullptr, nullptr, &stop), 0);
  EXPECT_EQ(text.size(), 7 + lines.size());
}

TEST(GedcomCharset, RefusesTooShortAndOddUtf16Files) {
  std::string text;
  // The limit lies between 11 and 12 bytes. The 12-byte file passes although its last line is cut
  // short, so only the length counts here.
  EXPECT_EQ(gedcom::decode_file("0 HEAD\n0 TR", 1252, &text), 1) << "11 bytes";
  EXPECT_EQ(gedcom::decode_file("0 HEAD\n0 TRL", 1252, &text), 0) << "12 bytes";
  // 14 characters make 28 bytes; the added "x" gives 29, which cannot be split into two-byte
  // units. There is no byte order mark, so both orders are also recognised by content here.
  const std::string be = utf16("0 HEAD\n0 TRLR\n", true, false);
  EXPECT_EQ(gedcom::decode_file(be + "x", 1252, &text), 1) << "big-endian of odd size";
  const std::string le = utf16("0 HEAD\n0 TRLR\n", false, false);
  EXPECT_EQ(gedcom::decode_file(le + "x", 1252, &text), 1) << "little-endian of odd size";
  EXPECT_EQ(gedcom::decode_file(std::string(), 1252, &text), 1);
}

// The published ANSEL (ANSI/NISO Z39.47) to Unicode mapping, with the
// GEDCOM additions (BE, BF, CD, CE, CF) and the MARC-8 ones (C7, C8): every
// byte with a character. Bytes E0 to FE are the combining marks.
struct AnselRow {
  unsigned byte;
  char32_t ch;
};
// A byte that is absent, such as AF, BB or C9, is expected to vanish from the decoded text. The
// test searches the rows one by one, so their order does not matter, but marks and letters are
// told apart by the byte being E0 or above.
constexpr AnselRow kPublishedAnsel[] = {
    {0xA1, 0x0141}, {0xA2, 0x00D8}, {0xA3, 0x0110}, {0xA4, 0x00DE}, {0xA5, 0x00C6}, {0xA6, 0x0152}, {0xA7, 0x02B9},
    {0xA8, 0x00B7}, {0xA9, 0x266D}, {0xAA, 0x00AE}, {0xAB, 0x00B1}, {0xAC, 0x01A0}, {0xAD, 0x01AF}, {0xAE, 0x02BC},
    {0xB0, 0x02BB}, {0xB1, 0x0142}, {0xB2, 0x00F8}, {0xB3, 0x0111}, {0xB4, 0x00FE}, {0xB5, 0x00E6}, {0xB6, 0x0153},
    {0xB7, 0x02BA}, {0xB8, 0x0131}, {0xB9, 0x00A3}, {0xBA, 0x00F0}, {0xBC, 0x01A1}, {0xBD, 0x01B0}, {0xBE, 0x25A1},
    {0xBF, 0x25A0}, {0xC0, 0x00B0}, {0xC1, 0x2113}, {0xC2, 0x2117}, {0xC3, 0x00A9}, {0xC4, 0x266F}, {0xC5, 0x00BF},
    {0xC6, 0x00A1}, {0xC7, 0x00DF}, {0xC8, 0x20AC}, {0xCD, 0x0065}, {0xCE, 0x006F}, {0xCF, 0x00DF},
    {0xE0, 0x0309}, {0xE1, 0x0300}, {0xE2, 0x0301}, {0xE3, 0x0302}, {0xE4, 0x0303}, {0xE5, 0x0304}, {0xE6, 0x0306},
    {0xE7, 0x0307}, {0xE8, 0x0308}, {0xE9, 0x030C}, {0xEA, 0x030A}, {0xEB, 0xFE20}, {0xEC, 0xFE21}, {0xED, 0x0315},
    {0xEE, 0x030B}, {0xEF, 0x0310}, {0xF0, 0x0327}, {0xF1, 0x0328}, {0xF2, 0x0323}, {0xF3, 0x0324}, {0xF4, 0x0325},
    {0xF5, 0x0333}, {0xF6, 0x0332}, {0xF7, 0x0326}, {0xF8, 0x031C}, {0xF9, 0x032E}, {0xFA, 0xFE22}, {0xFB, 0xFE23},
    {0xFE, 0x0313},
};

// The precomposed letters that Unicode has for an ASCII letter with each
// mark, as pairs (letter, precomposed letter); every other letter keeps the
// combining mark after it.
struct MarkLetters {
  unsigned byte;
  // Plain letters stand at even positions and their composed forms right after them. Adding half a
  // pair would shift every pair behind it.
  const char16_t* pairs;
};
// A mark without a row here, such as F5 or FE, composes with no ASCII letter, so the letter
// followed by the combining mark is expected throughout.
constexpr MarkLetters kPrecomposed[] = {
    {0xE0, u"AẢEẺIỈOỎUỦYỶaảeẻiỉoỏuủyỷ"},
    {0xE1, u"AÀEÈIÌNǸOÒUÙWẀYỲaàeèiìnǹoòuùwẁyỳ"},
    {0xE2, u"AÁCĆEÉGǴIÍKḰLĹMḾNŃOÓPṔRŔSŚUÚWẂYÝZŹaácćeégǵiíkḱlĺmḿnńoópṕrŕsśuúwẃyýzź"},
    {0xE3, u"AÂCĈEÊGĜHĤIÎJĴOÔSŜUÛWŴYŶZẐaâcĉeêgĝhĥiîjĵoôsŝuûwŵyŷzẑ"},
    {0xE4, u"AÃEẼIĨNÑOÕUŨVṼYỸaãeẽiĩnñoõuũvṽyỹ"},
    {0xE5, u"AĀEĒGḠIĪOŌUŪYȲaāeēgḡiīoōuūyȳ"},
    {0xE6, u"AĂEĔGĞIĬOŎUŬaăeĕgğiĭoŏuŭ"},
    {0xE7, u"AȦBḂCĊDḊEĖFḞGĠHḢIİMṀNṄOȮPṖRṘSṠTṪWẆXẊYẎZŻaȧbḃcċdḋeėfḟgġhḣmṁnṅoȯpṗrṙsṡtṫwẇxẋyẏzż"},
    {0xE8, u"AÄEËHḦIÏOÖUÜWẄXẌYŸaäeëhḧiïoötẗuüwẅxẍyÿ"},
    {0xE9, u"AǍCČDĎEĚGǦHȞIǏKǨLĽNŇOǑRŘSŠTŤUǓZŽaǎcčdďeěgǧhȟiǐjǰkǩlľnňoǒrřsštťuǔzž"},
    {0xEA, u"AÅUŮaåuůwẘyẙ"},
    {0xEE, u"OŐUŰoőuű"},
    {0xF0, u"CÇDḐEȨGĢHḨKĶLĻNŅRŖSŞTŢcçdḑeȩgģhḩkķlļnņrŗsştţ"},
    {0xF1, u"AĄEĘIĮOǪUŲaąeęiįoǫuų"},
    {0xF2, u"AẠBḄDḌEẸHḤIỊKḲLḶMṂNṆOỌRṚSṢTṬUỤVṾWẈYỴZẒaạbḅdḍeẹhḥiịkḳlḷmṃnṇoọrṛsṣtṭuụvṿwẉyỵzẓ"},
    {0xF3, u"UṲuṳ"},
    {0xF4, u"AḀaḁ"},
    {0xF7, u"SȘTȚsștț"},
    {0xF9, u"HḪhḫ"},
};

// Each character becomes one UTF-16 unit, so only values up to U+FFFF may be passed; the
// characters in the tables above all fit.
std::string utf8(std::u32string_view text) {
  std::u16string units;
  for (const char32_t c : text) units += static_cast<char16_t>(c);
  return strutil::wide_to_utf8(units);
}

// Decodes the bytes as the text of a NOTE line and returns that text, starting after the 7
// characters of "1 NOTE " and ending at the next LF. The bytes must therefore contain no line end.
std::string ansel_note(const std::string& bytes) {
  std::string text;
  EXPECT_EQ(gedcom::decode_file("0 HEAD\n1 CHAR ANSEL\n1 NOTE " + bytes + "\n0 TRLR\n", 1252, &text), 0);
  const size_t from = text.find("1 NOTE ") + 7;
  return text.substr(from, text.find('\n', from) - from);
}

TEST(GedcomCharset, EveryAnselByteAndMarkPairFollowsThePublishedMapping) {
  // Every byte: a character of its own, a mark (given alone its spacing form
  // or the mark), or nothing.
  for (unsigned b = 0x80; b <= 0xFF; ++b) {
    // Stays null for a byte with no character, which selects the first of the three expectations
    // below.
    const AnselRow* row = nullptr;
    for (const AnselRow& r : kPublishedAnsel)
      if (r.byte == b) row = &r;
    // q has no precomposed form with any mark.
    const std::string got = ansel_note("x" + std::string(1, static_cast<char>(b)) + "q");
    if (!row) {
      EXPECT_EQ(got, "xq") << std::hex << b;
    } else if (b < 0xE0) {
      EXPECT_EQ(got, "x" + utf8(std::u32string(1, row->ch)) + "q") << std::hex << b;
    } else {
      // A mark goes with the letter after it.
      const std::u32string combined{U'q', row->ch};
      // The order is reversed on the way: byte E2 stands before q in the file, while U+0301
      // follows q in Unicode.
      EXPECT_EQ(got, "x" + utf8(combined)) << std::hex << b;
    }
  }
  // Every mark with every ASCII letter.
  for (const AnselRow& mark : kPublishedAnsel) {
    // Bytes below E0 are characters of their own and combine with nothing.
    if (mark.byte < 0xE0) continue;
    std::u16string pairs;
    for (const MarkLetters& m : kPrecomposed)
      if (m.byte == mark.byte) pairs = m.pairs;
    for (char letter = 'A'; letter <= 'z'; ++letter) {
      // Skips the six characters between "Z" and "a" in ASCII, such as "[" and "_".
      if (letter > 'Z' && letter < 'a') continue;
      std::string expected;
      // For mark E0 and letter "E", the pairs begin "AẢEẺ": "E" is at 2, so the character at 3, Ẻ,
      // is expected. "B" is not among them and must come out as "B" followed by U+0309. With no
      // pairs at all, every search fails and the second form applies.
      const size_t at = pairs.find(static_cast<char16_t>(letter));
      if (at != std::u16string::npos && at % 2 == 0) expected = strutil::wide_to_utf8(pairs.substr(at + 1, 1));
      else expected = utf8(std::u32string{static_cast<char32_t>(letter), mark.ch});
      EXPECT_EQ(ansel_note(std::string(1, static_cast<char>(mark.byte)) + letter), expected)
          << std::hex << mark.byte << " " << letter;
    }
  }
}

TEST(GedcomCharset, AnselMarksComposeWithTheLetterAfterThem) {
  // Several marks before one letter are applied in the order they stand, so swapping two of them
  // can change the result. A mark that cannot compose follows the letter without stopping another
  // from composing: E9 EB before "t" gives ť and then U+FE20.
  const struct {
    std::string ansel;
    std::string utf8;
  } cases[] = {
      {"A\xE2" "B\xE1N /\xF7Sandu/", "AB\xCC\x81\xC7\xB8 /\xC8\x98" "andu/"},  // AB́Ǹ /Șandu/
      {"\xE2" "q", "q\xCC\x81"},                      // no q with acute: the combining acute after it
      {"e\xE2q", "eq\xCC\x81"},                       // the mark belongs to the letter after it
      {"\xE3\xE0" "A", "\xE1\xBA\xA8"},               // U+1EA8: circumflex, then hook
      {"\xE0\xE3" "A", "\xE1\xBA\xA2\xCC\x82"},       // hook first: U+1EA2 and the combining circumflex (NFC)
      {"\xE3\xE1" "A", "\xE1\xBA\xA6"},               // U+1EA6
      {"\xF2\xE6" "a", "\xE1\xBA\xB7"},               // U+1EB7
      {"\xE8\xE5U", "\xC7\x95"},                      // U+01D5
      {"\xE4\xE5O", "\xC8\xAC"},                      // U+022C
      {"\xE2\xA5", "\xC7\xBC"},                       // U+01FC: a mark on an ANSEL letter
      {"\xE2\xA2", "\xC7\xBE"},                       // U+01FE
      {"\xE9\xEBt\xECs", "\xC5\xA5\xEF\xB8\xA0s\xEF\xB8\xA1"},  // ť with the ligature halves
      {"\xF6" "B", "B\xCC\xB2"},                      // underline: B with U+0332
      {"\xE1N", "\xC7\xB8"},                          // U+01F8
      {"\xF0" "E\xE7O\xE9H\xE5Y", "\xC8\xA8\xC8\xAE\xC8\x9E\xC8\xB2"},  // Ȩ Ȯ Ȟ Ȳ
      {"\xE2", "\xC2\xB4"},                           // a mark at the line end: its spacing form
      {"\xE2 x", "\xC2\xB4 x"},
      {"\xFE" "a", "a\xCC\x93"},                      // comma above
      {"\xA1\xB5\xCF\xBE\xBF\xCD\xCE", "\xC5\x81\xC3\xA6\xC3\x9F\xE2\x96\xA1\xE2\x96\xA0" "eo"},
  };
  for (const auto& c : cases) EXPECT_EQ(ansel_note(c.ansel), c.utf8) << c.utf8;
}

TEST(GedcomCharset, UnreadableBytesAreReportedWithTheirLine) {
  gedcom::Problems problems;
  // Bytes 0x80 and 0xBB have no ANSEL character; line 3.
  EXPECT_EQ(decoded("0 HEAD\n1 CHAR ANSEL\n1 NOTE a\x80" "b\xBB" "c\n0 TRLR\n", 1252, nullptr, &problems),
            "0 HEAD\n1 CHAR ANSEL\n1 NOTE abc\n0 TRLR\n");
  // Two bytes were dropped but there is one entry, because both are on the same line. Lines are
  // counted from 1.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].line, 3);

  // Emptied so that the count below belongs to the second file alone.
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
  // The same three bytes read differently in each code page: őŔ€ in 1250, хАЂ in 1251 and õÀ€ in
  // 1252. All three results are UTF-8.
  const std::string file = "0 HEAD\n1 CHAR ANSI\n1 NOTE \xF5\xC0\x80\n0 TRLR\n";
  EXPECT_EQ(decoded(file, 1250), "0 HEAD\n1 CHAR ANSI\n1 NOTE \xC5\x91\xC5\x94\xE2\x82\xAC\n0 TRLR\n");
  EXPECT_EQ(decoded(file, 1251), "0 HEAD\n1 CHAR ANSI\n1 NOTE \xD1\x85\xD0\x90\xD0\x82\n0 TRLR\n");
  EXPECT_EQ(decoded(file, 1252), "0 HEAD\n1 CHAR ANSI\n1 NOTE \xC3\xB5\xC3\x80\xE2\x82\xAC\n0 TRLR\n");
}

TEST(GedcomCharset, LineEndsBecomeOneLf) {
  for (const char* end : {"\r\n", "\n\r", "\n", "\r"}) {
    // The two line ends put in front also show that empty lines before the header are dropped.
    const std::string bytes = std::string(end) + end + with_line_ends("0 HEAD\n1 CHAR UTF-8\n0 TRLR\n", end);
    EXPECT_EQ(decoded(bytes), "0 HEAD\n1 CHAR UTF-8\n0 TRLR\n") << int(end[0]) << end[1];
  }
  // A CR before another CR or an LF goes, and so does one after an LF.
  EXPECT_EQ(decoded("0 HEAD\r\r\n1 CHAR UTF-8\r\r1 X\n\r\r"), "0 HEAD\n1 CHAR UTF-8\n1 X\n\n");
}

}  // namespace
