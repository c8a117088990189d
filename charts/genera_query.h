// The query of the chart of selected genera: a title and up to twelve items,
// each a person and whether his genus alone or also his ancestors' genera
// are shown; and the queries saved under their titles in the Family
// document:
//
//   Family/queries/query*   title (text); item* @pid @type
//
// A query is found by its title: the first query whose title equals it. The
// panel and the item dialog only show what is decided here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/xml.h"
#include "texts/text_ids.h"

namespace family {
class Database;
}

namespace chart {

// The kinds of an item: the person's genus; his genus and his ancestors'.
constexpr int kGenusKind = txt::kGenus;
constexpr int kAncestorsGeneraKind = txt::kAncestorsAndTheirGenera;

constexpr size_t kMaxQueryItems = 12;
constexpr size_t kMaxQueryTitle = 60;

struct QueryItem {
  int32_t person_id = 0;
  int32_t kind = kGenusKind;
  friend bool operator==(const QueryItem&, const QueryItem&) = default;
};

// At most max UTF-16 units, never half of a surrogate pair.
std::u16string cut_at_code_point(std::u16string_view text, size_t max);
// Without white space at either end.
std::u16string trim_blanks(std::u16string_view text);

// The persons the chart remembers between its builds (ids, 0 none): the one
// nearest the window's centre, the one nearest before him, the selected one.
struct RememberedPersons {
  int centre = 0;
  int second = 0;
  int selected = 0;
  friend bool operator==(const RememberedPersons&, const RememberedPersons&) = default;
};

class GeneraQuery {
 public:
  const std::u16string& title() const { return title_; }
  const std::vector<QueryItem>& items() const { return items_; }
  bool modified() const { return modified_; }
  RememberedPersons remembered;

  // Save is offered exactly for a changed query with a title.
  bool save_enabled() const { return modified_ && !title_.empty(); }
  // The Save button while a title is typed: also for a query with items and
  // a typed title other than its own, which Save stores them under.
  bool save_enabled(std::u16string_view typed_title) const;
  bool can_add() const { return items_.size() < kMaxQueryItems; }

  // An empty query of that title (cut to 60), not modified.
  void start(std::u16string_view title);
  // The query becomes the one item; an unknown kind counts as the genus.
  // The title and the modified flag stay.
  void set_single_item(int person_id, int kind);
  // Adds a chosen item. A person already in the query gets no second item:
  // the genus kind given turns his item into a genus item. False when
  // nothing changed (also with twelve items or no person).
  bool add_item(int person_id, int kind);
  // Changes the item of a row. When the person is in another row, that row
  // takes the genus kind given and the edited row goes. False for a row that
  // is not there or no person.
  bool edit_item(size_t row, int person_id, int kind);
  // Removes the item of a row; false for a row that is not there.
  bool remove_item(size_t row);
  // After the query was saved or loaded: not modified; the title as given
  // (cut to 60) and, for a loaded query, its items.
  void mark_saved(std::u16string_view title);
  void replace(std::u16string_view title, std::vector<QueryItem> items);
  // Empty, untitled, not modified.
  void clear();
  // The untitled query's items get a title (cut to 60): modified, so that
  // they are saved or offered for saving.
  void name(std::u16string_view title);

 private:
  void changed();
  std::u16string title_;
  std::vector<QueryItem> items_;
  bool modified_ = false;
};

// --- The saved queries in the Family document ---------------------------

// The titles of the saved queries in document order, trimmed.
std::vector<std::u16string> stored_query_titles(xml& family_doc);
// The items of the saved query of that title (at most twelve, in order;
// items without a person id are left out). False when there is none.
bool read_stored_query(xml& family_doc, std::u16string_view title, std::vector<QueryItem>* items);
// Stores the items under the title: the query of that title is found or
// appended and its items replaced. With no items the stored query of that
// title goes, and Family/queries with its last query. 0, or 1 when the
// document refused.
[[nodiscard]] int store_query(xml& family_doc, std::u16string_view title, std::span<const QueryItem> items);

// --- What the page does with them ---------------------------------------

// Saves the query under the title. With items it is stored and the database
// saved at once; with none the stored query of that title is removed (the
// next save writes it) and the query becomes untitled. The query is then
// not modified. 0, or 1 when the document refused.
[[nodiscard]] int save_query(family::Database& db, GeneraQuery& query, std::u16string_view title);

// Before another query is started or loaded, or the database closes: a
// changed query with a title and no items is saved (which deletes it)
// without a question; one with items is saved when ask() says yes.
// ask: null asks through the host with the text of the question.
void offer_to_save(family::Database& db, GeneraQuery& query, const std::function<bool()>& ask = nullptr);

// Loads the saved query of that title after the offer to save. Not modified
// afterwards in every case; a title that is not stored leaves the title and
// the items as they were. True when it was found.
bool load_query(family::Database& db, GeneraQuery& query, std::u16string_view title,
                const std::function<bool()>& ask = nullptr);

// The offer to save, then an empty query of that title.
void new_query(family::Database& db, GeneraQuery& query, std::u16string_view title,
               const std::function<bool()>& ask = nullptr);

// --- The query panel's rules -----------------------------------------------

// What leaving the title field (or Enter) does with its text: nothing for
// an empty or unchanged text (remembered: the text when the field got the
// focus), a saved title loads that query, any other starts a new one;
// except that the persons of an untitled query are not dropped: the query
// takes the new title (kName).
enum class TitleAction { kNothing, kLoad, kNew, kName };
TitleAction title_field_action(std::u16string_view text, std::u16string_view remembered,
                               std::span<const std::u16string> stored_titles, const GeneraQuery& query);

// A rectangle on the screen, right and bottom excluded.
struct PanelRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  friend bool operator==(const PanelRect&, const PanelRect&) = default;
};
// Where the panel goes to stay inside the chart: to the chart's nearer
// corner, by comparing the centres; its size stays.
PanelRect keep_panel_inside(const PanelRect& panel, const PanelRect& chart_client);

}  // namespace chart
