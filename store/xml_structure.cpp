// Adding, removing, emptying, copying and sorting elements.
#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "store/last_error.h"
#include "store/slices.h"
#include "store/strutil.h"
#include "store/trace.h"
#include "store/xml.h"
#include "store/xml_node.h"

namespace {

uint32_t count_before(const XmlNode* parent, const XmlNode* node) {
  uint32_t n = 0;
  for (const XmlNode* ch = parent->child; ch && ch != node; ch = ch->next) {
    if (ch->same_name(node)) ++n;
  }
  return n;
}

const XmlNode* next_namesake(const XmlNode* node) {
  for (const XmlNode* s = node->next; s; s = s->next) {
    if (s->same_name(node)) return s;
  }
  return nullptr;
}

bool in_subtree(const XmlNode* top, const XmlNode* node) {
  return top == node || any_below(top, [node](const XmlNode* n) { return n == node; });
}

int ascii_casecmp(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
    if (ca >= 'A' && ca <= 'Z') ca += 32;
    if (cb >= 'A' && cb <= 'Z') cb += 32;
    if (ca != cb) return ca < cb ? -1 : 1;
    if (!ca) return 0;
  }
}

}  // namespace

// A level index left stale by an insertion, removal or sort is counted
// again when it is needed.
uint32_t xml::level_index(Cursor& c, int level) {
  Level& l = c.levels[level];
  if (l.index == kStaleIndex) l.index = level > 0 ? count_before(c.levels[level - 1].node, l.node) : 0;
  return l.index;
}

void xml::mark_namesakes_stale(const XmlNode* parent, uint32_t name) {
  for (auto& c : cursors_) {
    for (int j = 1; c.root && j < c.depth; ++j) {
      if (c.levels[j - 1].node == parent && c.levels[j].node->name_number == name) c.levels[j].index = kStaleIndex;
    }
  }
}

// Before `removed` leaves its parent: a cursor rooted at it is released; one
// standing on it moves to its next namesake, which takes its place and index,
// or falls back to the parent's level.
void xml::detach_cursors(XmlNode* removed, XmlNode* parent) {
  XmlNode* successor = const_cast<XmlNode*>(next_namesake(removed));
  for (int k = 0; k < kMaxCursors; ++k) {
    Cursor& c = cursors_[k];
    if (!c.root) continue;
    if (c.root == removed) {
      release_cursor(static_cast<XmlCursorHandle>(k));
      continue;
    }
    int moved = -1;
    for (int j = 1; j < c.depth; ++j) {
      if (c.levels[j].node != removed) continue;
      if (successor) {
        c.levels[j].node = successor;
        c.depth = static_cast<uint8_t>(j + 1);
        moved = j;
      } else {
        c.depth = static_cast<uint8_t>(j);
      }
      break;
    }
    for (int j = 1; j < c.depth; ++j) {
      if (j != moved && c.levels[j - 1].node == parent && c.levels[j].node->same_name(removed)) {
        c.levels[j].index = kStaleIndex;
      }
    }
  }
}

// Returns a detached subtree to the pool. Cursors rooted anywhere inside it
// are released first, so that none is left in freed memory.
void xml::free_subtree(XmlNode* top) {
  ++edits_;
  XmlCursorHandle rooted[kMaxCursors];
  int rooted_count = 0;
  for (int k = 1; k < kMaxCursors; ++k) {
    if (cursors_[k].root && cursors_[k].root != cursors_[0].root)
      rooted[rooted_count++] = static_cast<XmlCursorHandle>(k);
  }
  // A leaf, as most removals are, needs no list of the nodes to come.
  std::vector<XmlNode*> pending;
  for (XmlNode* n = top; n;) {
    for (int r = 0; r < rooted_count; ++r) {
      if (cursors_[rooted[r]].root == n) release_cursor(rooted[r]);
    }
    if (n->child) pending.push_back(n->child);
    if (n != top && n->next) pending.push_back(n->next);
    kept_forget(n);
    drop_text(n);
    if (!prefixes_.empty()) prefixes_.erase(n);
    pool_.free(n, sizeof(XmlNode));
    if (pending.empty()) break;
    n = pending.back();
    pending.pop_back();
  }
  ++generation_;
}

