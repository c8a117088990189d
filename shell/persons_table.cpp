#include "shell/persons_table.h"

#include <algorithm>
#include <cstring>

#include "model/date_value.h"
#include "model/place_value.h"
#include "store/trace.h"
#include "store/datetime.h"
#include "store/last_error.h"
#include "store/strutil.h"

namespace persons {

const grid::LargeGridColumn kColumns[kColumnCount] = {
    {kSex, 1, 26, -1, 0},          {kName, 1, 200, 25, 0},        {kBirthDate, 1, 75, 25, 1},
    {kBirthPlace, 0, 75, 25, 1},   {kDeathDate, 1, 75, 25, 1},    {kDeathPlace, 0, 75, 25, 1},
    {kFather, 1, 150, 25, 1},      {kMother, 1, 150, 25, 1},      {kProfession, 1, 100, 25, 1},
    {kAddresses, 1, 100, 25, 1},   {kPartners, 1, 200, 25, 1},    {kChildren, 1, 200, 25, 1},
    {kLastModified, 1, 100, 25, 1},
};

int column_index(int column_id) {
  for (size_t i = 0; i < kColumnCount; ++i) {
    if (kColumns[i].id == column_id) return static_cast<int>(i);
  }
  return -1;
}

namespace {

constexpr size_t kCachedRows = 256;

// The stored text at a path under the person ("" when missing); reading never
// changes g_last_error.
std::string_view text_at(xml& doc, XmlCursorHandle c, const char* path) {
  const int saved = g_last_error;
  const char* text = nullptr;
  const bool found = doc.get_text_ptr(c, path, &text) == 0 && text;
  g_last_error = saved;
  return found ? std::string_view(text) : std::string_view();
}

// A cursor rooted at an element below the person, so that reading its parts
// does not walk the person's children again; not open when it is missing.
class Within {
 public:
  Within(xml& doc, XmlCursorHandle person, const char* path) : cursor_(doc) {
    KeepLastError keep;
    if (cursor_.open(person, path)) cursor_.release();  // missing: not open
  }
  bool ok() const { return cursor_.is_open(); }
  XmlCursorHandle handle() const { return cursor_.handle(); }

 private:
  ScopedCursor cursor_;
};

std::u16string date_cell(xml& doc, XmlCursorHandle c, const char* path, std::u16string* raw = nullptr) {
  DateValue value;
  const int saved = g_last_error;
  date::read_value(doc, c, path, &value);
  g_last_error = saved;
  if (raw) *raw = value.date ? value.date.get() : u"";
  char16_t out[date::kTempChars] = {};
  date::format_value(value, 0, out, date::kTempChars);
  return out;
}

std::u16string place_cell(xml& doc, XmlCursorHandle c, const char* path, int kind) {
  PlaceValue value;
  const int saved = g_last_error;
  place::read_value(doc, c, path, &value);
  g_last_error = saved;
  char16_t out[place::kTempChars] = {};
  place::format_value(value, kind, out, place::kTempChars);
  return out;
}

std::u16string last_modified(xml& doc, XmlCursorHandle c) {
  const std::string_view text = text_at(doc, c, "Family/persons/person/lastmod");
  if (text.empty()) return {};
  FileTime t = datetime::parse(std::string(text).c_str());
  if (!datetime::is_set(t)) return {};
  datetime::to_local(&t);
  return strutil::utf8_to_wide(datetime::format(t, "yyyy-mm-dd hh:ii"));
}

// Appends the value big-endian, so that byte order is numeric order.
void append_number(std::string& key, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) key.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Appends a character's sort value (below 2^20) as three bytes in numeric
// order, the first never 0, so that the 0 after the last one sorts first.
void append_value(std::string& key, uint32_t value) {
  key.push_back(static_cast<char>(((value >> 16) & 0x0F) + 1));
  key.push_back(static_cast<char>((value >> 8) & 0xFF));
  key.push_back(static_cast<char>(value & 0xFF));
}

bool equals_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
         });
}

char16_t ascii_lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// The sort value of one UTF-16 unit: its base letter without case, then the
// weight of its accent.
uint32_t sort_value(char16_t ch) {
  if (ch < 0x80) return 10u * ascii_lower(ch);
  char16_t base = ch;
  const int weight = strutil::fold_accent_w(ch, &base);
  return 10u * ascii_lower(base) + static_cast<uint32_t>(weight);
}

