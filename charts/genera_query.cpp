/*
 * Keeps an editable list of persons under a title and moves it to and from the Family document.
 * Adding, editing or removing an item raises the modified flag, and that flag together with a
 * title decides whether offer_to_save does anything. load_query and new_query make that offer
 * before they touch the query's contents, so pending edits are settled first. Loading and saving
 * cut the title to the same length before they look it up, so the query in hand and its stored
 * copy share one key. The title field and panel rules at the end only compute an answer and change
 * nothing.
 */
#include "charts/genera_query.h"

#include <algorithm>

#include "model/family.h"
#include "model/host.h"
#include "store/last_error.h"
#include "store/strutil.h"

namespace chart {

namespace {

bool is_blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }
bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

constexpr const char* kQueries = "Family/queries";
constexpr const char* kQuery = "Family/queries/query";

// Walks the saved queries: fn(cursor, position) with the cursor on each
// "queries/query" in turn, until it returns true.
template <typename Fn>
void each_query(xml& doc, Fn&& fn) {
  KeepLastError keep;
  XmlCursorHandle c = xml::kNoCursor;
  // If the queries cannot be opened, fn is not called and callers keep their defaults: -1 in
  // find_query, an empty list in stored_query_titles.
  if (doc.open_cursor(&c, 0, kQueries)) return;
  if (doc.select(c, "queries/query") == 0) {
    // Positions count from 0, as query_path expects. When fn returns true the loop ends before
    // next moves the cursor.
    for (int i = 0; !fn(c, i) && doc.next(c, "queries/query") == 0; ++i) {
    }
  }
  doc.release_cursor(c);
}

// A title that is missing or cannot be read counts as empty text, so callers need no null check.
const char* title_of(xml& doc, XmlCursorHandle c) {
  const char* t = nullptr;
  return doc.get_text_ptr(c, "queries/query/title", &t) == 0 && t ? t : "";
}

// The position of the first saved query of that title, -1 when none.
int find_query(xml& doc, std::u16string_view title) {
  // Compared as UTF-8 with the stored text exactly as it stands, so case and blanks matter.
  const std::string wanted = strutil::wide_to_utf8(title);
  int found = -1;
  each_query(doc, [&](XmlCursorHandle c, int i) {
    if (wanted != title_of(doc, c)) return false;
    found = i;
    return true;
  });
  return found;
}

// The index counts from 0: 2 gives Family/queries/query[2], the third query. Removing a query
// shifts the later ones, so an index must not be kept across a removal.
std::string query_path(int index) { return xml::format_path("%s[%d]", kQuery, index); }

}  // namespace

std::u16string cut_at_code_point(std::u16string_view text, size_t max) {
  if (text.size() <= max) return std::u16string(text);
  size_t n = max;
  // With max 60 and a high surrogate as the 60th unit, its low half would be cut off, so only 59
  // units are kept.
  if (n > 0 && is_high_surrogate(text[n - 1])) --n;
  return std::u16string(text.substr(0, n));
}

std::u16string trim_blanks(std::u16string_view text) {
  // In a text of blanks alone b runs up to e and the result is empty. Only the six ASCII blanks
  // count; a no-break space stays.
  size_t b = 0, e = text.size();
  while (b < e && is_blank(text[b])) ++b;
  while (e > b && is_blank(text[e - 1])) --e;
  return std::u16string(text.substr(b, e - b));
}

// --- The query ------------------------------------------------------------

void GeneraQuery::changed() {
  // The remembered persons belong to the chart of the old items; without them the rebuilt chart
  // falls back on the first item's person.
  remembered = {};
  modified_ = true;
}

bool GeneraQuery::save_enabled(std::u16string_view typed_title) const {
  const std::u16string typed = trim_blanks(typed_title);
  // The second case lets an untitled or renamed query be saved even when it is unmodified.
  return save_enabled() || (!items_.empty() && !typed.empty() && typed != title_);
}

void GeneraQuery::name(std::u16string_view title) {
  title_ = cut_at_code_point(title, kMaxQueryTitle);
  modified_ = true;
}

void GeneraQuery::start(std::u16string_view title) {
  title_ = cut_at_code_point(title, kMaxQueryTitle);
  items_.clear();
  modified_ = false;
}

void GeneraQuery::set_single_item(int person_id, int kind) {
  if (kind != kGenusKind && kind != kAncestorsGeneraKind) kind = kGenusKind;
  items_.assign(1, {person_id, kind});
  // Reset here and not through changed(), which would also mark the query modified and so have it
  // offered for saving.
  remembered = {};
}

