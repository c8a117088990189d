#include "model/chart_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<int32_t> items_of(std::span<const int32_t> l) { return {l.begin(), l.end()}; }

std::vector<int32_t> counting(size_t n, int32_t from) {
  std::vector<int32_t> v(n);
  std::iota(v.begin(), v.end(), from);
  return v;
}

// Lists of every size side by side in one pool, added one by one and as the
// build puts them from several slices into room made at once; an empty list
// takes nothing, and a copied handle reads the same items.
TEST(NodeLists, KeepsListsOfAnySizeAndEmptyOnesCostNothing) {
  const std::vector<size_t> sizes = {0, 1, 3, 4, 0, 40, 2};
  NodeLists pool;
  const size_t bare = pool.size();
  std::vector<NodeList> added;
  for (size_t i = 0; i < sizes.size(); ++i) added.push_back(pool.add(counting(sizes[i], 100 * int32_t(i))));
  size_t room = 0;
  for (size_t n : sizes) room += NodeLists::room_for(n);
  EXPECT_EQ(pool.size(), bare + room);
  EXPECT_TRUE(added[0].empty());
  EXPECT_EQ(added[0].at, 0u);

  size_t at = pool.grow(room);
  std::vector<NodeList> put;
  for (size_t i = 0; i < sizes.size(); ++i) put.push_back(pool.put(at, counting(sizes[i], 100 * int32_t(i))));
  EXPECT_EQ(at, pool.size()) << "the room made is filled exactly";

  for (size_t i = 0; i < sizes.size(); ++i) {
    SCOPED_TRACE(i);
    const std::vector<int32_t> want = counting(sizes[i], 100 * int32_t(i));
    EXPECT_EQ(items_of(pool[added[i]]), want);
    EXPECT_EQ(items_of(pool[put[i]]), want);
    EXPECT_EQ(added[i].empty(), want.empty());
    const NodeList copy = added[i];
    EXPECT_EQ(items_of(pool[copy]), want);
  }
  EXPECT_EQ(pool.unused(), 0u);
  pool.clear();
  EXPECT_EQ(pool.size(), bare);
  EXPECT_TRUE(pool[NodeList{}].empty());
}

// Lists replaced again and again, also from their own items or another
// node's, in a graph of a main node and its alias: each node keeps what it
// was last given, and the pool stays within a bound of what is in use.
TEST(NodeLists, ReplacedListsKeepTheirItemsAndThePoolStaysBounded) {
  ChartGraph g;
  g.nodes.resize(3);
  g.nodes[2].flags = ChartNode::kAlias;
  g.set_list(0, &ChartNode::aliases, {2});
  g.set_list(2, &ChartNode::aliases, {0});
  std::vector<int32_t> children, partners;
  size_t most = 0;
  for (int32_t round = 0; round < 20000; ++round) {
    children = counting(static_cast<size_t>(round % 9), round);
    g.set_list(0, &ChartNode::children, children);
    if (round % 3 == 0) {
      partners = counting(static_cast<size_t>(round % 5), -round);
      g.set_list(1, &ChartNode::partners, partners);
    }
    // From the pool itself, which the call may move.
    g.set_list(2, &ChartNode::children, g.children(0));
    g.set_list(1, &ChartNode::siblings, g.partners(1));
    most = std::max(most, g.list_pool.size());
  }
  EXPECT_EQ(items_of(g.children(0)), children);
  EXPECT_EQ(items_of(g.children(2)), children);
  EXPECT_EQ(items_of(g.partners(1)), partners);
  EXPECT_EQ(items_of(g.siblings(1)), partners);
  EXPECT_EQ(items_of(g.aliases(0)), std::vector<int32_t>{2});
  EXPECT_EQ(items_of(g.aliases(2)), std::vector<int32_t>{0});
  EXPECT_TRUE(g.nodes[1].children.empty());
  EXPECT_LT(most, 3 * 4096u) << "compacted once the unused part grew";
  g.set_list(0, &ChartNode::children, {});
  EXPECT_TRUE(g.nodes[0].children.empty());
  EXPECT_THROW(g.set_list(3, &ChartNode::children, {1}), std::out_of_range);
  g.clear();
  EXPECT_EQ(g.list_pool.size(), NodeLists().size());
}

// Names given again and again, and an alias node that shares its main
// node's name while another keeps one of its own: each reads what it was
// last given, across the compactions that keep the pool bounded.
TEST(NodeNames, ReplacedNamesKeepTheirUnitsAndAliasesTheirSharedName) {
  ChartGraph g;
  g.nodes.resize(4);
  for (int alias : {2, 3}) {
    g.nodes[alias].flags = ChartNode::kAlias;
    g.set_list(alias, &ChartNode::aliases, {1});
  }
  g.set_list(1, &ChartNode::aliases, {2, 3});
  g.set_name(0, u"Ann");
  g.set_name(3, u"Own name of the alias");
  std::u16string last;
  size_t most = 0;
  for (int round = 0; round < 20000; ++round) {
    last = u"Kovacs " + std::u16string(static_cast<size_t>(round % 28), static_cast<char16_t>(u'a' + round % 26));
    g.set_name(1, last);
    g.nodes[2].show_person_of(g.nodes[1]);
    if (round % 7 == 0) g.set_name(0, g.name(0));  // from the pool itself
    most = std::max(most, g.name_pool.size());
  }
  EXPECT_EQ(g.name(0), u"Ann");
  EXPECT_EQ(g.name(1), last);
  EXPECT_EQ(g.name(2), last);
  EXPECT_EQ(g.nodes[2].name.at, g.nodes[1].name.at) << "the alias still shares the name";
  EXPECT_EQ(g.name(3), u"Own name of the alias");
  EXPECT_LT(most, 3 * 4096u) << "compacted once the unused part grew";
  g.set_name(1, u"");
  EXPECT_TRUE(g.name(1).empty());
  EXPECT_EQ(g.name(2), last) << "a shared name stays while the copy uses it";
  EXPECT_THROW(g.set_name(4, u"x"), std::out_of_range);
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
