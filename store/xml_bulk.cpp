// Building fresh subtrees node by node, without a path per node: on this
// thread, or on others through builders whose pools the document takes over.
#include <cstring>
#include <vector>

#include "store/last_error.h"
#include "store/xml.h"
#include "store/xml_node.h"

namespace {

// What add_child refuses below parent, as an error code; 0 for nothing.
int refusal(const XmlNode* parent, std::string_view name, bool attribute) {
  if (!parent || name.empty()) return err::bad_parameter;
  if (parent->is_attribute() || (!attribute && parent->has_text())) return err::bad_data;
  return 0;
}

// The name as new_node takes it: up to a terminator within it.
std::string_view cut_name(std::string_view name) { return name.substr(0, strnlen(name.data(), name.size())); }

// The end of the sibling list from *link on; null when a node of the list
// has the name of that number (a second attribute of a name would never be
// read: set_attr writes the first). kNone checks nothing.
XmlNode** end_of(XmlNode** link, uint32_t attribute_name) {
  for (; *link; link = &(*link)->next) {
    if ((*link)->name_number == attribute_name) return nullptr;
  }
  return link;
}

// A node as the path writers make it, in the pool: an attribute always has
// a value (null reads as ""), an element a text only when given one.
XmlNode* fresh_node(MemBuf& pool, uint32_t number, const char* text, bool attribute) {
  XmlNode* node = XmlNode::make(pool, number, attribute ? XmlNode::kAttribute : 0);
  if (attribute || text) {
    if (!text) text = "";
    node->set_text_copy(pool, text, std::strlen(text));
    if (!attribute) node->flags |= XmlNode::kHasText;
  }
  return node;
}

}  // namespace

void xml::after_append(XmlNode* parent, XmlNode* first) {
  ++edits_;
  // As set_text and append make them: an element takes its parent's
  // prefix, an attribute none; so every element below takes it too.
  if (const char* prefix = prefix_of(parent)) {
    std::vector<XmlNode*> pending;
    for (XmlNode* n = first; n; n = n->next) pending.push_back(n);
    while (!pending.empty()) {
      XmlNode* n = pending.back();
      pending.pop_back();
      if (n->is_attribute()) continue;
      set_prefix(n, prefix);
      for (XmlNode* ch = n->child; ch; ch = ch->next) pending.push_back(ch);
    }
  }
  if (kept_count_ == 0) return;
  // The new nodes may be members of an index over the parent's children.
  // Below them nothing needs telling: a fresh subtree holds no kept parent,
  // and its nodes are no members, which are children of a kept parent. Below
  // a member, only a new child of the key's name may change its key.
  const KeptIndex* of_member = (parent->flags & XmlNode::kKeptMember) ? kept_of_member(parent) : nullptr;
  bool rekey = false;
  for (XmlNode* n = first; n; n = n->next) {
    kept_adopt(parent, n, true);
    rekey = rekey || (of_member && n->name_number == of_member->key);
  }
  if (rekey) kept_rekey(parent);
  if (links_count_) links_after_append(parent, first);
}

const XmlNode* xml::add_child(const XmlNode* parent_in, std::string_view name, const char* text, bool attribute) {
  name = cut_name(name);
  if (const int refused = refusal(parent_in, name, attribute)) {
    g_last_error = refused;
    return nullptr;
  }
  // The node is this document's: only the engine changes it.
  XmlNode* parent = const_cast<XmlNode*>(parent_in);
  // A name this document does not hold yet is no child's.
  XmlNode** link = end_of(&parent->child, attribute ? pool_.find_number(name) : NameTable::kNone);
  if (!link) {
    g_last_error = err::bad_data;
    return nullptr;
  }
  const uint32_t number = pool_.intern_number(name.data(), name.size());
  if (number == NameTable::kNone) {
    g_last_error = err::memory;
    return nullptr;
  }
  XmlNode* node = fresh_node(pool_, number, text, attribute);
  *link = node;
  after_append(parent, node);
  return node;
}

int xml::set_node_text(const XmlNode* parent_in, const XmlNode* node_in, const char* text) {
  if (!parent_in || !node_in) return err::fail(err::bad_parameter);
  if (node_in->is_attribute() || node_in->has_element_child()) return err::fail(err::bad_data);
  // The nodes are this document's: only the engine changes them.
  XmlNode* parent = const_cast<XmlNode*>(parent_in);
  XmlNode* node = const_cast<XmlNode*>(node_in);
  store_text(node, text);
  node->flags |= XmlNode::kHasText;
  // As from a cursor at the parent: the text may be the parent's kept key,
  // or a field of the member the parent lies in.
  const Level levels[2] = {{parent, 0}, {node, 0}};
  kept_rekey_levels(levels, 2);
  if (links_count_) links_touch_inside(parent);
  return 0;
}

int xml::remove_node(const XmlNode* parent, const XmlNode* node) {
  if (!parent || !node) return err::fail(err::bad_parameter);
  return unlink(const_cast<XmlNode*>(parent), const_cast<XmlNode*>(node));
}