// Calls unit() for each UTF-16 unit of UTF-8 text, at most max_units of them;
// a byte that starts no valid sequence stands for itself.
template <typename Unit>
void for_each_unit(std::string_view text, size_t max_units, Unit unit) {
  size_t units = 0;
  for (size_t i = 0; i < text.size() && units < max_units;) {
    const auto b = static_cast<unsigned char>(text[i]);
    uint32_t cp = b;
    size_t len = 1;
    if (b >= 0xC0) {
      len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      if (i + len > text.size()) {
        len = 1;
      } else {
        cp = b & (0x3F >> (len - 1));
        for (size_t k = 1; k < len; ++k) {
          const auto c = static_cast<unsigned char>(text[i + k]);
          if ((c & 0xC0) != 0x80) {
            cp = b;
            len = 1;
            break;
          }
          cp = (cp << 6) | (c & 0x3F);
        }
      }
    }
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      if (units + 2 > max_units) break;
      unit(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      unit(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
      units += 2;
    } else {
      unit(static_cast<char16_t>(cp));
      ++units;
    }
    i += len;
  }
}

// The UTF-8 text cut to max_units UTF-16 units.
std::string_view cut_utf8(std::string_view text, size_t max_units) {
  size_t units = 0, i = 0;
  while (i < text.size() && units < max_units) {
    const auto b = static_cast<unsigned char>(text[i]);
    const size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    units += len == 4 ? 2 : 1;
    if (units > max_units) break;
    i = std::min(text.size(), i + len);
  }
  return text.substr(0, i);
}

}  // namespace

namespace {

// The display name in UTF-8.
std::string display_name_utf8(xml& doc, XmlCursorHandle c) {
  const Within name_element(doc, c, "Family/persons/person/names/name");
  if (!name_element.ok()) return {};
  const XmlCursorHandle n = name_element.handle();
  const auto part = [&](const char* path) { return cut_utf8(text_at(doc, n, path), 80); };
  std::string_view surname = part("name/surn");
  const std::string_view given = part("name/givn");
  if (surname.empty() && given.empty()) surname = part("name");
  std::string name(surname);
  if (!surname.empty() && !given.empty()) {
    const std::string_view flag = text_at(doc, n, "name/sg");
    const bool sg = equals_nocase(flag, "y") || equals_nocase(flag, "yes") || equals_nocase(flag, "true");
    name += sg ? " " : ", ";
  }
  name += given;
  for (const char* path : {"name/suff", "name/titl"}) {
    const std::string_view extra = part(path);
    if (extra.empty()) continue;
    name += ' ';
    name += extra;
  }
  return std::string(cut_utf8(name, 240));
}

// The path of a column whose cell is an element's text, with its limit.
struct TextColumn {
  int id;
  const char* path;
  size_t max_units;
};
constexpr TextColumn kTextColumns[] = {
    {kFather, "Family/persons/person/accessories/father_name", 240},
    {kMother, "Family/persons/person/accessories/mother_name", 240},
    {kProfession, "Family/persons/person/accessories/occupations", 120},
    {kAddresses, "Family/persons/person/accessories/cities_names", 1023},
    {kPartners, "Family/persons/person/accessories/couples_names", 1023},
    {kChildren, "Family/persons/person/accessories/children_names", 1023},
};

const TextColumn* text_column(int id) {
  for (const TextColumn& t : kTextColumns) {
    if (t.id == id) return &t;
  }
  return nullptr;
}

}  // namespace

std::u16string display_name(xml& doc, XmlCursorHandle c) { return strutil::utf8_to_wide(display_name_utf8(doc, c)); }

Sex person_sex(xml& doc, XmlCursorHandle c) {
  const std::string_view sex = text_at(doc, c, "Family/persons/person/sex").substr(0, 16);
  if (sex == "male") return Sex::Male;
  if (sex == "female") return Sex::Female;
  return Sex::None;
}