bool GeneraQuery::add_item(int person_id, int kind) {
  if (!can_add() || person_id == 0) return false;
  if (kind != kAncestorsGeneraKind) kind = kGenusKind;
  // A person on an ancestors item who is added as genus has that item turned into a genus item,
  // and the result is true. The other way round nothing changes and the result is false.
  for (QueryItem& item : items_) {
    if (item.person_id != person_id) continue;
    // A genus item covers the person's own genus already; only the wider
    // kind gives way, and that change must be offered for saving.
    if (kind != kGenusKind || item.kind == kGenusKind) return false;
    item.kind = kGenusKind;
    changed();
    return true;
  }
  items_.push_back({person_id, kind});
  changed();
  return true;
}

bool GeneraQuery::edit_item(size_t row, int person_id, int kind) {
  if (row >= items_.size() || person_id == 0) return false;
  if (kind != kAncestorsGeneraKind) kind = kGenusKind;
  // Looks for the chosen person in another row. With rows A, B, C, changing row 0 to C as genus
  // makes C's item a genus item and removes row 0, leaving B, C. With the ancestors kind C keeps
  // the kind it has.
  for (size_t i = 0; i < items_.size(); ++i) {
    if (i == row || items_[i].person_id != person_id) continue;
    if (kind == kGenusKind) items_[i].kind = kGenusKind;
    // Erasing shifts the rows, so the other row is changed first and the loop is left at once.
    // remove_item also calls changed().
    return remove_item(row);
  }
  items_[row] = {person_id, kind};
  changed();
  return true;
}

bool GeneraQuery::remove_item(size_t row) {
  if (row >= items_.size()) return false;
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(row));
  changed();
  return true;
}

void GeneraQuery::mark_saved(std::u16string_view title) {
  title_ = cut_at_code_point(title, kMaxQueryTitle);
  modified_ = false;
}

void GeneraQuery::replace(std::u16string_view title, std::vector<QueryItem> items) {
  title_ = cut_at_code_point(title, kMaxQueryTitle);
  items_ = std::move(items);
  if (items_.size() > kMaxQueryItems) items_.resize(kMaxQueryItems);
  modified_ = false;
}

void GeneraQuery::clear() {
  title_.clear();
  items_.clear();
  modified_ = false;
}

// --- The saved queries ------------------------------------------------------

std::vector<std::u16string> stored_query_titles(xml& doc) {
  std::vector<std::u16string> titles;
  each_query(doc, [&](XmlCursorHandle c, int) {
    titles.push_back(trim_blanks(strutil::utf8_to_wide(title_of(doc, c))));
    // False keeps the walk going, so the list has an entry for each query, also for empty or
    // repeated titles.
    return false;
  });
  return titles;
}

bool read_stored_query(xml& doc, std::u16string_view title, std::vector<QueryItem>* items) {
  const int index = find_query(doc, title);
  if (index < 0) return false;
  KeepLastError keep;
  items->clear();
  XmlCursorHandle c = xml::kNoCursor;
  // The query exists even if its content cannot be opened, so the answer is still true, with no
  // items.
  if (doc.open_cursor(&c, 0, query_path(index).c_str())) return true;
  // Nothing here writes more than twelve; a damaged or merged file may hold
  // more, and the rest are left where they are.
  if (doc.select(c, "query/item") == 0) {
    do {
      QueryItem item;
      // In a do-while, continue goes to the condition, so the cursor still moves on. Skipped items
      // do not count toward the twelve.
      if (doc.get_attr_int(c, "query/item/pid", &item.person_id) || item.person_id == 0) continue;
      if (doc.get_attr_int(c, "query/item/type", &item.kind) || item.kind != kAncestorsGeneraKind)
        item.kind = kGenusKind;
      items->push_back(item);
    } while (items->size() < kMaxQueryItems && doc.next(c, "query/item") == 0);
  }
  doc.release_cursor(c);
  return true;
}