// --- Builders ----------------------------------------------------------------------

xml::Builder::Builder(uint32_t block_size) : block_size_(block_size) {}

xml::Builder::~Builder() = default;

MemBuf& xml::Builder::pool() {
  // Its blocks outlive it in the document that attaches them.
  if (!pool_) {
    pool_ = std::make_unique<MemBuf>(block_size_, MemBuf::Blocks::shared);
    pool_->share_also(also_);
  }
  return *pool_;
}

void xml::Builder::share_also(const SharedTexts* texts) {
  also_ = texts;
  if (pool_) pool_->share_also(texts);
}

void xml::Builder::give_shared(SharedTexts& into) {
  if (pool_) pool_->give_shared(into);
}

uint32_t xml::Builder::number_of(std::string_view name) {
  // The few names of a kind of subtree, found by where the caller keeps
  // them (its literals) and their text compared once more, without hashing
  // the text.
  Name& n = names_[(reinterpret_cast<uintptr_t>(name.data()) >> 3) % names_.size()];
  if (n.text == name.data() && n.length == name.size() &&
      std::memcmp(NameTable::text(n.number), name.data(), name.size()) == 0) {
    return n.number;
  }
  const uint32_t number = pool().intern_number(name.data(), name.size());
  if (number == NameTable::kNone) {
    g_last_error = err::memory;
  } else {
    n = {name.data(), name.size(), number};
  }
  return number;
}

const XmlNode* xml::Builder::make(std::string_view name, const char* text, bool attribute) {
  name = cut_name(name);
  if (name.empty()) {
    g_last_error = err::bad_parameter;
    return nullptr;
  }
  const uint32_t number = number_of(name);
  return number == NameTable::kNone ? nullptr : fresh_node(pool(), number, text, attribute);
}

const XmlNode* xml::Builder::add_child(const XmlNode* built_parent, std::string_view name, const char* text,
                                       bool attribute) {
  name = cut_name(name);
  if (const int refused = refusal(built_parent, name, attribute)) {
    g_last_error = refused;
    return nullptr;
  }
  const uint32_t number = number_of(name);
  if (number == NameTable::kNone) return nullptr;
  // The parent is this builder's own. Subtrees are mostly made child after
  // child: an element goes after the last one made below the same parent.
  auto* parent = const_cast<XmlNode*>(built_parent);
  XmlNode** link = !attribute && parent == tail_parent_ && !*tail_
                       ? tail_
                       : end_of(&parent->child, attribute ? number : NameTable::kNone);
  if (!link) {
    g_last_error = err::bad_data;
    return nullptr;
  }
  XmlNode* node = fresh_node(pool(), number, text, attribute);
  *link = node;
  tail_parent_ = parent;
  tail_ = &node->next;
  return node;
}

int xml::Builder::append_to(const XmlNode* parent_in, const XmlNode* made_in) {
  if (!made_in) return err::fail(err::bad_parameter);
  auto* made = const_cast<XmlNode*>(made_in);
  if (const int refused = refusal(parent_in, NameTable::view(made->name_number), made->is_attribute())) {
    return err::fail(refused);
  }
  // Read only here; written by attach.
  auto* parent = const_cast<XmlNode*>(parent_in);
  const uint32_t attribute_name = made->is_attribute() ? made->name_number : NameTable::kNone;
  const bool continued = !runs_.empty() && runs_.back().parent == parent;
  XmlNode** end = nullptr;
  if (!continued || made->is_attribute()) {
    end = end_of(&parent->child, attribute_name);
    if (!end) return err::fail(err::bad_data);
  }
  if (continued) {
    Run& run = runs_.back();
    if (!end_of(&run.first, attribute_name)) return err::fail(err::bad_data);
    run.last->next = made;
    run.last = made;
    return 0;
  }
  runs_.push_back({parent, end, made, made});
  return 0;
}

int xml::attach(Builder& built, size_t runs) {
  if (built.pool_) pool_.adopt(*built.pool_);
  built.pool_.reset();
  built.names_ = {};
  built.tail_parent_ = nullptr;
  int refused = 0;
  for (; runs && built.linked_ < built.runs_.size(); --runs) {
    Builder::Run& run = built.runs_[built.linked_++];
    // Siblings linked since the run was begun, by earlier attaches: a
    // second attribute of a name among them is left out.
    XmlNode** link = run.end;
    for (; *link; link = &(*link)->next) {
      for (XmlNode** r = &run.first; *r;) {
        if ((*r)->is_attribute() && (*r)->same_name(*link)) {
          *r = (*r)->next;
          refused = 1;
        } else {
          r = &(*r)->next;
        }
      }
    }
    if (!run.first) continue;
    *link = run.first;
    after_append(run.parent, run.first);
  }
  if (built.linked_ == built.runs_.size()) {
    built.runs_.clear();
    built.linked_ = 0;
  }
  return refused ? err::fail(err::bad_data) : 0;
}
