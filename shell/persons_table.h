// The rows of the persons list: one row per person of the open database,
// keyed by person id. Cells are made on demand from the person's element and
// derived data; sorting works on keys made once per sort for every row, so
// that a list of a million persons sorts without building a cell per row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/grid_layout.h"
#include "store/xml.h"
#include "texts/text_ids.h"

namespace persons {

// Column ids (their header text ids).
constexpr int kSex = txt::kPersonsSex;
constexpr int kName = txt::kPersonsName;
constexpr int kBirthDate = txt::kPersonsDateOfBirth;
constexpr int kBirthPlace = txt::kPersonsPlaceOfBirth;
constexpr int kDeathDate = txt::kPersonsDateOfDeath;
constexpr int kDeathPlace = txt::kPersonsPlaceOfDeath;
constexpr int kFather = txt::kPersonsFather;
constexpr int kMother = txt::kPersonsMother;
constexpr int kProfession = txt::kPersonsProfession;
constexpr int kAddresses = txt::kPersonsAddresses;
constexpr int kPartners = txt::kPersonsSpousesPartners;
constexpr int kChildren = txt::kPersonsChildren;
constexpr int kLastModified = txt::kPersonsLastModified;

constexpr size_t kColumnCount = 13;
extern const grid::LargeGridColumn kColumns[kColumnCount];
// The column's position in kColumns, -1 when unknown.
int column_index(int column_id);

enum class Sex { None, Male, Female };

// With the cursor on a person element (paths "persons/person/..."):
// the display name (surname, "," or " " when "sg", given name, suffix,
// title; the whole name when surname and given name are both empty).
std::u16string display_name(xml& doc, XmlCursorHandle person);
Sex person_sex(xml& doc, XmlCursorHandle person);
// The text of a column's cell (the sex column has none).
std::u16string cell_text(xml& doc, XmlCursorHandle person, int column_id);

// The sort key of a cell: byte strings whose order is the list's order.
// Texts compare without regard to case and accents, equal ones by their
// characters; dates by their marks, then by day, then as texts; the sex
// column: none, female, male.
std::string sort_key(xml& doc, XmlCursorHandle person, int column_id);
// The text part of a sort key alone, from UTF-16 or from UTF-8 (the same key
// for the same text).
std::string text_sort_key(std::u16string_view text);
std::string text_sort_key_utf8(std::string_view text);

class PersonsTable {
 public:
  PersonsTable() = default;
  ~PersonsTable();
  PersonsTable(const PersonsTable&) = delete;
  PersonsTable& operator=(const PersonsTable&) = delete;

  // One row per Family/persons/person of the document, in document order;
  // the current sort order is applied again. After attach on the same
  // document it only reads the document (no cursor opened, no index made),
  // so it may run beside other readers of it.
  void fill(xml& doc);
  // No rows, a cursor on the document with its index of person ids ready
  // for fill; false when the document has no family.
  bool attach(xml& doc);
  // No rows; the cursor on the document is given back (call before the
  // document is cleared).
  void clear();
  // Trades rows, keys, sort order and cursor with another table: a table
  // filled on another thread takes the place of the one a list shows.
  void swap(PersonsTable& other) noexcept;

  int row_count() const { return static_cast<int>(ids_.size()); }
  int person_id(int row) const { return row >= 0 && row < row_count() ? ids_[row] : 0; }
  // The row of a person, -1 when none.
  int find_row(int person_id) const;

  // Cells of a row, made when first asked and kept for a few hundred rows.
  std::u16string cell(int row, int column_id);
  Sex sex(int row);

  // Sorts by one column (0: none, document order kept).
  void sort(int column_id, bool ascending);
  int sort_column() const { return sort_column_; }
  bool ascending() const { return ascending_; }

  // Brings the rows of the listed persons up to date: a person that is gone
  // loses his row, a new one gets one, and when a changed value concerns
  // the sort column the list is sorted again.
  struct Update {
    bool rows_changed = false;
    bool resorted = false;
  };
  Update update(const std::vector<int>& person_ids);
  // True when an update of these persons would change only cells: none
  // comes or goes and no sort key changes.
  bool keeps_rows(const std::vector<int>& person_ids);

  // A row's sort key in the table's pool of keys.
  struct Span {
    uint64_t prefix = 0;  // the key's first 8 bytes, so most comparisons stay here
    uint32_t offset = 0;
    uint32_t length = 0;
  };

 private:
  struct CachedRow {
    int person = 0;
    Sex sex = Sex::None;
    std::array<std::u16string, kColumnCount> cells;
    std::array<bool, kColumnCount> made{};
  };

  // What an update does to a person's row: found at *row (-1: none), with
  // his new sort key in *key where the table is sorted.
  enum class RowChange { None, Gone, Added, Key, Cells };
  RowChange change_of(int id, int* row, std::string* key);
  // Places the cursor on the person; false when he is not in the document.
  bool seek(int person_id);
  bool ensure_cursor();
  std::string_view key_of(size_t row) const;
  // Bytes depth * 8 to depth * 8 + 7 of a row's key, big-endian, zeros past its end.
  uint64_t chunk(uint32_t row, size_t depth) const;
  Span store_key(const std::string& key);
  // The span of the pool from start to its end.
  Span span_from(size_t start) const;
  void make_keys();
  void apply_sort();
  CachedRow& cached(int row);
  void forget_cache();

  xml* doc_ = nullptr;
  XmlCursorHandle cursor_ = xml::kNoCursor;  // on Family/persons, indexed by id
  bool attached_ = false;                    // by attach, for the next fill
  std::vector<int32_t> ids_;
  int sort_column_ = 0;
  bool ascending_ = true;
  std::vector<Span> keys_;  // by row while sorted
  std::string key_pool_;
  mutable std::vector<std::pair<int32_t, int32_t>> row_of_;  // (id, row) sorted; empty: to build
  std::vector<CachedRow> cache_;
  size_t cache_next_ = 0;
};

}  // namespace persons