void xml::remove_child(XmlNode* parent, XmlNode** link) {
  XmlNode* node = *link;
  detach_cursors(node, parent);
  *link = node->next;
  free_subtree(node);
  // The removed node may have been the key of a kept member.
  if (kept_count_ && (parent->flags & XmlNode::kKeptMember)) kept_rekey(parent);
}

int xml::unlink(XmlNode* parent, XmlNode* node) {
  // A kept member's predecessor is found from the mark below it.
  if (XmlNode** link = kept_count_ ? kept_link_to(parent, node) : nullptr) {
    remove_child(parent, link);
    return 0;
  }
  for (XmlNode** link = &parent->child; *link; link = &(*link)->next) {
    if (*link == node) {
      remove_child(parent, link);
      return 0;
    }
  }
  return err::fail(err::bad_data);
}

int xml::append(XmlCursorHandle cursor, const char* path) {
  Cursor* c = cursor_ptr(cursor);
  if (!c || !path || !*path) return err::fail(err::bad_parameter);
  std::string plain;
  if (apply_predicates(*c, path, plain)) return 1;
  const size_t slash = plain.rfind('/');
  if (slash == std::string::npos || slash + 1 == plain.size()) return err::fail(err::bad_data);
  Resolved rec;
  XmlNode* e = resolve(*c, plain, &rec);
  XmlNode* added;
  uint32_t index;
  if (e && rec.count >= 2) {
    XmlNode* parent = rec.levels[rec.count - 2].node;
    XmlNode* last = e;
    if (KeptIndex* kept = kept_count_ ? kept_by_name(parent, e->name_number) : nullptr) {
      // A kept index knows the last of the name: no walk through the list
      // (nor a count of the elements before the cursor's).
      last = kept_last(*kept);
      index = kStaleIndex;
    } else {
      index = rec.levels[rec.count - 1].index;
      if (index == kStaleIndex) index = count_before(parent, e);
      for (XmlNode* s = e->next; s; s = s->next) {
        if (s->same_name(e)) {
          last = s;
          ++index;
        }
      }
    }
    added = new_node_numbered(last->name_number, prefix_of(last), last->flags);
    if (!added) return 1;
    added->next = last->next;
    last->next = added;
    if (index != kStaleIndex) ++index;
    rec.count -= 1;
    kept_adopt(parent, added, true);
    if (links_count_) links_touch_levels(rec.levels.data(), rec.count);
  } else {
    XmlNode* parent = create_path(*c, std::string_view(plain).substr(0, slash), false, &rec);
    if (!parent) return 1;
    if (parent->is_attribute()) return err::fail(err::bad_data);
    parent->flags &= static_cast<uint8_t>(~XmlNode::kHasText);  // an element with children has no text
    const std::string_view name = std::string_view(plain).substr(slash + 1);
    added = new_node(name.data(), name.size(), prefix_of(parent), parent->flags);
    if (!added) return 1;
    parent->append_child(added);
    index = 0;
    kept_adopt(parent, added, true);
    kept_rekey_levels(rec.levels.data(), rec.count);  // the parent lost its text
  }
  if (rec.count >= kMaxLevels) return err::fail(err::bad_parameter);
  rec.levels[rec.count++] = {added, index};
  std::copy(rec.levels.begin(), rec.levels.begin() + rec.count, c->levels.begin());
  c->depth = static_cast<uint8_t>(rec.count);
  return 0;
}

int xml::append_doc(const char* path) { return append(0, path); }

