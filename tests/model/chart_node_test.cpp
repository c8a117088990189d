#include "model/chart_graph.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<int32_t> items_of(const NodeList& l) { return {l.begin(), l.end()}; }

std::vector<int32_t> counting(size_t n, int32_t from) {
  std::vector<int32_t> v(n);
  std::iota(v.begin(), v.end(), from);
  return v;
}

// Sizes in place, at the edge and on the heap, each grown item by item and
// then copied, moved, cleared and assigned as the layout and the build do.
TEST(NodeList, KeepsItsItemsInPlaceAndOnTheHeap) {
  for (const size_t n : {0, 1, 3, 4, 6, 7, 40}) {
    SCOPED_TRACE(n);
    const std::vector<int32_t> want = counting(n, 100);
    NodeList l;
    for (int32_t v : want) l.push_back(v);
    ASSERT_EQ(items_of(l), want);
    EXPECT_EQ(l.size(), n);
    EXPECT_EQ(l.empty(), n == 0);
    EXPECT_GE(l.capacity(), n);
    EXPECT_TRUE(l == want);

    NodeList copy = l;
    copy.push_back(-1);
    EXPECT_EQ(items_of(l), want) << "a copy shares nothing";

    NodeList moved = std::move(copy);
    EXPECT_TRUE(copy.empty());
    ASSERT_EQ(moved.size(), n + 1);
    EXPECT_EQ(moved.back(), -1);
    copy.push_back(7);  // a list moved from is usable again
    EXPECT_EQ(items_of(copy), std::vector<int32_t>{7});

    NodeList assigned{1, 2, 3, 4, 5, 6, 7, 8};
    assigned = l;
    EXPECT_EQ(items_of(assigned), want);
    assigned = std::move(moved);
    EXPECT_EQ(assigned.size(), n + 1);
    assigned = assigned;  // self-assignment keeps the items
    EXPECT_EQ(assigned.size(), n + 1);

    const size_t room = l.capacity();
    l.clear();
    EXPECT_TRUE(l.empty());
    EXPECT_EQ(l.capacity(), room) << "clear keeps the room, as a vector's does";
    l.assign(want.rbegin(), want.rend());
    EXPECT_EQ(items_of(l), std::vector<int32_t>(want.rbegin(), want.rend()));
  }
}

TEST(NodeList, ReadsAsAVector) {
  NodeList l{5, 6, 7, 8};
  EXPECT_EQ(l.front(), 5);
  EXPECT_EQ(l.back(), 8);
  EXPECT_EQ(l[2], 7);
  EXPECT_EQ(l.at(3), 8);
  EXPECT_THROW((void)l.at(4), std::out_of_range);
  EXPECT_EQ(std::vector<int32_t>(l.rbegin(), l.rend()), (std::vector<int32_t>{8, 7, 6, 5}));
  EXPECT_FALSE(l == (NodeList{5, 6, 7}));
  EXPECT_TRUE(l != (std::vector<int32_t>{5, 6, 7, 9}));
  l = {1};
  EXPECT_EQ(items_of(l), std::vector<int32_t>{1});
}

// Texts on both sides of the room in place, of both widths; copied, moved
// and assigned into each other, and from a part of themselves.
template <class Char>
void check_texts(const std::vector<std::basic_string<Char>>& texts) {
  using Text = NodeText<Char>;
  for (const auto& want : texts) {
    SCOPED_TRACE(want.size());
    Text t(want);
    ASSERT_EQ(t.str(), want);
    EXPECT_EQ(t.size(), want.size());
    EXPECT_EQ(t.empty(), want.empty());
    EXPECT_TRUE(t == want);
    for (const auto& other : texts) {
      Text u(other);
      u = t;
      EXPECT_EQ(u.str(), want);
      Text v(other);
      v = std::move(u);
      EXPECT_EQ(v.str(), want);
      EXPECT_TRUE(u.empty());
      u = other;  // a text moved from takes a new one
      EXPECT_EQ(u.str(), other);
    }
    Text moved(std::move(t));
    EXPECT_EQ(moved.str(), want);
    EXPECT_TRUE(t.empty());
    if (!want.empty()) {
      moved = moved.view().substr(1);
      EXPECT_EQ(moved.str(), want.substr(1));
    }
    moved.clear();
    EXPECT_TRUE(moved.empty());
  }
}

TEST(NodeText, KeepsShortAndLongTexts) {
  check_texts<char16_t>(
      {u"", u"Ann", u"Kovacs\u00e9", u"Kovacs E", u"Kovacs Erzsebet Maria", std::u16string(35, u'x')});
  check_texts<char>({"", " - ", "1850 - 1901", "..1850?? - 1901", "..1850?? - ..1901??", std::string(300, 'y')});
}

TEST(NodeText, JoinsAndComparesAsAString) {
  const NodeText<char16_t> name(u"Ann");
  EXPECT_EQ(u"(" + name + u")", u"(Ann)");
  EXPECT_EQ(std::u16string(u"Kiss, ") + name, u"Kiss, Ann");
  EXPECT_TRUE(name == u"Ann");
  EXPECT_FALSE(name == NodeText<char16_t>(u"Anna"));
  EXPECT_EQ(name.view().find(u"nn"), 1u);
  EXPECT_EQ(name[0], u'A');
  EXPECT_EQ(name.back(), u'n');
}

// The photo and large-box texts live apart from the node: copies must not
// share them, and emptying both must leave no texts behind.
TEST(ChartBoxTexts, CopiesAndEmptiesTheTexts) {
  ChartNode main;
  main.set_photo("a.jpg");
  main.set_details({"1850", "Pecs", "", "", "smith"});
  ChartNode alias;
  alias.show_person_of(main);
  EXPECT_EQ(alias.photo(), "a.jpg");
  EXPECT_EQ(alias.detail(ChartNode::kOccupations), "smith");

  main.set_details({"1851", "", "", "", ""});
  EXPECT_EQ(alias.detail(ChartNode::kBornDate), "1850") << "the copy keeps its own texts";
  EXPECT_EQ(main.detail(ChartNode::kBornDate), "1851");
  EXPECT_EQ(main.detail(ChartNode::kDetailCount), "") << "outside the five";
  EXPECT_EQ(main.detail(-1), "");

  main.set_photo("");
  EXPECT_EQ(main.photo(), "");
  EXPECT_EQ(main.details().size(), static_cast<size_t>(ChartNode::kDetailCount));
  main.set_details({});
  EXPECT_TRUE(main.details().empty());

  alias.show_person_of(main);  // texts gone from the main node go from the copy
  EXPECT_EQ(alias.photo(), "");
  EXPECT_TRUE(alias.details().empty());
  EXPECT_EQ(alias.detail(ChartNode::kBornDate), "");
}

}  // namespace
