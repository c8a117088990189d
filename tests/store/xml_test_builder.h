// Builds small xml trees for the engine's own tests, below the public
// operations, so that navigation can be tested on its own.
#pragma once

#include <cstring>
#include <new>

#include "store/xml.h"
#include "store/xml_node.h"

namespace xmltest {

inline XmlNode* root_of(xml& doc) { return doc.cursor_state(0)->root; }

// Appends an element (or attribute) at the end of the parent's children.
inline XmlNode* add(xml& doc, XmlNode* parent, const char* name, const char* text = nullptr,
                    bool attribute = false) {
  auto* n = new (doc.pool().alloc(nullptr, sizeof(XmlNode))) XmlNode;
  n->name_number = doc.pool().intern_number(name, std::strlen(name));
  if (attribute) n->flags |= XmlNode::kAttribute;
  if (text) {
    if (!attribute) n->flags |= XmlNode::kHasText;
    n->set_text_piece(doc.pool().strdup(text));
  }
  XmlNode** link = &parent->child;
  while (*link) link = &(*link)->next;
  *link = n;
  return n;
}

inline XmlNode* attr(xml& doc, XmlNode* parent, const char* name, const char* value) {
  return add(doc, parent, name, value, true);
}

// Family / persons / person (id, names/name) for each given person.
struct PersonSpec {
  const char* id;
  const char* name;
};

inline void make_family(xml& doc, std::initializer_list<PersonSpec> persons) {
  EXPECT_EQ(doc.create(nullptr, "Family"), 0);
  XmlNode* ps = add(doc, root_of(doc), "persons");
  for (const auto& p : persons) {
    XmlNode* person = add(doc, ps, "person");
    add(doc, person, "id", p.id);
    XmlNode* names = add(doc, person, "names");
    if (p.name) add(doc, names, "name", p.name);
  }
}

}  // namespace xmltest