int xml::insert(XmlCursorHandle cursor, const char* path) {
  Cursor* c = cursor_ptr(cursor);
  if (!c || !path || !*path) return err::fail(err::bad_parameter);
  std::string plain;
  if (apply_predicates(*c, path, plain)) return 1;
  const size_t slash = plain.rfind('/');
  if (slash == std::string::npos || slash + 1 == plain.size()) return err::fail(err::bad_data);
  Resolved rec;
  XmlNode* parent = resolve(*c, std::string_view(plain).substr(0, slash), &rec);
  if (!parent || parent->is_attribute()) return err::fail(err::bad_data);
  if (rec.count >= kMaxLevels) return err::fail(err::bad_parameter);
  const std::string_view name = std::string_view(plain).substr(slash + 1);
  Resolved at;
  XmlNode* e = resolve(*c, plain, &at);
  XmlNode* added;
  uint32_t index = 0;
  if (e) {
    index = at.levels[at.count - 1].index;
    if (index == kStaleIndex) index = count_before(parent, e);
    added = new_node_numbered(e->name_number, prefix_of(e), e->flags);
    if (!added) return 1;
    XmlNode** link = &parent->child;
    while (*link != e) link = &(*link)->next;
    added->next = e;
    *link = added;
    mark_namesakes_stale(parent, e->name_number);
    kept_adopt(parent, added, false);
  } else {
    added = new_node(name.data(), name.size(), prefix_of(parent), parent->flags);
    if (!added) return 1;
    parent->append_child(added);
    kept_adopt(parent, added, true);
  }
  // A new first child of the key's name may be a kept member's key now.
  if (kept_count_ && (parent->flags & XmlNode::kKeptMember)) kept_rekey(parent);
  if (links_count_) links_touch_levels(rec.levels.data(), rec.count);
  rec.levels[rec.count++] = {added, index};
  std::copy(rec.levels.begin(), rec.levels.begin() + rec.count, c->levels.begin());
  c->depth = static_cast<uint8_t>(rec.count);
  ++generation_;
  return 0;
}

int xml::remove(XmlCursorHandle cursor, const char* path) {
  Cursor* c = cursor_ptr(cursor);
  if (!c || !path || !*path) return err::fail(err::bad_parameter);
  std::string plain;
  if (apply_predicates(*c, path, plain)) return 1;
  Resolved rec;
  XmlNode* e = resolve(*c, plain, &rec);
  if (!e) return 0;
  if (e == c->root || rec.count < 2) return err::fail(err::bad_data);
  return unlink(rec.levels[rec.count - 2].node, e);
}

int xml::remove_and_next(XmlCursorHandle cursor, const char* path) {
  Cursor* c = cursor_ptr(cursor);
  if (!c || !path || !*path) return err::fail(err::bad_parameter);
  XmlNode* e = resolve(*c, path, nullptr);
  if (!e) return err::fail(err::bad_data);
  int level = -1;
  for (int i = 1; i < c->depth; ++i) {
    if (c->levels[i].node == e) level = i;
  }
  if (level < 0) return err::fail(err::bad_data);
  const bool has_next = next_namesake(e) != nullptr;
  if (unlink(c->levels[level - 1].node, e)) return 1;
  return has_next ? 0 : err::fail(err::bad_data);
}

int xml::clear_element(XmlCursorHandle cursor, const char* path) {
  Cursor* c = cursor_ptr(cursor);
  if (!c || !path || !*path) return err::fail(err::bad_parameter);
  std::string plain;
  if (apply_predicates(*c, path, plain)) return 1;
  Resolved rec;
  XmlNode* e = resolve(*c, plain, &rec);
  if (!e) return 0;
  for (auto& other : cursors_) {
    if (!other.root) continue;
    if (other.root == e) {
      other.depth = std::min<uint8_t>(other.depth, 1);
      continue;
    }
    for (int i = 0; i < other.depth; ++i) {
      if (other.levels[i].node == e) {
        other.depth = static_cast<uint8_t>(i + 1);
        break;
      }
    }
  }
  if (e->text() && *e->text()) {
    drop_text(e);
    e->set_text_piece(pool_.strdup(nullptr));
  }
  XmlNode* ch = e->child;
  e->child = nullptr;
  while (ch) {
    XmlNode* next = ch->next;
    free_subtree(ch);
    ch = next;
  }
  kept_rekey_levels(rec.levels.data(), rec.count);
  ++generation_;
  return 0;
}

