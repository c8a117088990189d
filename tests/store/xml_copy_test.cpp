#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "store/last_error.h"
#include "store/slices.h"
#include "tests/store/xml_test_builder.h"

namespace {

using xmltest::add;
using xmltest::attr;
using xmltest::root_of;

// Lists of more than `children` siblings copied in slices on at most
// `threads` threads (0: as many as the machine has).
class CopySlicing {
 public:
  CopySlicing(size_t children, unsigned threads) : children_(xml::copy_slice_children()), limit_(slices::limit()) {
    xml::copy_slice_children() = children;
    slices::limit() = threads;
  }
  ~CopySlicing() {
    xml::copy_slice_children() = children_;
    slices::limit() = limit_;
  }
  CopySlicing(const CopySlicing&) = delete;
  CopySlicing& operator=(const CopySlicing&) = delete;

 private:
  size_t children_;
  unsigned limit_;
};

std::string text_of(xml& doc, const char* path = nullptr, int flags = xml::kWriteCompact) {
  std::string text;
  EXPECT_EQ(doc.save_to_string(0, path, &text, flags), 0);
  return text;
}

// A text of n bytes, different for each seed.
std::string filler(size_t n, int seed) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + (seed + i * 7) % 26);
  return s;
}

// Every kind of node: prefixes on some elements and attributes, empty
// attributes and elements, texts of 0 to 80 bytes (in the node, shared in
// the pool, and not shared) and of 2000, entities, deep nesting; long lists
// at the first two levels below the root and deeper, short ones between;
// texts of the pool short enough to sit in a node, and empty ones.
void make_source(xml& doc) {
  std::string text = "<Family xmlns:q=\"urn:q\"><q:settings q:mode=\"\" size=\"1234567\"><opt/><long>" +
                     filler(2000, 1) + "</long><entities a=\"&lt;&amp;&quot;\">x &amp; y</entities><deep>";
  for (int i = 0; i < 300; ++i) text += "<d i=\"" + std::to_string(i) + "\">";
  text += "<q:bottom>end of the way</q:bottom>";
  for (int i = 0; i < 300; ++i) text += "</d>";
  text += "</deep></q:settings><persons>";
  for (int i = 0; i < 300; ++i) {
    text += "<person id=\"" + std::to_string(i) + "\" q:sex=\"" + (i % 2 ? "m" : "") + "\"><names><name>" +
            filler(i % 12, i) + "</name><q:given>" + filler(8 + i % 60, i) + "</q:given></names><note>" +
            filler(i % 81, 3) + "</note><empty></empty><e/></person>";
  }
  text += "</persons><places><region name=\"north\">";
  for (int i = 0; i < 200; ++i) text += "<city n=\"" + std::to_string(i % 9) + "\">" + filler(i % 70, 5) + "</city>";
  text += "</region><region/></places><events>";
  for (int i = 0; i < 250; ++i) text += "<event id=\"" + std::to_string(i) + "\"><date>1900</date></event>";
  text += "</events></Family>";
  ASSERT_EQ(doc.parse(nullptr, text.c_str()), 0);
  XmlNode* pooled = add(doc, root_of(doc), "pooled");
  add(doc, pooled, "short", "abc");
  add(doc, pooled, "seven", "1234567");
  add(doc, pooled, "none", "");
  attr(doc, pooled, "blank", "");
}

// The copy has the source's names, flags (no kept index's) and texts (an
// empty one as none), node for node, and shares no text with it (within
// one document, only the pool's shared short texts).
void expect_same_nodes(const XmlNode* copy, const XmlNode* source, bool one_document, int depth = 0) {
  size_t compared = 0;
  for (; copy && source; copy = copy->next, source = source->next, ++compared) {
    SCOPED_TRACE(std::string(source->local_name()) + " at depth " + std::to_string(depth));
    ASSERT_TRUE(copy->same_name(source));
    EXPECT_EQ(copy->flags & ~XmlNode::kInlineText, source->flags & (XmlNode::kAttribute | XmlNode::kHasText));
    const std::string copy_text = copy->text() ? copy->text() : "", source_text = source->text() ? source->text() : "";
    ASSERT_EQ(copy_text, source_text);
    if (copy_text.empty()) {
      EXPECT_EQ(copy->text(), nullptr);
    } else {
      if (!one_document || !copy->text_shared) {
        EXPECT_NE(copy->text(), source->text());
      }
      EXPECT_EQ((copy->flags & XmlNode::kInlineText) != 0, copy_text.size() <= XmlNode::kInlineMax);
      EXPECT_EQ(copy->text_shared, copy_text.size() > XmlNode::kInlineMax && copy_text.size() <= MemBuf::kMaxShared);
    }
    expect_same_nodes(copy->child, source->child, one_document, depth + 1);
  }
  EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(source, nullptr);
}

