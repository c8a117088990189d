#include "shell/persons_table.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "model/date_value.h"
#include "model/place_value.h"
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

std::u16string wide(std::string_view text, size_t max_chars) {
  std::u16string out = strutil::utf8_to_wide(text);
  if (out.size() > max_chars) out.resize(max_chars);
  return out;
}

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

}  // namespace

std::u16string display_name(xml& doc, XmlCursorHandle c) {
  const auto part = [&](const char* path) { return wide(text_at(doc, c, path), 80); };
  std::u16string surname = part("Family/persons/person/names/name/surn");
  const std::u16string given = part("Family/persons/person/names/name/givn");
  if (surname.empty() && given.empty()) surname = part("Family/persons/person/names/name");
  std::u16string name = surname;
  if (!surname.empty() && !given.empty()) {
    const std::string_view flag = text_at(doc, c, "Family/persons/person/names/name/sg");
    const bool sg = (equals_nocase(flag, "y") || equals_nocase(flag, "yes") || equals_nocase(flag, "true"));
    name += sg ? u" " : u",";
    if (!sg) name += u' ';
  }
  name += given;
  const std::u16string suffix = part("Family/persons/person/names/name/suff");
  if (!suffix.empty()) name += u" " + suffix;
  const std::u16string title = part("Family/persons/person/names/name/titl");
  if (!title.empty()) name += u" " + title;
  if (name.size() > 240) name.resize(240);
  return name;
}

Sex person_sex(xml& doc, XmlCursorHandle c) {
  const std::string_view sex = text_at(doc, c, "Family/persons/person/sex").substr(0, 16);
  if (sex == "male") return Sex::Male;
  if (sex == "female") return Sex::Female;
  return Sex::None;
}

std::u16string cell_text(xml& doc, XmlCursorHandle c, int column_id) {
  switch (column_id) {
    case kName:
      return display_name(doc, c);
    case kBirthDate:
      return date_cell(doc, c, "Family/persons/person/accessories/born/date");
    case kBirthPlace:
      return place_cell(doc, c, "Family/persons/person/accessories/born/place", place::kBirthPlace);
    case kDeathDate:
      return date_cell(doc, c, "Family/persons/person/accessories/dead/date");
    case kDeathPlace:
      return place_cell(doc, c, "Family/persons/person/accessories/dead/place", place::kDeathPlace);
    case kFather:
      return wide(text_at(doc, c, "Family/persons/person/accessories/father_name"), 240);
    case kMother:
      return wide(text_at(doc, c, "Family/persons/person/accessories/mother_name"), 240);
    case kProfession:
      return wide(text_at(doc, c, "Family/persons/person/accessories/occupations"), 120);
    case kAddresses:
      return wide(text_at(doc, c, "Family/persons/person/accessories/cities_names"), 1023);
    case kPartners:
      return wide(text_at(doc, c, "Family/persons/person/accessories/couples_names"), 1023);
    case kChildren:
      return wide(text_at(doc, c, "Family/persons/person/accessories/children_names"), 1023);
    case kLastModified:
      return last_modified(doc, c);
    default:
      return {};
  }
}

std::string text_sort_key(std::u16string_view text) {
  // First the characters' sort values (accented letters after their base
  // letter by weight, letters without regard to case), then the text itself.
  std::string key;
  key.reserve(text.size() * 4 + 1);
  for (char16_t ch : text) {
    char16_t base = ch;
    const int weight = strutil::fold_accent_w(ch, &base);
    append_value(key, 10u * ascii_lower(base) + static_cast<uint32_t>(weight));
  }
  key.push_back('\0');
  key += strutil::wide_to_utf8(text);
  return key;
}

std::string sort_key(xml& doc, XmlCursorHandle c, int column_id) {
  std::string key;
  if (column_id == kSex) {
    const Sex sex = person_sex(doc, c);
    key.push_back(sex == Sex::None ? 0 : sex == Sex::Female ? 1 : 2);
    return key;
  }
  if (column_id == kBirthDate || column_id == kDeathDate) {
    std::u16string raw;
    const std::u16string shown = date_cell(
        doc, c,
        column_id == kBirthDate ? "Family/persons/person/accessories/born/date"
                                : "Family/persons/person/accessories/dead/date",
        &raw);
    // The marks' rank, then the day, so that dates order by time whatever
    // their display form.
    const int rank = date::compare_markers(raw.c_str(), u"");
    append_number(key, static_cast<uint32_t>(rank) ^ 0x80000000u);
    append_number(key, static_cast<uint32_t>(date::to_jdn(raw.c_str())));
    return key + text_sort_key(shown);
  }
  return text_sort_key(cell_text(doc, c, column_id));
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
  doc_->build_index(cursor_, "Family/persons/person", "id");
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
      doc.get_text_ptr(walk.handle(), "Family/persons/person/id", &id);
      const long value = id ? std::strtol(id, nullptr, 10) : 0;
      if (value > 0 && value <= INT32_MAX) ids_.push_back(static_cast<int32_t>(value));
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
  Span span{static_cast<uint32_t>(key_pool_.size()), static_cast<uint32_t>(key.size())};
  key_pool_ += key;
  return span;
}

void PersonsTable::make_keys() {
  keys_.assign(ids_.size(), Span());
  key_pool_.clear();
  if (!doc_ || ids_.empty()) return;
  // One walk in document order; rows are matched by id.
  const int saved = g_last_error;
  ScopedCursor walk(*doc_);
  if (walk.open(0, "Family") == 0 && doc_->select(walk.handle(), "Family/persons/person") == 0) {
    do {
      const char* id_text = nullptr;
      doc_->get_text_ptr(walk.handle(), "Family/persons/person/id", &id_text);
      const long id = id_text ? std::strtol(id_text, nullptr, 10) : 0;
      const int row = id > 0 && id <= INT32_MAX ? find_row(static_cast<int>(id)) : -1;
      if (row >= 0) keys_[row] = store_key(sort_key(*doc_, walk.handle(), sort_column_));
    } while (doc_->next(walk.handle(), "Family/persons/person") == 0);
  }
  g_last_error = saved;
}

void PersonsTable::apply_sort() {
  std::vector<uint32_t> order(ids_.size());
  std::iota(order.begin(), order.end(), 0u);
  const bool up = ascending_;
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const int r = key_of(a).compare(key_of(b));
    return up ? r < 0 : r > 0;
  });
  std::vector<int32_t> ids(ids_.size());
  std::vector<Span> keys(ids_.size());
  for (size_t i = 0; i < order.size(); ++i) {
    ids[i] = ids_[order[i]];
    keys[i] = keys_[order[i]];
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