// Copies of subtrees from one document into another (or the same): on the
// calling thread, or, for the long lists of a large document, on a few
// threads, each into a pool of its own that the document then takes over.
struct xml::Copier {
  Copier(const xml& from, MemBuf& into, bool names_held) : source(from), pool(into), same_pool(names_held) {
    held.fill(NameTable::kNone);
  }

  // A copy of the node without its children and siblings: its name, prefix,
  // flags (no kept index's) and text; an empty text is left out. Null with
  // err::memory when the table of names is full.
  XmlNode* node(const XmlNode* src) {
    const uint32_t number = src->name_number;
    // Names have the same numbers in every document; the pool must hold each
    // distinct one, which a small cache settles once per name rather than per node.
    if (!same_pool) {
      uint32_t& slot = held[number & 255];
      if (slot != number) {
        const std::string_view name = NameTable::view(number);
        if (pool.intern_number(name.data(), name.size()) == NameTable::kNone) return failed();
        slot = number;
      }
    }
    const char* prefix = nullptr;
    if (!source.prefixes_.empty()) {
      if (const char* source_prefix = source.prefix_of(src)) {
        prefix = same_pool ? source_prefix : pool.intern(source_prefix);
        if (!prefix) return failed();
      }
    }
    XmlNode* n = XmlNode::make(pool, number, src->flags);
    if (!n) return failed();
    if (src->flags & XmlNode::kInlineText) {
      // Its length is at most kInlineMax: no search through a pool text.
      if (src->text_bytes[0]) n->set_inline_text(src->text_bytes, strnlen(src->text_bytes, XmlNode::kInlineMax));
    } else if (const char* text = src->text_piece(); text && *text) {
      n->set_text_copy(pool, text, std::strlen(text));
    }
    if (prefix && *prefix) prefixes.emplace_back(n, prefix);
    return n;
  }

  // Copies the siblings from first up to end (null: the list's end), each
  // with its subtree, into a chain at *head; *last: the chain's last node.
  // Nodes are made in document order, each record's subtree after it, as a
  // parse lays them out. False with err::memory on failure.
  bool list(const XmlNode* first, const XmlNode* end, XmlNode** head, XmlNode** last) {
    XmlNode** link = head;
    for (const XmlNode* src = first; src != end; src = src->next) {
      src->prefetch_following();
      XmlNode* n = node(src);
      if (!n) return false;
      *link = n;
      link = &n->next;
      *last = n;
      if (src->child && !subtree(src, n)) return false;
    }
    return true;
  }

  // Copies the children of src below its fresh copy n. Walks with its own
  // stack: documents read from files may nest deeply.
  bool subtree(const XmlNode* src, XmlNode* n) {
    stack.push_back({src->child, &n->child});
    while (!stack.empty()) {
      Frame& frame = stack.back();
      const XmlNode* at = frame.src;
      if (!at) {
        stack.pop_back();
        continue;
      }
      XmlNode* made = node(at);
      if (!made) return false;
      *frame.link = made;
      frame.src = at->next;
      frame.link = &made->next;
      if (at->child) stack.push_back({at->child, &made->child});
    }
    return true;
  }

  XmlNode* failed() {
    g_last_error = err::memory;
    error = err::memory;
    return nullptr;
  }

  struct Frame {
    const XmlNode* src;
    XmlNode** link;
  };
  const xml& source;
  MemBuf& pool;
  bool same_pool;  // the source's names are held by the pool that keeps the copy
  std::array<uint32_t, 256> held;
  std::vector<Frame> stack;
  // The copies that have a prefix, set by the document's thread.
  std::vector<std::pair<XmlNode*, const char*>> prefixes;
  int error = 0;
};