namespace {

// The element of a date column under "accessories".
const char* date_path(int column_id) {
  return column_id == kBirthDate ? "accessories/born/date" : column_id == kDeathDate ? "accessories/dead/date" : nullptr;
}

// A cell of the derived data, with the cursor rooted at "accessories".
std::u16string accessory_cell(xml& doc, XmlCursorHandle a, int column_id) {
  switch (column_id) {
    case kBirthDate:
    case kDeathDate:
      return date_cell(doc, a, date_path(column_id));
    case kBirthPlace:
      return place_cell(doc, a, "accessories/born/place", place::kBirthPlace);
    case kDeathPlace:
      return place_cell(doc, a, "accessories/dead/place", place::kDeathPlace);
    default:
      return {};
  }
}

}  // namespace

std::u16string cell_text(xml& doc, XmlCursorHandle c, int column_id) {
  if (column_id == kName) return display_name(doc, c);
  if (column_id == kLastModified) return last_modified(doc, c);
  if (column_id == kSex || column_index(column_id) < 0) return {};
  if (const TextColumn* t = text_column(column_id)) {
    return strutil::utf8_to_wide(cut_utf8(text_at(doc, c, t->path), t->max_units));
  }
  const Within accessories(doc, c, "Family/persons/person/accessories");
  return accessories.ok() ? accessory_cell(doc, accessories.handle(), column_id) : std::u16string();
}

namespace {

// The sort values of the characters, then the text itself.
void append_text_key(std::string& key, std::u16string_view text) {
  for (char16_t ch : text) append_value(key, sort_value(ch));
  key.push_back('\0');
  key += strutil::wide_to_utf8(text);
}

void append_text_key_utf8(std::string& key, std::string_view text) {
  for_each_unit(text, text.size() * 2, [&key](char16_t ch) { append_value(key, sort_value(ch)); });
  key.push_back('\0');
  key += text;
}

void append_sort_key(std::string& key, xml& doc, XmlCursorHandle c, int column_id) {
  if (column_id == kSex) {
    const Sex sex = person_sex(doc, c);
    key.push_back(sex == Sex::None ? 0 : sex == Sex::Female ? 1 : 2);
  } else if (column_id == kLastModified) {
    // The stored UTC time orders as its local display; no conversion needed.
    key += text_at(doc, c, "Family/persons/person/lastmod");
    key.push_back('\0');
  } else if (column_id == kBirthDate || column_id == kDeathDate) {
    std::u16string raw;
    std::u16string shown;
    const Within accessories(doc, c, "Family/persons/person/accessories");
    if (accessories.ok()) shown = date_cell(doc, accessories.handle(), date_path(column_id), &raw);
    // The marks' rank, then the day, so that dates order by time whatever
    // their display form.
    const int rank = date::compare_markers(raw.c_str(), u"");
    append_number(key, static_cast<uint32_t>(rank) ^ 0x80000000u);
    append_number(key, static_cast<uint32_t>(date::to_jdn(raw.c_str())));
    append_text_key(key, shown);
  } else if (column_id == kName) {
    append_text_key_utf8(key, display_name_utf8(doc, c));
  } else if (const TextColumn* t = text_column(column_id)) {
    append_text_key_utf8(key, cut_utf8(text_at(doc, c, t->path), t->max_units));
  } else {
    append_text_key(key, cell_text(doc, c, column_id));
  }
}

}  // namespace

std::string text_sort_key(std::u16string_view text) {
  std::string key;
  append_text_key(key, text);
  return key;
}

std::string text_sort_key_utf8(std::string_view text) {
  std::string key;
  append_text_key_utf8(key, text);
  return key;
}

std::string sort_key(xml& doc, XmlCursorHandle c, int column_id) {
  std::string key;
  append_sort_key(key, doc, c, column_id);
  return key;
}

// --- PersonsTable --------------------------------------------------------------

PersonsTable::~PersonsTable() { clear(); }

bool PersonsTable::ensure_cursor() {
  if (!doc_) return false;
  if (cursor_ != xml::kNoCursor) return true;
  const int saved = g_last_error;
  if (doc_->open_cursor(&cursor_, 0, "Family")) {
    cursor_ = xml::kNoCursor;
    g_last_error = saved;
    return false;
  }
  // Without the index a lookup walks the list: slower, never wrong.
  if (doc_->build_index(cursor_, "Family/persons/person", "id")) trace::error("persons", "no index on person ids");
  g_last_error = saved;
  return true;
}

