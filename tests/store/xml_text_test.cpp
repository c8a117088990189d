#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "store/last_error.h"
#include "store/slices.h"
#include "tests/store/xml_test_builder.h"
#include "tests/support/sanitized.h"

namespace {

using xmltest::add;
using xmltest::attr;
using xmltest::root_of;

// Lines of a pretty text, each ended by CRLF.
std::string lines(std::initializer_list<const char*> ls) {
  std::string out;
  for (const char* l : ls) {
    out += l;
    out += "\r\n";
  }
  return out;
}

constexpr const char* kDeclaration = R"(<?xml version="1.0" encoding="utf-8" ?>)";

// Family with attributes, an empty text, both quotation marks, "&", "<" and
// ">", non-ASCII UTF-8, a line break inside a text, an empty element, an
// element with attributes only, and a text element that also holds a child
// (which is never written).
void make_fixture(xml& doc) {
  EXPECT_EQ(doc.create(nullptr, "Family"), 0);
  XmlNode* family = root_of(doc);
  attr(doc, family, "version", "2.5.0");
  XmlNode* person = add(doc, add(doc, family, "persons"), "person");
  attr(doc, person, "id", "1");
  XmlNode* names = add(doc, person, "names");
  add(doc, names, "name", "Zo\xC3\xAB <Ann>");
  add(doc, names, "name", "A&B");
  add(doc, names, "nick");
  add(doc, person, "born", "");
  XmlNode* note = add(doc, person, "note", "line1\r\nline2");
  add(doc, note, "hidden", "x");
  XmlNode* quote = add(doc, person, "quote", "It's \"ok\"");
  attr(doc, quote, "q", "\"x\" & 'y'");
  attr(doc, add(doc, family, "places"), "count", "0");
}

const std::string kFixtureCompact =
    R"(<Family version="2.5.0"><persons><person id="1"><names><name/>Zo)"
    "\xC3\xAB"
    R"( &lt;Ann&gt;<name/>A&amp;B<nick></></><born/><note/>line1)"
    "\r\n"
    R"(line2<quote q="&quot;x&quot; &amp; &apos;y&apos;"/>It&apos;s &quot;ok&quot;</></><places count="0"></></>)";

// The pretty forms differ in the names element only.
const std::string kFixturePrettyHead = lines({
    kDeclaration,
    R"(<Family version="2.5.0">)",
    R"(  <persons>)",
    R"(    <person id="1">)",
});
const std::string kFixturePrettyTail = lines({
    R"(      <born></born>)",
    R"(      <note>line1)",
    R"(line2</note>)",
    R"(      <quote q="&quot;x&quot; &amp; &apos;y&apos;">It&apos;s &quot;ok&quot;</quote>)",
    R"(    </person>)",
    R"(  </persons>)",
    R"(  <places count="0"></places>)",
    R"(</Family>)",
});

const std::string kFixturePretty = kFixturePrettyHead +
                                   lines({
                                       R"(      <names>)",
                                       "        <name>Zo\xC3\xAB &lt;Ann&gt;</name>",
                                       R"(        <name>A&amp;B</name>)",
                                       R"(        <nick></nick>)",
                                       R"(      </names>)",
                                   }) +
                                   kFixturePrettyTail;

// With leaf groups, names and its leaves share one line.
const std::string kFixtureLeafGroups =
    kFixturePrettyHead + lines({"      <names><name/>Zo\xC3\xAB &lt;Ann&gt;<name/>A&amp;B<nick></></names>"}) +
    kFixturePrettyTail;

std::string save(xml& doc, int flags, const char* path = nullptr) {
  std::string out;
  EXPECT_EQ(doc.save_to_string(0, path, &out, flags), 0);
  return out;
}

struct Form {
  int flags;
  const std::string* golden;
};
const Form kForms[] = {{xml::kWriteCompact, &kFixtureCompact},
                       {xml::kWritePretty, &kFixturePretty},
                       {xml::kWriteLeafGroups, &kFixtureLeafGroups}};

TEST(XmlText, WritesEachFormByteForByte) {
  xml doc(0);
  make_fixture(doc);
  for (const Form& f : kForms) {
    SCOPED_TRACE(f.flags);
    EXPECT_EQ(save(doc, f.flags), *f.golden);
    // The same text through the caller's buffer.
    std::vector<char> buffer(f.golden->size() + 1, 'z');
    ASSERT_EQ(doc.save_to_buffer(0, nullptr, buffer.data(), buffer.size(), f.flags), 0);
    EXPECT_EQ(std::string(buffer.data()), *f.golden);
  }
}

TEST(XmlText, WorkedFamilyExample) {
  xml doc(0);
  EXPECT_EQ(doc.create(nullptr, "Family"), 0);
  attr(doc, root_of(doc), "version", "2.5.0");
  XmlNode* person = add(doc, add(doc, root_of(doc), "persons"), "person");
  attr(doc, person, "id", "1");
  XmlNode* names = add(doc, person, "names");
  add(doc, names, "name", "K J");
  add(doc, names, "name", "A&B");
  add(doc, person, "born", "12");

  EXPECT_EQ(save(doc, 0),
            R"(<Family version="2.5.0"><persons><person id="1"><names><name/>K J<name/>A&amp;B</><born/>12</></></>)");
  EXPECT_EQ(save(doc, 3), lines({
                              kDeclaration,
                              R"(<Family version="2.5.0">)",
                              R"(  <persons>)",
                              R"(    <person id="1">)",
                              R"(      <names><name/>K J<name/>A&amp;B</names>)",
                              R"(      <born>12</born>)",
                              R"(    </person>)",
                              R"(  </persons>)",
                              R"(</Family>)",
                          }));
  EXPECT_EQ(save(doc, 1), lines({
                              kDeclaration,
                              R"(<Family version="2.5.0">)",
                              R"(  <persons>)",
                              R"(    <person id="1">)",
                              R"(      <names>)",
                              R"(        <name>K J</name>)",
                              R"(        <name>A&amp;B</name>)",
                              R"(      </names>)",
                              R"(      <born>12</born>)",
                              R"(    </person>)",
                              R"(  </persons>)",
                              R"(</Family>)",
                          }));
  // One attribute on a child breaks the leaf group.
  attr(doc, names->child, "sort", "0");
  EXPECT_NE(save(doc, 3).find("      <names>\r\n        <name sort=\"0\">K J</name>\r\n"), std::string::npos);
}

TEST(XmlText, WritesTheElementAtAPath) {
  xml doc(0);
  make_fixture(doc);
  EXPECT_EQ(save(doc, 0, "Family/persons/person/quote"),
            R"(<quote q="&quot;x&quot; &amp; &apos;y&apos;"/>It&apos;s &quot;ok&quot;)");
  // The element at a path starts at indentation 0, after the declaration.
  EXPECT_EQ(save(doc, 1, "Family/places"), lines({kDeclaration, R"(<places count="0"></places>)"}));
  EXPECT_EQ(save(doc, 3, "Family/persons/person/names"),
            lines({kDeclaration, "<names><name/>Zo\xC3\xAB &lt;Ann&gt;<name/>A&amp;B<nick></></names>"}));
}

TEST(XmlText, WriterFailures) {
  xml doc(0);
  std::string out = "old";
  EXPECT_EQ(doc.save_to_string(0, nullptr, &out, 0), 1);  // no root
  EXPECT_EQ(g_last_error, err::bad_data);
  EXPECT_EQ(out, "");
  make_fixture(doc);
  EXPECT_EQ(doc.save_to_string(xml::kMaxCursors, nullptr, &out, 0), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
  EXPECT_EQ(doc.save_to_string(0, nullptr, nullptr, 0), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
  EXPECT_EQ(doc.save_to_string(0, "Family/nothing", &out, 0), 1);
  EXPECT_EQ(g_last_error, err::bad_data);
  EXPECT_EQ(doc.save_to_string(0, "Family/persons/person[id=9]", &out, 0), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);

  // The buffer must hold the text and its terminator.
  std::vector<char> buffer(kFixtureCompact.size(), 'z');
  EXPECT_EQ(doc.save_to_buffer(0, nullptr, buffer.data(), buffer.size(), 0), 1);
  EXPECT_EQ(g_last_error, err::buffer_length);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(doc.save_to_buffer(0, nullptr, buffer.data(), 0, 0), 1);
  EXPECT_EQ(g_last_error, err::buffer_length);
  EXPECT_EQ(doc.save_to_buffer(0, nullptr, nullptr, 100, 0), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
}

// --- parser ---

struct ParseCase {
  const char* name;
  const char* text;
  int error;             // 0: parses
  const char* compact;   // the document written back compact
  const char* rest;      // what follows the root, when checked
};

const ParseCase kParseCases[] = {
    {"closing tag with a wrong name", "<a><b>x</c></zz>", 0, "<a><b/>x</>", nullptr},
    {"nameless closing tag", "<a><b>x</></>", 0, "<a><b/>x</>", nullptr},
    {"closing tag cut off by the end", "<a><b>x</b></a", 0, "<a><b/>x</>", ""},
    {"comment inside an element", "<a><!-- <b>1</b> --><b>2</b><!----></a>", 0, "<a><b/>2</>", nullptr},
    {"entities and numeric references",
     "<a v='&lt;&#65;&amp;x'>&#65;&#x42; &amp;&lt;&gt;&quot;&apos; &foo; & &amp</a>", 0,
     R"(<a v="&lt;&amp;#65;&amp;x"/>&amp;#65;&amp;#x42; &amp;&lt;&gt;&quot;&apos; &amp;foo; &amp; &amp;amp)", nullptr},
    {"BOM, declaration, comment and doctype before the root",
     "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!-- c -->\r\n<!DOCTYPE a>< 1<_x><a>t</a>", 0, "<a/>t", nullptr},
    {"text after the root is ignored", "<a>t</a>trailing<b/>", 0, "<a/>t", "trailing<b/>"},
    {"self-closed root takes text to the next <", "<a/>tail<b/>", 0, "<a/>tail", "<b/>"},
    {"self-closed root takes text to the end", "<a/>tail", 0, "<a/>tail", ""},
    {"empty element", "<a></a>", 0, "<a></>", ""},
    {"white space is text", "<a> </a>", 0, "<a/> ", nullptr},
    {"text around children is dropped", "<a>x<b>1</b>y<c/>z</a>", 0, "<a><b/>1<c/>z</>", nullptr},
    {"pretty layout", "<a>\r\n  <b>1</b>\r\n  <c></c>\r\n</a>\r\n", 0, "<a><b/>1<c></></>", "\r\n"},
    {"quotes of both kinds", R"(<a b='x"y' c="p'q"  >t</a>)", 0, R"(<a b="x&quot;y" c="p&apos;q"/>t)", nullptr},
    {"empty values", R"(<a b="" c=''/>)", 0, R"(<a b="" c=""/>)", nullptr},
    {"white space before />", "<a><b /><c\t/></a>", 0, "<a><b/><c/></>", nullptr},
    {"white space after the name", "<a\r\n\tb=\"1\"></a>", 0, R"(<a b="1"></>)", nullptr},
    {"prefixes", R"(<q:a xmlns:q="u" q:b="1"><q:c>t</q:c></q:a>)", 0, R"(<q:a xmlns:q="u" q:b="1"><q:c/>t</>)",
     nullptr},
    {"text element with an attribute", R"(<a b="1">t</a>)", 0, R"(<a b="1"/>t)", nullptr},

    {"empty text", "", err::syntax, nullptr, nullptr},
    {"no root", "just text <1> < a>", err::syntax, nullptr, nullptr},
    {"end inside the root's name", "<a", err::syntax, nullptr, nullptr},
    {"end inside a start tag", "<a><b x=\"1\"", err::syntax, nullptr, nullptr},
    {"end after a slash in a start tag", "<a><b/", err::syntax, nullptr, nullptr},
    {"end inside a value", "<a b=\"1></a>", err::syntax, nullptr, nullptr},
    {"end inside content", "<a><b>text", err::syntax, nullptr, nullptr},
    {"end after a child", "<a><b/>x", err::syntax, nullptr, nullptr},
    {"comment without its end", "<a><!-- x</a>", err::syntax, nullptr, nullptr},
    {"attribute without a value", "<a b></a>", err::syntax, nullptr, nullptr},
    {"attribute without quotes", "<a b=1></a>", err::syntax, nullptr, nullptr},
    {"attribute without a name", "<a =\"1\"></a>", err::syntax, nullptr, nullptr},
    {"slash not before >", "<a/ b='1'>", err::syntax, nullptr, nullptr},
    {"CDATA inside the root", "<a><![CDATA[x]]></a>", err::syntax, nullptr, nullptr},
    {"processing instruction inside the root", "<a><?pi x?></a>", err::syntax, nullptr, nullptr},
    {"doctype inside the root", "<a><!DOCTYPE a></a>", err::syntax, nullptr, nullptr},
    {"lone < inside the root", "<a>1 < 2</a>", err::syntax, nullptr, nullptr},
};

// Tiny slices for the parse, at most `threads` of them (1: one parser).
class Slicing {
 public:
  explicit Slicing(unsigned threads) : bytes_(xml::parse_slice_bytes()), limit_(slices::limit()) {
    xml::parse_slice_bytes() = threads > 1 ? 1 : bytes_;
    slices::limit() = threads;
  }
  ~Slicing() {
    xml::parse_slice_bytes() = bytes_;
    slices::limit() = limit_;
  }

 private:
  size_t bytes_;
  unsigned limit_;
};

// Every case read by one parser and cut into 2 to 8 slices read side by side.
TEST(XmlParse, AcceptanceTable) {
  for (unsigned threads = 1; threads <= 8; ++threads) {
    Slicing slicing(threads);
    for (const ParseCase& c : kParseCases) {
      SCOPED_TRACE(std::string(c.name) + ", slices: " + std::to_string(threads));
      xml doc(0);
      make_fixture(doc);  // replaced on success, emptied on failure
      XmlCursorHandle cursor = 55;
      const char* end = nullptr;
      g_last_error = 0;
      const int result = doc.parse(&cursor, c.text, &end);
      if (c.error) {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(g_last_error, c.error);
        EXPECT_FALSE(doc.is_cursor_open(0));
        continue;
      }
      ASSERT_EQ(result, 0);
      EXPECT_EQ(cursor, 0);
      EXPECT_EQ(doc.cursor_state(0)->depth, 0);
      EXPECT_EQ(save(doc, 0), c.compact);
      if (c.rest) {
        EXPECT_STREQ(end, c.rest);
      }
    }
  }
}

// Random documents full of what could mislead a parser that starts in the
// middle: markup inside comments and attribute values, closing tags with
// other names, text elements, prefixes, entities, deep and flat parts, text
// after the root, and now and then a fault. Cut into slices at every
// position the slicing gives, each reads exactly as with one parser: the
// same result, error, end and tree.
std::string random_document(std::mt19937& rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  static const char* const kNames[] = {"person", "event", "q:note", "a", "name", "x:y"};
  static const char* const kTexts[] = {"", " ", "Ann", "A &amp; B", "&lt;b&gt;", "long text of a record", "1 &foo; 2"};
  std::string text = pick(3) == 0 ? "<?xml version=\"1.0\"?>\n<!-- <a> -->\n" : "";
  std::vector<std::string> open;
  text += "<root v='1'>";
  open.push_back("root");
  for (int steps = 20 + pick(200); steps > 0 && !open.empty(); --steps) {
    const std::string name = kNames[pick(6)];
    switch (pick(12)) {
      case 0:
      case 1:
      case 2:
        text += "\n  <" + name + (pick(2) ? " id=\"" + std::to_string(pick(99)) + "\"" : "") + ">";
        open.push_back(name);
        break;
      case 3:
      case 4:
        if (open.size() > 1) {
          text += pick(8) ? "</" + open.back() + ">" : (pick(2) ? "</>" : "</other>");
          open.pop_back();
        }
        break;
      case 5:
        text += "<" + name + ">" + kTexts[pick(7)] + "</" + name + ">";
        break;
      case 6:
        text += "<" + name + " b='x<y' c=\"<" + name + ">\"/>";
        break;
      case 7:
        text += "<!-- <" + name + "> </" + name + "> -->";
        break;
      case 8:
        text += "<" + name + "/>" + kTexts[pick(7)];
        break;
      case 9:
        text += kTexts[pick(7)];
        break;
      case 10:
        for (int i = pick(30); i > 0; --i) {
          text += "<d>";
          open.push_back("d");
        }
        break;
      default:
        if (pick(40) == 0) text += pick(2) ? "<a><!DOCTYPE>" : "<b x=1>";  // a fault
        break;
    }
  }
  while (!open.empty()) {
    text += "</" + open.back() + ">";
    open.pop_back();
  }
  if (pick(4) == 0) text += "<after>junk</after>";
  if (pick(6) == 0) text.resize(text.size() - static_cast<size_t>(pick(5)));
  return text;
}

struct ParseOutcome {
  int result = 0;
  int error = 0;
  ptrdiff_t end = -1;
  std::string compact;
  bool operator==(const ParseOutcome&) const = default;
};

ParseOutcome parse_outcome(const std::string& text) {
  xml doc(0);
  ParseOutcome out;
  const char* end = nullptr;
  g_last_error = 0;
  out.result = doc.parse(nullptr, text.data(), text.size(), &end);
  out.error = g_last_error;
  if (out.result == 0) {
    out.end = end - text.data();
    out.compact = save(doc, 0);
  }
  return out;
}

TEST(XmlParse, SlicesReadAsOneParser) {
  // Each parse on slices starts and ends its threads, which the sanitizers
  // make slow: fewer documents there, each read in every slicing.
  constexpr int kRounds = testsize::kSanitized ? 100 : 300;
  std::mt19937 rng(2024);
  int parsed = 0;
  for (int round = 0; round < kRounds; ++round) {
    const std::string text = random_document(rng);
    ParseOutcome one;
    {
      Slicing slicing(1);
      one = parse_outcome(text);
    }
    parsed += one.result == 0;
    for (unsigned threads = 2; threads <= 8; ++threads) {
      Slicing slicing(threads);
      ASSERT_EQ(parse_outcome(text), one) << "slices: " << threads << "\n" << text;
    }
  }
  EXPECT_GT(parsed, kRounds / 2);  // most documents are whole: the trees are compared, not only the failures
}

TEST(XmlParse, DecodedTextsReadBack) {
  xml doc(0);
  ASSERT_EQ(doc.parse(nullptr, "<a v='&quot;x&quot; &amp; &apos;y&apos;'>&#233;&amp;&lt;b&gt;</a>"), 0);
  char buf[64];
  ASSERT_EQ(doc.get_text(0, "a", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "&#233;&<b>");
  ASSERT_EQ(doc.get_attr(0, "a/v", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "\"x\" & 'y'");
}

TEST(XmlParse, NullTextAndPreviousDocument) {
  xml doc(0);
  make_fixture(doc);
  EXPECT_EQ(doc.parse(nullptr, nullptr), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
  EXPECT_EQ(doc.parse(nullptr, nullptr, 5, nullptr), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
  // A good parse drops every cursor of the document before.
  XmlCursorHandle other;
  ASSERT_EQ(doc.open_cursor(&other, 0, "Family/persons"), 0);
  ASSERT_EQ(doc.parse(nullptr, "<r><x>1</x></r>"), 0);
  EXPECT_FALSE(doc.is_cursor_open(other));
  EXPECT_TRUE(doc.exists(0, "r/x"));
}

// An empty text keeps its text flag through the compact form only.
TEST(XmlParse, EmptyTextRoundTripDiffersByForm) {
  xml doc(0);
  EXPECT_EQ(doc.create(nullptr, "r"), 0);
  add(doc, root_of(doc), "e", "");
  const std::string compact = save(doc, 0);
  EXPECT_EQ(compact, "<r><e/></>");
  const std::string pretty = save(doc, 1);
  EXPECT_EQ(pretty, lines({kDeclaration, "<r>", "  <e></e>", "</r>"}));

  char16_t wide[8];
  xml back(0);
  ASSERT_EQ(back.parse(nullptr, compact.c_str()), 0);
  EXPECT_EQ(back.get_text_w(0, "r/e", wide, 8), 0);
  EXPECT_EQ(wide[0], u'\0');

  ASSERT_EQ(back.parse(nullptr, pretty.c_str()), 0);
  EXPECT_EQ(back.get_text_w(0, "r/e", wide, 8), 1);
  EXPECT_EQ(g_last_error, err::bad_data);
  char text[8] = "x";
  EXPECT_EQ(back.get_text(0, "r/e", text, sizeof text), 0);
  EXPECT_STREQ(text, "");
}

TEST(XmlParse, EachFormReadsBackToTheSameText) {
  xml doc(0);
  make_fixture(doc);
  for (const Form& f : kForms) {
    SCOPED_TRACE(f.flags);
    xml back(0);
    const char* end = nullptr;
    ASSERT_EQ(back.parse(nullptr, f.golden->c_str(), &end), 0);
    EXPECT_EQ(end, f.golden->c_str() + f.golden->size() - (f.flags ? 2 : 0));
    EXPECT_EQ(save(back, f.flags), *f.golden);
    char buf[64];
    ASSERT_EQ(back.get_attr(0, "Family/persons/person/quote/q", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "\"x\" & 'y'");
    ASSERT_EQ(back.get_text(0, "Family/persons/person/note", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "line1\r\nline2");
  }
  // The compact form keeps everything the pretty forms show.
  xml back(0);
  ASSERT_EQ(back.parse(nullptr, kFixtureCompact.c_str()), 0);
  EXPECT_EQ(save(back, 1), kFixturePretty);
  EXPECT_EQ(save(back, 3), kFixtureLeafGroups);
}

// The explicit length is a hard limit: a header followed by binary data, and
// a text with no terminator at all.
TEST(XmlParse, ExplicitLengthNeverReadsPast) {
  xml doc(0);
  std::string chunk = "<crypt><method/>AES<size/>12</>";
  const size_t header = chunk.size();
  chunk += std::string("\x01\xFF<\0zz", 6);
  const char* end = nullptr;
  ASSERT_EQ(doc.parse(nullptr, chunk.data(), chunk.size(), &end), 0);
  EXPECT_EQ(end, chunk.data() + header);
  char buf[16];
  ASSERT_EQ(doc.get_text(0, "crypt/size", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "12");

  // Exactly sized heap copies without a terminator (checked by ASan).
  for (const char* text : {"<a><b>x</b></a>", "<a", "<a b='1", "<a><!-- x", "<a/>text"}) {
    SCOPED_TRACE(text);
    const size_t n = std::strlen(text);
    std::vector<char> exact(text, text + n);
    const int result = doc.parse(nullptr, exact.data(), n, &end);
    if (result == 0) {
      EXPECT_EQ(end, exact.data() + n);
    }
  }
  ASSERT_EQ(doc.parse(nullptr, "<a>t</a>", 5, nullptr), 1);  // "<a>t<" ends inside the content
  EXPECT_EQ(g_last_error, err::syntax);
  ASSERT_EQ(doc.parse(nullptr, "<a/>t\0<b/>", 10, &end), 0);  // a terminator ends the text
  EXPECT_EQ(save(doc, 0), "<a/>t");
}

// The first terminator within the given bytes ends the text, wherever the
// search for it is cut: a later one, or none, changes nothing before it.
TEST(XmlParse, FirstTerminatorEndsTheTextWhateverTheSlices) {
  const std::string body = "<a><b>1</b><b>2</b><b>3</b><b>4</b></a>";
  struct Case {
    const char* name;
    std::vector<size_t> terminators;  // places in the text
    const char* compact;              // null: a syntax error
  } const cases[] = {
      {"none", {}, "<a><b/>1<b/>2<b/>3<b/>4</>"},
      {"after the root", {body.size() + 2}, "<a><b/>1<b/>2<b/>3<b/>4</>"},
      {"inside the root, then after it", {19, body.size() + 2}, nullptr},
      {"in the first bytes and near the end", {0, body.size() - 3}, nullptr},
  };
  for (unsigned threads = 1; threads <= 8; ++threads) {
    Slicing slicing(threads);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", slices: " + std::to_string(threads));
      std::string text = body + "  tail  ";
      for (size_t at : c.terminators) text[at] = '\0';
      xml doc(0);
      const char* end = nullptr;
      if (!c.compact) {
        EXPECT_EQ(doc.parse(nullptr, text.data(), text.size(), &end), 1);
        continue;
      }
      ASSERT_EQ(doc.parse(nullptr, text.data(), text.size(), &end), 0);
      EXPECT_EQ(save(doc, 0), c.compact);
      EXPECT_EQ(end, text.data() + body.size());
    }
  }
}

// Names of any length are kept whole.
TEST(XmlParse, LongNames) {
  const std::string name(5000, 'n');
  const std::string attr_name = "p:" + std::string(3000, 'v');
  const std::string text = "<" + name + " " + attr_name + "=\"1\"><" + name + "/>x</>";
  xml doc(0);
  ASSERT_EQ(doc.parse(nullptr, text.c_str()), 0);
  EXPECT_EQ(save(doc, 0), text);
  char root[6000];
  ASSERT_EQ(doc.get_root_name(0, root, sizeof root), 0);
  EXPECT_EQ(root, name);
}

TEST(XmlParse, LargeTextRaisesPoolGrowth) {
  std::string text = "<r>";
  while (text.size() < 400000) text += "<person><id>1</id><name>Some Name</name></person>";
  text += "</r>";
  xml doc(0);
  ASSERT_EQ(doc.parse(nullptr, text.c_str()), 0);
  EXPECT_GE(doc.pool().growth_size(), text.size() / 4);
  int n = 0;
  ASSERT_EQ(doc.count(0, "r/person", &n), 0);
  EXPECT_GT(n, 7000);
}

std::string nested(int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += "<a>";
  for (int i = 0; i < levels; ++i) text += "</>";
  return text;
}

// Nesting is limited by memory only: neither the parser nor the writers recurse.
TEST(XmlParse, DeepNesting) {
  const std::string deep = nested(100000);
  xml doc(0);
  ASSERT_EQ(doc.parse(nullptr, deep.c_str()), 0);
  EXPECT_EQ(save(doc, 0), deep);
  EXPECT_TRUE(doc.exists(0, "a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a"));
}

// The pretty forms indent no deeper than a fixed level, so their size grows
// linearly with the depth: 20,000 levels stay a few megabytes and read back.
TEST(XmlText, PrettyIndentationIsCapped) {
  const std::string deep = nested(20000);
  xml doc(0);
  ASSERT_EQ(doc.parse(nullptr, deep.c_str()), 0);
  for (int flags : {1, 3}) {
    SCOPED_TRACE(flags);
    const std::string pretty = save(doc, flags);
    // Per level an opening and a closing line of at most 64 spaces, "<a>" or
    // "</a>" and CRLF.
    EXPECT_LT(pretty.size(), 20000u * (2 * 64 + 3 + 4 + 4) + 64);
    EXPECT_NE(pretty.find("\r\n" + std::string(64, ' ') + "<a>"), std::string::npos);
    EXPECT_EQ(pretty.find(std::string(66, ' ')), std::string::npos);
    xml back(0);
    ASSERT_EQ(back.parse(nullptr, pretty.c_str()), 0);
    EXPECT_EQ(save(back, 0), deep);
  }
  // Shallow documents keep two spaces per level.
  const std::string shallow = nested(3);
  ASSERT_EQ(doc.parse(nullptr, shallow.c_str()), 0);
  EXPECT_EQ(save(doc, xml::kWritePretty), lines({kDeclaration, "<a>", "  <a>", "    <a></a>", "  </a>", "</a>"}));
}

}  // namespace

namespace {

// A name that starts with ":" has no prefix; it must survive a save unchanged.
TEST(XmlParse, LeadingColonStaysInName) {
  for (const char* text : {"<r><:a/>x</>", "<r><::b c=\"1\"/>y</>", "<r><p:q/>z</>"}) {
    xml doc(0);
    XmlCursorHandle c;
    ASSERT_EQ(doc.parse(&c, text), 0) << text;
    std::string out;
    ASSERT_EQ(doc.save_to_string(0, nullptr, &out, 0), 0);
    EXPECT_EQ(out, text);
  }
}

}  // namespace

namespace {

// Decoded texts of 0 to 8 bytes, in the node or in the pool, read back and
// are written as they were read.
TEST(XmlParse, ShortAndLongTextsRoundTrip) {
  const char* text =
      "<r a=\"\" b=\"1234567\" c=\"12345678\" d=\"a&amp;b&lt;cde\" e=\"a&amp;b&lt;cdef\">"
      "<x/>abcdefg<x/>abcdefgh<x/>&quot;&quot;&quot;&quot;&quot;&quot;&quot;<x/>&apos;12345678&apos;</>";
  xml doc(0);
  ASSERT_EQ(doc.parse(nullptr, text), 0);
  std::string out;
  ASSERT_EQ(doc.save_to_string(0, nullptr, &out, 0), 0);
  EXPECT_EQ(out, text);
  const XmlNode* r = root_of(doc);
  std::vector<std::string> got;
  for (const XmlNode* n = r->first_child(); n; n = n->next_sibling()) got.push_back(n->text_or_null() ? n->text_or_null() : "<null>");
  const std::vector<std::string> want = {"<null>", "1234567", "12345678", "a&b<cde", "a&b<cdef",
                                         "abcdefg", "abcdefgh", "\"\"\"\"\"\"\"", "'12345678'"};
  EXPECT_EQ(got, want);
}

// A text ends at a terminator: none can hold one.
TEST(XmlParse, TerminatorEndsTheText) {
  const char text[] = "<r><x/>ab\0cd</r>";
  xml doc(0);
  ASSERT_EQ(doc.parse(nullptr, text, sizeof text - 1, nullptr), 1);  // the root is cut off
  const char closed[] = "<r a=\"1\"/>ab\0cd";
  ASSERT_EQ(doc.parse(nullptr, closed, sizeof closed - 1, nullptr), 0);
  EXPECT_STREQ(root_of(doc)->text_or_null(), "ab");
  ASSERT_EQ(doc.set_text(0, "r", std::string("xy\0z", 4).c_str()), 0);
  EXPECT_STREQ(root_of(doc)->text_or_null(), "xy");
}

// Prefixes are kept beside the tree: they survive a parse, a copy into
// another document, a write, and never stick to a node's memory after the
// node is removed.
TEST(XmlParse, PrefixesSurviveCopyAndRemoval) {
  const char* text = "<q:r xmlns:q=\"urn:q\"><q:a b:c=\"1\"/>t<d/>long text here<q:e/>u</>";
  xml doc(0);
  ASSERT_EQ(doc.parse(nullptr, text), 0);
  std::string out;
  ASSERT_EQ(doc.save_to_string(0, nullptr, &out, 0), 0);
  EXPECT_EQ(out, text);
  xml other(0);
  ASSERT_EQ(other.create(nullptr, "w"), 0);
  ASSERT_EQ(other.copy_from_doc(0, "w/in", doc, "r"), 0);  // the target takes the source's prefix
  ASSERT_EQ(other.copy_from_doc(0, "w/a", doc, "r/a"), 0);
  doc.clear();
  ASSERT_EQ(other.save_to_string(0, nullptr, &out, 0), 0);
  EXPECT_EQ(out, "<w><q:in xmlns:q=\"urn:q\"><q:a b:c=\"1\"/>t<d/>long text here<q:e/>u</><q:a b:c=\"1\"/>t</>");
  // The memory of removed prefixed nodes goes to new nodes, which have none.
  ASSERT_EQ(other.remove(0, "w/a"), 0);
  ASSERT_EQ(other.set_text(0, "w/f", "v"), 0);
  ASSERT_EQ(other.set_attr(0, "w/g", "x"), 0);
  ASSERT_EQ(other.save_to_string(0, nullptr, &out, 0), 0);
  EXPECT_EQ(out, "<w g=\"x\"><q:in xmlns:q=\"urn:q\"><q:a b:c=\"1\"/>t<d/>long text here<q:e/>u</><f/>v</>");
  // An element turned into an attribute loses its prefix.
  ASSERT_EQ(doc.parse(nullptr, "<r><p:s></p:s></r>"), 0);
  ASSERT_EQ(doc.set_attr(0, "r/s", "1"), 0);
  ASSERT_EQ(doc.save_to_string(0, nullptr, &out, 0), 0);
  EXPECT_EQ(out, "<r s=\"1\"></>");
}

}  // namespace

// Equal texts share one copy in each parser's and builder's pool. Removing
// or rewriting the records that hold some of them, and then writing texts of
// the same size (which a freed copy would serve), leaves every other holder's
// text as it was: parsed by one parser or in slices, and built on a thread.
TEST(XmlParse, SharedTextsOutliveTheirHolders) {
  const std::string place = "Debrecen, Hajdu-Bihar", date = "1731-06-15";
  std::string text = "<Family><events>";
  for (int i = 0; i < 40; ++i) {
    text += "<event id=\"" + std::to_string(i) + "\" city=\"" + place + "\"><date>" + date + "</date></event>";
  }
  text += "</events></Family>";
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE("slices: " + std::to_string(threads));
    Slicing slicing(threads);
    xml doc(0);
    ASSERT_EQ(doc.parse(nullptr, text.c_str()), 0);
    xml::Builder b;
    std::thread([&] {
      for (int i = 0; i < 40; i += 2) {
        ASSERT_EQ(b.append_to(doc.find_node(0, ("Family/events/event[id=" + std::to_string(i) + "]").c_str()),
                              b.make("arg", place.c_str(), true)),
                  0);
      }
    }).join();
    ASSERT_EQ(doc.attach(b), 0);
    for (int i = 0; i < 40; i += 4) {
      ASSERT_EQ(doc.remove(0, ("Family/events/event[id=" + std::to_string(i) + "]").c_str()), 0);
      ASSERT_EQ(doc.set_attr(0, ("Family/events/event[id=" + std::to_string(i + 1) + "]/city").c_str(),
                             "Szeged, Csongrad megye"),
                0);
      ASSERT_EQ(doc.set_text(0, ("Family/events/event[id=" + std::to_string(i + 2) + "]/date").c_str(), "1700-01-01"),
                0);
    }
    ASSERT_EQ(doc.set_text(0, "Family/mark", "Zalaegerszeg, Zala"), 0);
    ASSERT_EQ(doc.set_text(0, "Family/note", "1800-12-31"), 0);
    for (int i = 0; i < 40; ++i) {
      if (i % 4 == 0) continue;
      SCOPED_TRACE(i);
      const std::string at = "Family/events/event[id=" + std::to_string(i) + "]";
      char value[64] = "";
      ASSERT_EQ(doc.get_attr(0, (at + "/city").c_str(), value, sizeof value), 0);
      EXPECT_EQ(value, i % 4 == 1 ? "Szeged, Csongrad megye" : place);
      ASSERT_EQ(doc.get_text(0, (at + "/date").c_str(), value, sizeof value), 0);
      EXPECT_EQ(value, i % 4 == 2 ? "1700-01-01" : date);
      if (i % 2 == 0) {
        ASSERT_EQ(doc.get_attr(0, (at + "/arg").c_str(), value, sizeof value), 0);
        EXPECT_EQ(value, place);
      }
    }
  }
}