std::atomic<size_t>& xml::copy_slice_children() {
  static std::atomic<size_t> children{1024};
  return children;
}

namespace {

// A stretch of siblings (first up to end) copied below a parent's copy.
struct CopyJob {
  const XmlNode* first;
  const XmlNode* end;
  XmlNode* parent;
  XmlNode* head = nullptr;
  XmlNode* last = nullptr;
  int error = 0;
};

// Levels below the copied element whose short lists are copied node by node
// on the document's thread; their long lists, and everything deeper, are
// cut into jobs.
constexpr int kPlannedLevels = 2;
// The blocks of a copying thread's pool: two huge pages with the block's
// header, few enough for the system to map; the last one's unused tail is
// left to the document's free pieces.
constexpr uint32_t kCopyBlock = (4u << 20) - 256;
constexpr unsigned kCopyThreads = 8;

}  // namespace

// Copies the children of `from` (of `source`) below `to`, in order. The
// first levels' short lists are copied here; the rest goes in jobs of at
// most copy_slice_children() siblings. Long lists are copied on a few
// threads, each making nodes in a pool of its own that this document then
// takes over: one thread walks the lists to cut them into jobs, which the
// others copy meanwhile.
XmlNode* xml::copy_children(const XmlNode* from, XmlNode* to, const xml& source) {
  ++edits_;
  const bool same_pool = &source == this;
  Copier here(source, pool_, same_pool);
  const size_t slice = std::max<size_t>(copy_slice_children(), 1);
  // Stable: a job is copied while later ones are added.
  std::deque<CopyJob> jobs;
  struct LongList {
    const XmlNode* src;
    XmlNode* dst;
  };
  std::vector<LongList> long_lists;
  const auto take_prefixes = [this](const Copier& copier) {
    for (const auto& [node, prefix] : copier.prefixes) prefixes_[node] = prefix;
  };

  struct Planned {
    const XmlNode* src;
    XmlNode* dst;
    int level;
  };
  std::vector<Planned> plan{{from, to, 0}};
  std::vector<const XmlNode*> siblings;
  while (!plan.empty()) {
    const Planned p = plan.back();
    plan.pop_back();
    siblings.clear();
    for (const XmlNode* ch = p.src->child; ch && siblings.size() <= slice; ch = ch->next) siblings.push_back(ch);
    if (siblings.size() > slice) {
      long_lists.push_back({p.src, p.dst});
      continue;
    }
    if (p.level == kPlannedLevels) {
      if (!siblings.empty()) jobs.push_back({siblings.front(), nullptr, p.dst});
      continue;
    }
    XmlNode** link = &p.dst->child;
    for (const XmlNode* ch : siblings) {
      XmlNode* n = here.node(ch);
      if (!n) {
        take_prefixes(here);
        return nullptr;
      }
      *link = n;
      link = &n->next;
      if (ch->child) plan.push_back({ch, n, p.level + 1});
    }
  }

  std::vector<std::unique_ptr<MemBuf>> pools;
  std::vector<std::unique_ptr<Copier>> copiers;
  if (long_lists.empty()) {
    for (CopyJob& job : jobs) {
      if (!here.list(job.first, job.end, &job.head, &job.last)) {
        job.error = here.error;
        break;
      }
    }
  } else {
    const size_t threads = slices::count_for(kCopyThreads, 1, kCopyThreads);
    for (size_t t = 0; t < threads; ++t) {
      pools.push_back(std::make_unique<MemBuf>(MemBuf::kMinBlock, MemBuf::Blocks::shared));
      pools.back()->raise_growth_size(kCopyBlock);
      copiers.push_back(std::make_unique<Copier>(source, *pools.back(), same_pool));
    }
    std::mutex lock;
    std::condition_variable more;
    size_t next = 0;  // the first job no thread has taken
    bool cut = false;
    // The first thread cuts the lists, a walk that waits on memory at each
    // sibling (read ahead), before it copies too; jobs are taken in order
    // as threads come free, the lists' records differing in size. Should a
    // thread not be made, its work runs before the others' on this thread:
    // the cutting never waits for a copier.
    slices::run(threads, threads, [&](size_t t, size_t, size_t) {
      if (t == 0) {
        const auto add = [&](const XmlNode* first, const XmlNode* end, XmlNode* parent) {
          {
            std::lock_guard<std::mutex> hold(lock);
            jobs.push_back({first, end, parent});
          }
          more.notify_one();
        };
        for (const LongList& list : long_lists) {
          const XmlNode* first = list.src->child;
          size_t n = 0;
          for (const XmlNode* ch = first; ch; ch = ch->next, ++n) {
            ch->prefetch_following();
            if (n == slice) {
              add(first, ch, list.dst);
              first = ch;
              n = 0;
            }
          }
          add(first, nullptr, list.dst);
        }
        {
          std::lock_guard<std::mutex> hold(lock);
          cut = true;
        }
        more.notify_all();
      }
      Copier& copier = *copiers[t];
      for (;;) {
        CopyJob* job;
        {
          std::unique_lock<std::mutex> hold(lock);
          more.wait(hold, [&] { return next < jobs.size() || cut; });
          if (next == jobs.size()) return;
          job = &jobs[next++];
        }
        if (!copier.list(job->first, job->end, &job->head, &job->last)) {
          job->error = copier.error;
          return;
        }
      }
    });
    // Whatever was made is linked, as a copy made here would be when it failed.
    for (auto& pool : pools) pool_.adopt(*pool);
  }
  // Each parent's jobs follow one another, in the order of its children.
  int error = 0;
  XmlNode* parent = nullptr;
  XmlNode** link = nullptr;
  for (const CopyJob& job : jobs) {
    if (job.parent != parent) {
      parent = job.parent;
      link = &parent->child;
    }
    if (job.head) {
      *link = job.head;
      link = &job.last->next;
    }
    if (job.error && !error) error = job.error;
  }
  take_prefixes(here);
  for (const auto& copier : copiers) take_prefixes(*copier);
  if (error) {
    g_last_error = error;
    return nullptr;
  }
  return to;
}