bool PersonsTable::seek(int person_id) {
  if (person_id <= 0 || !ensure_cursor()) return false;
  const int saved = g_last_error;
  bool found = doc_->find_int(cursor_, "Family/persons/person", "id", person_id, true) == 0;
  // Without an index (every index slot taken) the search walks the list.
  if (!found) found = doc_->find_int(cursor_, "Family/persons/person", "id", person_id, false) == 0;
  g_last_error = saved;
  return found;
}

void PersonsTable::clear() {
  if (doc_ && cursor_ != xml::kNoCursor) doc_->release_cursor(cursor_);
  cursor_ = xml::kNoCursor;
  doc_ = nullptr;
  ids_.clear();
  ids_.shrink_to_fit();
  keys_.clear();
  keys_.shrink_to_fit();
  key_pool_.clear();
  key_pool_.shrink_to_fit();
  row_of_.clear();
  forget_cache();
}

void PersonsTable::fill(xml& doc) {
  const int column = sort_column_;
  const bool ascending = ascending_;
  clear();
  doc_ = &doc;
  sort_column_ = column;
  ascending_ = ascending;
  if (!ensure_cursor()) return;
  const int saved = g_last_error;
  ScopedCursor walk(doc);
  if (walk.open(0, "Family") == 0 && doc.select(walk.handle(), "Family/persons/person") == 0) {
    do {
      const char* id = nullptr;
      if (doc.get_text_ptr(walk.handle(), "Family/persons/person/id", &id)) id = nullptr;
      const int value = strutil::read_int(id);
      if (value > 0) ids_.push_back(value);
    } while (doc.next(walk.handle(), "Family/persons/person") == 0);
  }
  g_last_error = saved;
  if (sort_column_) sort(sort_column_, ascending_);
}

int PersonsTable::find_row(int person_id) const {
  if (row_of_.size() != ids_.size()) {
    row_of_.clear();
    row_of_.reserve(ids_.size());
    for (size_t i = 0; i < ids_.size(); ++i) row_of_.emplace_back(ids_[i], static_cast<int32_t>(i));
    std::sort(row_of_.begin(), row_of_.end());
  }
  const auto it = std::lower_bound(row_of_.begin(), row_of_.end(), std::pair<int32_t, int32_t>(person_id, INT32_MIN));
  return it != row_of_.end() && it->first == person_id ? it->second : -1;
}

void PersonsTable::forget_cache() {
  cache_.clear();
  cache_next_ = 0;
}

PersonsTable::CachedRow& PersonsTable::cached(int row) {
  const int id = person_id(row);
  for (CachedRow& entry : cache_) {
    if (entry.person == id) return entry;
  }
  if (cache_.size() < kCachedRows) {
    cache_.emplace_back();
    cache_next_ = cache_.size() - 1;
  } else {
    cache_next_ = (cache_next_ + 1) % kCachedRows;
  }
  CachedRow& entry = cache_[cache_next_];
  entry = CachedRow();
  entry.person = id;
  if (seek(id)) entry.sex = person_sex(*doc_, cursor_);
  return entry;
}

std::u16string PersonsTable::cell(int row, int column_id) {
  const int index = column_index(column_id);
  if (row < 0 || row >= row_count() || index < 0 || column_id == kSex) return {};
  CachedRow& entry = cached(row);
  if (!entry.made[index]) {
    entry.made[index] = true;
    if (seek(entry.person)) entry.cells[index] = cell_text(*doc_, cursor_, column_id);
  }
  return entry.cells[index];
}

Sex PersonsTable::sex(int row) {
  if (row < 0 || row >= row_count()) return Sex::None;
  return cached(row).sex;
}

std::string_view PersonsTable::key_of(size_t row) const {
  const Span& span = keys_[row];
  return std::string_view(key_pool_).substr(span.offset, span.length);
}

PersonsTable::Span PersonsTable::store_key(const std::string& key) {
  const size_t start = key_pool_.size();
  key_pool_ += key;
  return span_from(start);
}

