// The import's compact element tree: texts in place and in the arena,
// children in circular lists, attributes in order.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "exchange/gedcom_tree.h"

namespace {

using gedcom::Node;
using gedcom::Tree;

std::string names(const Node* n) {
  std::string out;
  for (const Node* k : n->kids) out += std::string(k->text.view()) + ";";
  return out;
}

TEST(GedcomTree, TextsInPlaceAndLongOnesGrowByAppending) {
  Tree tree;
  Node* n = tree.make("note");
  const struct {
    std::string assign, append, expected;
  } cases[] = {
      {"", "", ""},
      {"short", "", "short"},
      {"exactly15bytes!", "", "exactly15bytes!"},
      {"exactly15bytes!", "x", "exactly15bytes!x"},
      {std::string(40, 'a'), std::string(100, 'b'), std::string(40, 'a') + std::string(100, 'b')},
      {std::string(3 << 20, 'c'), "end", std::string(3 << 20, 'c') + "end"},  // longer than a block
  };
  for (const auto& c : cases) {
    n->text = c.assign;
    n->text += c.append;
    EXPECT_EQ(n->text.view(), c.expected) << c.assign.size() << "+" << c.append.size();
  }
  // Many appends, and a text appended to itself.
  n->text = "";
  std::string expected;
  for (int i = 0; i < 2000; ++i) {
    n->text += "line " + std::to_string(i) + "\r\n";
    expected += "line " + std::to_string(i) + "\r\n";
  }
  EXPECT_EQ(n->text.view(), expected);
  n->text = "0123456789abcdefghij";
  n->text += n->text.view();
  EXPECT_EQ(n->text.view(), "0123456789abcdefghij0123456789abcdefghij");
  n->text = n->text.view().substr(5);
  EXPECT_EQ(n->text.view(), "56789abcdefghij0123456789abcdefghij");
}

TEST(GedcomTree, ChildrenKeepTheirOrderThroughEveryChange) {
  Tree tree;
  Node* list = tree.make("list");
  for (const char* t : {"a", "b", "c", "d"}) tree.add(list, "item")->text = t;
  EXPECT_EQ(names(list), "a;b;c;d;");
  EXPECT_EQ(list->kids.size(), 4u);
  Node* first = list->kids.front();
  list->remove(first);
  list->remove(list->last("item"));  // the last child: the list's handle moves
  EXPECT_EQ(names(list), "b;c;");
  list->kids.push_front(first);
  EXPECT_EQ(names(list), "a;b;c;");
  EXPECT_THROW(list->kids.push_back(first), std::logic_error) << "a node is in one list at a time";

  Node* other = tree.make("other");
  tree.add(other, "x")->text = "x";
  other->kids.splice_back(list->kids);
  EXPECT_EQ(names(other), "x;a;b;c;");
  EXPECT_TRUE(list->kids.empty());
  other->kids.erase_if([](const Node* k) { return k->text == "a" || k->text == "c"; });
  EXPECT_EQ(names(other), "x;b;");
  for (Node* k : other->kids.release()) list->kids.push_back(k);
  EXPECT_EQ(names(list), "x;b;");
  EXPECT_EQ(list->child("item")->text.view(), "b");
  EXPECT_EQ(list->child("missing"), nullptr);
  list->remove_all("item");
  EXPECT_EQ(names(list), "x;");
}

TEST(GedcomTree, AttributesAndCopies) {
  Tree tree;
  Node* n = tree.make("event");
  n->set_attr("id", "1");
  n->set_attr("type", "BIRT");
  n->set_attr("id", "a longer identifier than fits in place");
  n->erase_attr("type");
  n->set_attr("pid", "7");
  std::string attrs;
  for (const auto& a : n->attrs) attrs += std::string(tree.name(a.name_id)) + "=" + a.value.str() + ";";
  EXPECT_EQ(attrs, "id=a longer identifier than fits in place;pid=7;");
  EXPECT_EQ(n->attr("type"), nullptr);
  EXPECT_TRUE(tree.make("empty")->empty());
  Node* date = tree.add(n, "date");
  EXPECT_FALSE(n->empty());
  date->text = "1900";
  // Names match by their text, not by the literal's address.
  const std::string same_name = "date";
  EXPECT_EQ(n->child(same_name.c_str()), date);

  Node* copy = tree.copy(n);
  date->text = "1901";
  EXPECT_EQ(copy->text_of("date"), "1900");
  EXPECT_EQ(copy->attr_or_empty("pid"), "7");
  EXPECT_TRUE(copy->is("event"));
}

}  // namespace