int xml::copy(XmlCursorHandle cursor, const char* path, xml& source, XmlCursorHandle source_cursor,
              const char* source_path) {
  Cursor* c = cursor_ptr(cursor);
  if (!c || !path || !*path || !source_path || !*source_path || source_cursor >= kMaxCursors) {
    return err::fail(err::bad_parameter);
  }
  // The same cursor on both sides: the source's predicates must not move the target.
  XmlCursorHandle from = source_cursor;
  const bool temporary = &source == this && source_cursor == cursor;
  if (temporary && clone_cursor(&from, cursor)) return 1;
  struct Release {
    xml& doc;
    XmlCursorHandle handle;
    bool active;
    ~Release() {
      if (active) doc.release_cursor(handle);
    }
  } release{*this, from, temporary};

  bool predicate_failed = false;
  XmlNode* s = source.resolve_full(source.cursors_[from], source_path, &predicate_failed);
  if (predicate_failed) return 1;
  if (!s) return 0;
  std::string plain;
  if (apply_predicates(*c, path, plain)) return 1;
  if (&source == this) {
    // Refuse a target that is the source or lies inside it, before anything is created.
    Resolved rec;
    XmlNode* existing = resolve(*c, plain, &rec);
    if (existing == s) return err::fail(err::bad_data);
    const XmlNode* deepest = existing;
    if (!deepest) {
      // the deepest node of the path that exists: the new target goes below it
      Cursor probe = *c;
      std::string_view rest(plain);
      while (!deepest) {
        const size_t slash = rest.rfind('/');
        if (slash == std::string_view::npos) break;
        rest = rest.substr(0, slash);
        deepest = resolve(probe, rest, nullptr);
      }
    }
    if (deepest && in_subtree(s, deepest)) return err::fail(err::bad_data);
  }
  Resolved target_rec;
  XmlNode* t = create_path(*c, plain, s->is_attribute(), &target_rec);
  if (!t) return 1;
  if (kept_count_) kept_before_replace(t);
  // The old text and children stay in the pool, detached, so that cursors
  // standing in them still see intact memory.
  const std::string text = s->text() ? s->text() : "";
  t->set_text_piece(nullptr);
  put_text(t, text.data(), text.size());
  t->flags = static_cast<uint8_t>((s->flags & ~(XmlNode::kKeptBits | XmlNode::kInlineText)) |
                                  (t->flags & (XmlNode::kKeptBits | XmlNode::kInlineText)));
  const char* source_prefix = source.prefix_of(s);
  set_prefix(t, source_prefix && &source != this ? pool_.intern(source_prefix) : source_prefix);
  t->child = nullptr;
  ++generation_;
  const bool copied = copy_children(s, t, source) != nullptr;
  if (kept_count_) {
    kept_after_replace(t);
    kept_rekey_levels(target_rec.levels.data(), target_rec.count);
  }
  return copied ? 0 : 1;
}

