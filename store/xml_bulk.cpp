// Building fresh subtrees node by node, without a path per node.
#include "store/last_error.h"
#include "store/xml.h"
#include "store/xml_node.h"

const XmlNode* xml::add_child(const XmlNode* parent_in, std::string_view name, const char* text, bool attribute) {
  if (!parent_in || name.empty()) {
    g_last_error = err::bad_parameter;
    return nullptr;
  }
  // The node is this document's: only the engine changes it.
  XmlNode* parent = const_cast<XmlNode*>(parent_in);
  if (parent->is_attribute() || (!attribute && parent->has_text())) {
    g_last_error = err::bad_data;
    return nullptr;
  }
  XmlNode** link = &parent->child;
  for (; *link; link = &(*link)->next) {
    // A second attribute of a name would never be read: set_attr writes the
    // first.
    if (attribute && (*link)->name_is(name)) {
      g_last_error = err::bad_data;
      return nullptr;
    }
  }
  // As set_attr and set_text make them: an attribute has no prefix, an
  // element takes its parent's.
  XmlNode* node = attribute ? new_node(name.data(), name.size(), nullptr, XmlNode::kAttribute)
                            : new_node(name.data(), name.size(), prefix_of(parent), 0);
  if (!node) return nullptr;
  if (attribute || text) {
    store_text(node, text);
    if (!attribute) node->flags |= XmlNode::kHasText;
  }
  *link = node;
  kept_adopt(parent, node, true);
  // The new node may be the key of a kept member.
  if (kept_count_ && (parent->flags & XmlNode::kKeptMember)) kept_rekey(parent);
  return node;
}