PersonsTable::Span PersonsTable::span_from(size_t start) const {
  Span span;
  const size_t length = key_pool_.size() - start;
  for (size_t i = 0; i < 8; ++i) {
    span.prefix = (span.prefix << 8) | (i < length ? static_cast<unsigned char>(key_pool_[start + i]) : 0u);
  }
  span.offset = static_cast<uint32_t>(start);
  span.length = static_cast<uint32_t>(length);
  return span;
}

void PersonsTable::make_keys() {
  // One walk in document order gives every person's key; the rows are the
  // persons of the document, so they are taken from the same walk and equal
  // keys keep the document's order.
  keys_.clear();
  key_pool_.clear();
  row_of_.clear();
  if (!doc_) return;
  std::vector<int32_t> ids;
  ids.reserve(ids_.size());
  keys_.reserve(ids_.size());
  const int saved = g_last_error;
  ScopedCursor walk(*doc_);
  if (walk.open(0, "Family") == 0 && doc_->select(walk.handle(), "Family/persons/person") == 0) {
    do {
      const char* id_text = nullptr;
      if (doc_->get_text_ptr(walk.handle(), "Family/persons/person/id", &id_text)) id_text = nullptr;
      const int id = strutil::read_int(id_text);
      if (id <= 0) continue;
      ids.push_back(id);
      const size_t start = key_pool_.size();
      append_sort_key(key_pool_, *doc_, walk.handle(), sort_column_);
      keys_.push_back(span_from(start));
    } while (doc_->next(walk.handle(), "Family/persons/person") == 0);
  }
  g_last_error = saved;
  ids_.swap(ids);
}

void PersonsTable::apply_sort() {
  // The prefixes travel with the rows, so most comparisons touch nothing else.
  struct Entry {
    uint64_t prefix;
    uint32_t row;
  };
  std::vector<Entry> order(ids_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = {keys_[i].prefix, static_cast<uint32_t>(i)};
  const bool up = ascending_;
  std::stable_sort(order.begin(), order.end(), [&](const Entry& a, const Entry& b) {
    if (a.prefix != b.prefix) return up ? a.prefix < b.prefix : a.prefix > b.prefix;
    const int r = key_of(a.row).compare(key_of(b.row));
    return up ? r < 0 : r > 0;
  });
  std::vector<int32_t> ids(ids_.size());
  std::vector<Span> keys(ids_.size());
  for (size_t i = 0; i < order.size(); ++i) {
    ids[i] = ids_[order[i].row];
    keys[i] = keys_[order[i].row];
  }
  ids_.swap(ids);
  keys_.swap(keys);
  row_of_.clear();
}

void PersonsTable::sort(int column_id, bool ascending) {
  if (column_index(column_id) < 0) column_id = 0;
  sort_column_ = column_id;
  ascending_ = ascending;
  if (!column_id) {
    keys_.clear();
    key_pool_.clear();
    return;
  }
  row_of_.clear();
  make_keys();
  apply_sort();
}

PersonsTable::Update PersonsTable::update(const std::vector<int>& person_ids) {
  Update result;
  if (!doc_) return result;
  const bool sorted = sort_column_ != 0 && keys_.size() == ids_.size();
  bool sort_due = false;
  for (int id : person_ids) {
    const int row = find_row(id);
    const bool exists = seek(id);
    if (!exists) {
      if (row < 0) continue;
      ids_.erase(ids_.begin() + row);
      if (sorted) keys_.erase(keys_.begin() + row);
      row_of_.clear();
      result.rows_changed = true;
      continue;
    }
    if (row < 0) {
      ids_.push_back(id);
      if (sorted) keys_.push_back(store_key(sort_key(*doc_, cursor_, sort_column_)));
      row_of_.clear();
      result.rows_changed = true;
      sort_due = sort_due || sorted;
      continue;
    }
    if (sorted) {
      const std::string key = sort_key(*doc_, cursor_, sort_column_);
      if (key != key_of(row)) {
        keys_[row] = store_key(key);
        sort_due = true;
      }
    }
  }
  forget_cache();
  if (sort_due) {
    apply_sort();
    result.resorted = true;
  }
  return result;
}

}  // namespace persons