int xml::copy_from_doc(XmlCursorHandle cursor, const char* path, xml& source, const char* source_path) {
  return copy(cursor, path, source, 0, source_path);
}

int xml::sort(XmlCursorHandle cursor, const char* path, const char* key_path, int flags) {
  Cursor* c = cursor_ptr(cursor);
  if (!c || !path || !*path) return err::fail(err::bad_parameter);
  std::string plain;
  XmlNode* parent;
  std::string_view name;
  if (parent_of(*c, path, plain, &parent, &name)) return 1;

  struct Entry {
    XmlNode* node;
    const char* key;
  };
  std::vector<Entry> entries;
  std::vector<XmlNode*> before, after;  // the other children around the last sorted one
  for (XmlNode* ch = parent->child; ch; ch = ch->next) {
    if (!ch->name_is(name)) {
      after.push_back(ch);
      continue;
    }
    before.insert(before.end(), after.begin(), after.end());
    after.clear();
    const XmlNode* key = ch;
    if (key_path) {
      std::string_view rest(key_path);
      while (key && !rest.empty()) {
        const size_t cut = rest.find('/');
        const std::string_view comp = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        if (comp.empty()) continue;
        key = key->child_named(comp);
      }
    }
    entries.push_back({ch, key ? key->text() : nullptr});
  }
  if (entries.size() < 2) return 0;
  ++edits_;

  const bool descending = flags & kSortDescending;
  auto compare = [flags](const char* a, const char* b) {
    if (flags & kSortNumeric) {
      const int x = strutil::read_int(a), y = strutil::read_int(b);
      return x < y ? -1 : x > y ? 1 : 0;
    }
    if (flags & kSortBytes) return strutil::compare(a, b);
    return ascii_casecmp(a, b);
  };
  std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    if (!a.key || !b.key) {
      if (!a.key && !b.key) return false;
      return descending ? !a.key : !b.key;  // missing keys last, or first when descending
    }
    const int r = compare(a.key, b.key);
    return descending ? r > 0 : r < 0;
  });

  XmlNode** link = &parent->child;
  for (XmlNode* n : before) {
    *link = n;
    link = &n->next;
  }
  for (const Entry& e : entries) {
    *link = e.node;
    link = &e.node->next;
  }
  for (XmlNode* n : after) {
    *link = n;
    link = &n->next;
  }
  *link = nullptr;
  mark_namesakes_stale(parent, entries.front().node->name_number);
  for (auto& kept : kept_) {
    if (!kept || kept->parent != parent) continue;
    kept->last_known = kept->order_known = kept->marks_valid = false;
    kept->marks.clear();
  }
  ++generation_;
  return 0;
}