int store_query(xml& doc, std::u16string_view title_in, std::span<const QueryItem> items) {
  const std::u16string title = cut_at_code_point(title_in, kMaxQueryTitle);
  int index = find_query(doc, title);
  if (items.empty()) {
    if (index < 0) return 0;
    if (doc.remove(0, query_path(index).c_str())) return 1;
    KeepLastError keep;
    // Tested only after the removal, so the parent element goes together with its last query.
    if (!doc.exists(0, kQuery)) return doc.remove(0, kQueries);
    return 0;
  }
  if (index < 0) {
    if (doc.append(0, kQuery)) return 1;
    KeepLastError keep;
    // The new query was appended last, so its index is the count less one.
    if (doc.count(0, kQuery, &index)) return 1;
    --index;
    if (doc.set_text_w(0, (query_path(index) + "/title").c_str(), title.c_str())) return 1;
  }
  XmlCursorHandle c = xml::kNoCursor;
  if (doc.open_cursor(&c, 0, query_path(index).c_str())) return 1;
  int rc = 0;
  {
    KeepLastError keep;
    // Removes the first item until none is left. A refused removal must end the loop, as the item
    // would still exist and the loop would not finish.
    while (doc.exists(c, "query/item")) {
      if (doc.remove(c, "query/item")) {
        rc = 1;
        break;
      }
    }
  }
  for (size_t i = 0; rc == 0 && i < items.size() && i < kMaxQueryItems; ++i) {
    const std::string item = xml::format_path("query/item[%zu]", i);
    // The old items are gone, so the item just appended has index i. The || sets the attributes
    // only after a successful append and turns any error code into 1.
    rc = doc.append(c, "query/item") || doc.set_attr_int(c, (item + "/pid").c_str(), items[i].person_id) ||
         doc.set_attr_int(c, (item + "/type").c_str(), items[i].kind);
  }
  KeepLastError keep;
  doc.release_cursor(c);
  return rc;
}

// --- The page's operations ------------------------------------------------

int save_query(family::Database& db, GeneraQuery& query, std::u16string_view title) {
  const std::u16string cut = cut_at_code_point(title, kMaxQueryTitle);
  if (store_query(db.doc, cut, query.items())) return 1;
  if (query.items().empty()) {
    // Nothing left to show under the title: the query is untitled now, and
    // the removal reaches the file with the next save.
    query.mark_saved(u"");
    return 0;
  }
  // The query takes the cut title, the one it was stored under, so a later lookup by its own title
  // finds it.
  query.mark_saved(cut);
  family::save_database(db);
  return 0;
}

void offer_to_save(family::Database& db, GeneraQuery& query, const std::function<bool()>& ask) {
  if (!query.save_enabled()) return;
  if (!query.items().empty()) {
    const bool yes =
        ask ? ask() : model::tell(txt::kQueryChangedSave, nullptr, model::Buttons::KeepYesNo) == model::Answer::Yes;
    if (!yes) return;
  }
  KeepLastError keep;
  // A copy, because save_query takes a view and assigns the query's title while it runs.
  const std::u16string title = query.title();
  (void)save_query(db, query, title);
}

bool load_query(family::Database& db, GeneraQuery& query, std::u16string_view title, const std::function<bool()>& ask) {
  // Must come before the read: saving may change or remove the very query that is about to be
  // loaded.
  offer_to_save(db, query, ask);
  std::vector<QueryItem> items;
  const std::u16string cut = cut_at_code_point(title, kMaxQueryTitle);
  if (!read_stored_query(db.doc, cut, &items)) {
    query.mark_saved(query.title());
    return false;
  }
  query.replace(cut, std::move(items));
  return true;
}

void new_query(family::Database& db, GeneraQuery& query, std::u16string_view title, const std::function<bool()>& ask) {
  offer_to_save(db, query, ask);
  query.start(title);
}

// --- The query panel's rules -----------------------------------------------

TitleAction title_field_action(std::u16string_view text_in, std::u16string_view remembered,
                               std::span<const std::u16string> stored_titles, const GeneraQuery& query) {
  const std::u16string text = trim_blanks(text_in);
  if (text.empty() || text == trim_blanks(remembered)) return TitleAction::kNothing;
  // The text is trimmed, so the stored titles must be too, as stored_query_titles returns them.
  if (std::find(stored_titles.begin(), stored_titles.end(), text) != stored_titles.end()) return TitleAction::kLoad;
  return query.title().empty() && !query.items().empty() ? TitleAction::kName : TitleAction::kNew;
}

// The panel moves to a corner even if it already lies inside. For a panel from 310 to 410 in a
// chart from 0 to 400, the doubled centres are 720 and 400, so it goes right, to 300 to 400. Equal
// centres also go right or down.
PanelRect keep_panel_inside(const PanelRect& p, const PanelRect& c) {
  const int w = p.right - p.left, h = p.bottom - p.top;
  PanelRect r = p;
  // Centres compared doubled, so that no half pixel is lost.
  if (int64_t{p.left} + p.right < int64_t{c.left} + c.right) {
    r.left = c.left;
  } else {
    r.left = c.right - w;
  }
  if (int64_t{p.top} + p.bottom < int64_t{c.top} + c.bottom) {
    r.top = c.top;
  } else {
    r.top = c.bottom - h;
  }
  r.right = r.left + w;
  r.bottom = r.top + h;
  return r;
}

}  // namespace chart