struct CopyWay {
  const char* name;
  size_t slice;      // siblings of a job
  unsigned threads;  // slices::limit
};
constexpr CopyWay kCopyWays[] = {
    {"on this thread", 100000, 0},
    {"in slices of 7 on one thread", 7, 1},
    {"in slices of 7 on threads", 7, 0},
    {"in slices of 1 on 3 threads", 1, 3},
};

// A whole document copied into another serializes as its source, and
// changing or destroying either leaves the other as it was.
TEST(XmlCopy, WholeDocumentIsTheSameAndIndependent) {
  for (const CopyWay& way : kCopyWays) {
    SCOPED_TRACE(way.name);
    CopySlicing slicing(way.slice, way.threads);
    auto source = std::make_unique<xml>(0);
    make_source(*source);
    const std::string compact = text_of(*source), pretty = text_of(*source, nullptr, xml::kWriteLeafGroups);
    ASSERT_NE(compact.find("q:given"), std::string::npos);

    xml copy(0);
    ASSERT_EQ(copy.create(nullptr, "Family"), 0);
    ASSERT_EQ(copy.copy(0, "Family", *source, 0, "Family"), 0);
    EXPECT_EQ(text_of(copy), compact);
    EXPECT_EQ(text_of(copy, nullptr, xml::kWriteLeafGroups), pretty);
    expect_same_nodes(root_of(copy)->child, root_of(*source)->child, false);

    // Changes to the copy stay in it.
    ASSERT_EQ(copy.set_text(0, "Family/persons/person[id=3]/note", "changed in the copy"), 0);
    ASSERT_EQ(copy.set_attr(0, "Family/places/region/city[n=4]/n", "x"), 0);
    EXPECT_EQ(text_of(*source), compact);
    const std::string changed = text_of(copy);

    // Changes to the source, then its end, leave the copy as it was.
    ASSERT_EQ(source->set_text(0, "Family/persons/person[id=5]/names/name", "changed in the source"), 0);
    ASSERT_EQ(source->remove(0, "Family/persons/person[id=7]"), 0);
    ASSERT_EQ(source->set_text(0, "Family/settings/long", "short"), 0);
    EXPECT_EQ(text_of(copy), changed);
    source.reset();
    EXPECT_EQ(text_of(copy), changed);
    ASSERT_EQ(copy.append(0, "Family/events/event"), 0);
    ASSERT_EQ(copy.set_text(0, "Family/events/event[250]/date", "2000"), 0);
    ASSERT_EQ(copy.remove(0, "Family/persons/person[id=299]"), 0);
    EXPECT_NE(text_of(copy).find("<date/>2000"), std::string::npos);
  }
}

// Within one document the copy's lists come out whole, the source left as
// it was; the copy outlives the source's removal.
TEST(XmlCopy, WithinOneDocument) {
  for (const CopyWay& way : kCopyWays) {
    SCOPED_TRACE(way.name);
    CopySlicing slicing(way.slice, way.threads);
    xml doc(0);
    make_source(doc);
    const std::string persons = text_of(doc, "Family/persons");
    ASSERT_EQ(doc.copy(0, "Family/again", doc, 0, "Family/persons"), 0);
    EXPECT_EQ(text_of(doc, "Family/persons"), persons);
    expect_same_nodes(doc.find_node(0, "Family/again")->child, doc.find_node(0, "Family/persons")->child, true);
    std::string again = persons;  // compact: "<persons>...</>"
    again.replace(again.find("persons"), 7, "again");
    ASSERT_EQ(doc.remove(0, "Family/persons"), 0);
    EXPECT_EQ(text_of(doc, "Family/again"), again);
  }
}

// A kept index over the children of the copy's target is filled with the
// copied members; one over elements below the target is dropped, its
// look-ups answered by walking the copy.
TEST(XmlCopy, KeptIndexesOfTheTarget) {
  CopySlicing slicing(7, 0);
  xml source(0);
  make_source(source);
  xml doc(0);
  xmltest::make_family(doc, {{"1", "One"}, {"2", "Two"}});
  ASSERT_EQ(doc.keep_index(0, "Family/persons/person", "id"), 0);
  ASSERT_EQ(doc.copy(0, "Family/persons", source, 0, "Family/persons"), 0);
  EXPECT_TRUE(doc.kept_as_filled());
  char name[32];
  ASSERT_EQ(doc.get_text(0, "Family/persons/person[id=150]/names/name", name, sizeof name), 0);
  EXPECT_EQ(std::string(name), filler(150 % 12, 150));
  EXPECT_EQ(doc.select(0, "Family/persons/person[id=1000]"), 1);

  ASSERT_EQ(doc.copy(0, "Family", source, 0, "Family"), 0);
  EXPECT_TRUE(doc.kept_as_filled());
  ASSERT_EQ(doc.get_text(0, "Family/persons/person[id=299]/names/name", name, sizeof name), 0);
  EXPECT_EQ(std::string(name), filler(299 % 12, 299));
  EXPECT_EQ(text_of(doc), text_of(source));
}

}  // namespace
