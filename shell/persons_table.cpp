#include "shell/persons_table.h"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>

#include "model/date_text.h"
#include "model/date_value.h"
#include "model/node_read.h"
#include "model/place_value.h"
#include "model/schema.h"
#include "store/datetime.h"
#include "store/last_error.h"
#include "store/slices.h"
#include "store/strutil.h"
#include "store/trace.h"
#include "store/xml_node.h"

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

// The person elements are read by walking their nodes, not by paths: a path
// lookup per field per row made sorting a large list slow. Each read below
// takes the first node of a name and accepts it as the matching path reader
// does, so the cells and keys stay those of the path readers.

// A child (attribute or element) of the name, as a path component finds it.
const XmlNode* child_of(const XmlNode* node, std::string_view name) { return node ? node->child_named(name) : nullptr; }

// The text of an attribute or of an element with the text flag; "" otherwise.
std::string_view text_of(const XmlNode* node) {
  const char* text = node ? node->text_or_null() : nullptr;
  return text ? std::string_view(text) : std::string_view();
}

// A value part read from a node's text, cut to max_chars.
std::u16string value_part(const XmlNode* node, size_t max_chars) {
  std::u16string text = strutil::utf8_to_wide(node->text_or_null() ? node->text_or_null() : "");
  if (text.size() > max_chars) text.resize(max_chars);
  return text;
}

// The child of a person a column reads: the first of its name, as a path
// finds it; the others stay null.
struct PersonNodes {
  const XmlNode* sex = nullptr;
  const XmlNode* lastmod = nullptr;
  const XmlNode* names = nullptr;
  const XmlNode* accessories = nullptr;

  PersonNodes(const XmlNode* person, int column_id) {
    if (!person) return;
    switch (column_id) {
      case kSex: sex = person->child_named("sex"); break;
      case kLastModified: lastmod = person->child_named("lastmod"); break;
      case kName: names = person->child_named("names"); break;
      default: accessories = person->child_named("accessories");
    }
  }
};

// The person element the cursor is on; null when it is on none.
const XmlNode* person_node(xml& doc, XmlCursorHandle c) {
  KeepLastError keep;
  return doc.find_node(c, "Family/persons/person");
}

// The date of "born" or "dead" under the accessories, as date::read_value reads it.
DateValue read_date(const XmlNode* accessories, const char* event) {
  DateValue value;
  const XmlNode* node = child_of(child_of(accessories, event), "date");
  if (node && !node->is_attribute() && node->has_text()) value.date = value_part(node, date::kMaxValueChars);
  const XmlNode* note = child_of(node, "note");
  if (note && note->is_attribute()) value.note = value_part(note, date::kMaxValueChars);
  return value;
}

// The place of "born" or "dead" under the accessories, as place::read_value reads it.
PlaceValue read_place(const XmlNode* accessories, const char* event) {
  PlaceValue value;
  const XmlNode* node = child_of(child_of(accessories, event), "place");
  for (int i = 0; node && i < PlaceValue::kPartCount; ++i) {
    const XmlNode* part = child_of(node, schema::kPlaceParts[i]);
    if (part && part->is_attribute()) value.parts[i] = value_part(part, place::kMaxValueChars);
  }
  return value;
}

std::u16string date_text_of(const DateValue& value) {
  char16_t out[date::kTempChars] = {};
  date::format_value(value, 0, out, date::kTempChars);
  return out;
}

std::u16string place_text_of(const PlaceValue& value, int kind) {
  char16_t out[place::kTempChars] = {};
  place::format_value(value, kind, out, place::kTempChars);
  return out;
}

std::u16string last_modified(const PersonNodes& p) {
  const std::string_view text = text_of(p.lastmod);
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

// The parts of a name element: its own text and the first child of each part's name.
struct NameParts {
  enum { kSurname, kGiven, kSeparator, kSuffix, kTitle, kCount };
  std::string_view own;
  std::array<std::string_view, kCount> part;

  explicit NameParts(const XmlNode* name) {
    static constexpr const char* kNames[kCount] = {"surn", "givn", "sg", "suff", "titl"};
    own = text_of(name);
    unsigned seen = 0;
    for (const XmlNode* ch = name ? name->first_child() : nullptr; ch; ch = ch->next_sibling()) {
      for (int i = 0; i < kCount; ++i) {
        if (seen & (1u << i) || std::strcmp(ch->local_name(), kNames[i]) != 0) continue;
        seen |= 1u << i;
        part[i] = text_of(ch);
        break;
      }
    }
  }
};

// The display name in UTF-8.
std::string display_name_utf8(const PersonNodes& p) {
  const XmlNode* name_node = child_of(p.names, "name");
  if (!name_node) return {};
  const NameParts parts(name_node);
  const auto part = [](std::string_view text) { return cut_utf8(text, 80); };
  std::string_view surname = part(parts.part[NameParts::kSurname]);
  const std::string_view given = part(parts.part[NameParts::kGiven]);
  if (surname.empty() && given.empty()) surname = part(parts.own);
  std::string name(surname);
  if (!surname.empty() && !given.empty()) {
    const std::string_view flag = parts.part[NameParts::kSeparator];
    const bool sg = equals_nocase(flag, "y") || equals_nocase(flag, "yes") || equals_nocase(flag, "true");
    name += sg ? " " : ", ";
  }
  name += given;
  for (const std::string_view extra_text : {parts.part[NameParts::kSuffix], parts.part[NameParts::kTitle]}) {
    const std::string_view extra = part(extra_text);
    if (extra.empty()) continue;
    name += ' ';
    name += extra;
  }
  return std::string(cut_utf8(name, 240));
}

// A column whose cell is the text of an element under "accessories", with its limit.
struct TextColumn {
  int id;
  const char* name;
  size_t max_units;
};
constexpr TextColumn kTextColumns[] = {
    {kFather, "father_name", 240},       {kMother, "mother_name", 240},
    {kProfession, "occupations", 120},   {kAddresses, "cities_names", 1023},
    {kPartners, "couples_names", 1023},  {kChildren, "children_names", 1023},
};

const TextColumn* text_column(int id) {
  for (const TextColumn& t : kTextColumns) {
    if (t.id == id) return &t;
  }
  return nullptr;
}

std::string_view column_text(const PersonNodes& p, const TextColumn& t) {
  return cut_utf8(text_of(child_of(p.accessories, t.name)), t.max_units);
}

Sex sex_of(const PersonNodes& p) {
  const std::string_view sex = text_of(p.sex).substr(0, 16);
  if (sex == schema::kMale) return Sex::Male;
  if (sex == schema::kFemale) return Sex::Female;
  return Sex::None;
}

const char* event_of(int column_id) {
  return column_id == kBirthDate || column_id == kBirthPlace ? "born" : "dead";
}

std::u16string cell_of(const PersonNodes& p, int column_id) {
  if (column_id == kName) return strutil::utf8_to_wide(display_name_utf8(p));
  if (column_id == kLastModified) return last_modified(p);
  if (column_id == kSex || column_index(column_id) < 0) return {};
  if (const TextColumn* t = text_column(column_id)) return strutil::utf8_to_wide(column_text(p, *t));
  if (column_id == kBirthDate || column_id == kDeathDate) return date_text_of(read_date(p.accessories, event_of(column_id)));
  const int kind = column_id == kBirthPlace ? place::kBirthPlace : place::kDeathPlace;
  return place_text_of(read_place(p.accessories, event_of(column_id)), kind);
}

}  // namespace

std::u16string display_name(xml& doc, XmlCursorHandle c) {
  return strutil::utf8_to_wide(display_name_utf8(PersonNodes(person_node(doc, c), kName)));
}

Sex person_sex(xml& doc, XmlCursorHandle c) { return sex_of(PersonNodes(person_node(doc, c), kSex)); }

std::u16string cell_text(xml& doc, XmlCursorHandle c, int column_id) {
  return cell_of(PersonNodes(person_node(doc, c), column_id), column_id);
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

void append_sort_key(std::string& key, const PersonNodes& p, int column_id) {
  if (column_id == kSex) {
    const Sex sex = sex_of(p);
    key.push_back(sex == Sex::None ? 0 : sex == Sex::Female ? 1 : 2);
  } else if (column_id == kLastModified) {
    // The stored UTC time orders as its local display; no conversion needed.
    key += text_of(p.lastmod);
    key.push_back('\0');
  } else if (column_id == kBirthDate || column_id == kDeathDate) {
    const DateValue value = read_date(p.accessories, event_of(column_id));
    const char16_t* raw = value.date.c_str();
    // The marks' rank, then the day, so that dates order by time whatever
    // their display form.
    const int rank = date::compare_markers(raw, u"");
    append_number(key, static_cast<uint32_t>(rank) ^ 0x80000000u);
    append_number(key, static_cast<uint32_t>(date::to_jdn(raw)));
    append_text_key(key, date_text_of(value));
  } else if (column_id == kName) {
    append_text_key_utf8(key, display_name_utf8(p));
  } else if (const TextColumn* t = text_column(column_id)) {
    append_text_key_utf8(key, column_text(p, *t));
  } else {
    append_text_key(key, cell_of(p, column_id));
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
  append_sort_key(key, PersonNodes(person_node(doc, c), column_id), column_id);
  return key;
}

// --- PersonsTable --------------------------------------------------------------

PersonsTable::~PersonsTable() { clear(); }

bool PersonsTable::ensure_cursor() {
  if (!doc_) return false;
  if (cursor_ != xml::kNoCursor) return true;
  KeepLastError keep;
  if (doc_->open_cursor(&cursor_, 0, "Family")) {
    cursor_ = xml::kNoCursor;
    return false;
  }
  // Without the index a lookup walks the list: slower, never wrong.
  if (doc_->build_index(cursor_, "Family/persons/person", "id")) trace::error("persons", "no index on person ids");
  return true;
}

bool PersonsTable::seek(int person_id) {
  if (person_id <= 0 || !ensure_cursor()) return false;
  KeepLastError keep;
  bool found = doc_->find_int(cursor_, "Family/persons/person", "id", person_id, true) == 0;
  // Without an index (every index slot taken) the search walks the list.
  if (!found) found = doc_->find_int(cursor_, "Family/persons/person", "id", person_id, false) == 0;
  return found;
}

void PersonsTable::clear() {
  attached_ = false;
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

void PersonsTable::swap(PersonsTable& other) noexcept {
  std::swap(doc_, other.doc_);
  std::swap(cursor_, other.cursor_);
  std::swap(attached_, other.attached_);
  ids_.swap(other.ids_);
  std::swap(sort_column_, other.sort_column_);
  std::swap(ascending_, other.ascending_);
  keys_.swap(other.keys_);
  key_pool_.swap(other.key_pool_);
  row_of_.swap(other.row_of_);
  cache_.swap(other.cache_);
  std::swap(cache_next_, other.cache_next_);
}

namespace {

// The person elements of the document in document order: those select and
// next over "Family/persons/person" reach.
std::vector<const XmlNode*> person_elements(xml& doc, XmlCursorHandle family) {
  KeepLastError keep;
  return noderead::records(doc, doc.find_node(family, "Family/persons"), "person");
}

// A person's id; a person without one (0) has no row.
int person_id_of(const XmlNode* person) {
  const std::string_view id = text_of(person->child_named("id"));
  return std::max(0, strutil::read_int(id.empty() ? nullptr : id.data()));
}

// The span of a key from start to the end of the pool.
PersonsTable::Span span_in(const std::string& pool, size_t start) {
  PersonsTable::Span span;
  const size_t length = pool.size() - start;
  for (size_t i = 0; i < 8; ++i) {
    span.prefix = (span.prefix << 8) | (i < length ? static_cast<unsigned char>(pool[start + i]) : 0u);
  }
  span.offset = static_cast<uint32_t>(start);
  span.length = static_cast<uint32_t>(length);
  return span;
}

// The rows and keys of a slice of the persons, in a pool of its own.
struct KeySlice {
  std::vector<int32_t> ids;
  std::vector<PersonsTable::Span> spans;
  std::string pool;
};

void make_keys_of(const std::vector<const XmlNode*>& persons, size_t begin, size_t end, int column_id, KeySlice* out) {
  out->ids.reserve(end - begin);
  out->spans.reserve(end - begin);
  for (size_t i = begin; i < end; ++i) {
    const int id = person_id_of(persons[i]);
    if (!id) continue;
    out->ids.push_back(id);
    const size_t start = out->pool.size();
    append_sort_key(out->pool, PersonNodes(persons[i], column_id), column_id);
    out->spans.push_back(span_in(out->pool, start));
  }
}

}  // namespace

bool PersonsTable::attach(xml& doc) {
  clear();
  doc_ = &doc;
  attached_ = ensure_cursor();
  return attached_;
}

void PersonsTable::fill(xml& doc) {
  const int column = sort_column_;
  const bool ascending = ascending_;
  // The cursor of an attach just before stays; any other may be stale.
  const XmlCursorHandle cursor = attached_ && doc_ == &doc ? std::exchange(cursor_, xml::kNoCursor) : xml::kNoCursor;
  clear();
  doc_ = &doc;
  cursor_ = cursor;
  sort_column_ = column;
  ascending_ = ascending;
  if (!ensure_cursor()) return;
  // The ids are read on a few threads: a million persons' elements lie far
  // apart.
  const std::vector<const XmlNode*> persons = person_elements(doc, cursor_);
  std::vector<int32_t> ids(persons.size());
  slices::run(persons.size(), slices::count_for(persons.size(), 32768, 8), [&](size_t, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) ids[i] = person_id_of(persons[i]);
  });
  ids_.reserve(ids.size());
  for (const int32_t id : ids) {
    if (id) ids_.push_back(id);
  }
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

PersonsTable::Span PersonsTable::span_from(size_t start) const { return span_in(key_pool_, start); }

void PersonsTable::make_keys() {
  // The rows are taken again with their keys from the persons of the
  // document, in its order, so that equal keys keep the document's order.
  keys_.clear();
  key_pool_.clear();
  row_of_.clear();
  if (!doc_) return;
  std::vector<int32_t> ids;
  ids.reserve(ids_.size());
  keys_.reserve(ids_.size());
  std::vector<const XmlNode*> persons;
  if (ensure_cursor()) persons = person_elements(*doc_, cursor_);
  // A long list is keyed in slices on a few threads. The document is only
  // read, and cannot change meanwhile: this thread waits for them.
  const size_t threads = slices::count_for(persons.size(), 256, 4);
  std::vector<KeySlice> parts(threads);
  slices::run(persons.size(), threads, [&](size_t t, size_t begin, size_t end) {
    make_keys_of(persons, begin, end, sort_column_, &parts[t]);
  });
  size_t total = 0;
  for (const KeySlice& slice : parts) total += slice.pool.size();
  key_pool_.reserve(total);
  for (KeySlice& slice : parts) {
    const auto base = static_cast<uint32_t>(key_pool_.size());
    key_pool_ += slice.pool;
    std::string().swap(slice.pool);
    ids.insert(ids.end(), slice.ids.begin(), slice.ids.end());
    for (Span span : slice.spans) {
      span.offset += base;
      keys_.push_back(span);
    }
  }
  // The slices' pools were freed into the arenas of their threads, which
  // would otherwise keep them for good.
  if (threads > 1) malloc_trim(0);
  ids_.swap(ids);
}

uint64_t PersonsTable::chunk(uint32_t row, size_t depth) const {
  if (depth == 0) return keys_[row].prefix;
  const std::string_view key = key_of(row);
  const size_t from = depth * 8;
  if (from + 8 <= key.size()) {
    uint64_t value;
    std::memcpy(&value, key.data() + from, 8);
    return __builtin_bswap64(value);
  }
  uint64_t value = 0;
  for (size_t i = from; i < from + 8; ++i) value = (value << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
  return value;
}

void PersonsTable::apply_sort() {
  // The rows are sorted by the keys' first 8 bytes, then each run of equal
  // bytes by the next 8, and so on: the keys are read once per run and in
  // their own order, where comparing whole keys would read two of them, far
  // apart, for every comparison. A run whose keys all end within the bytes
  // compared holds keys that differ at most by trailing zero bytes: the
  // shorter ones come first. Every step is stable, so equal keys keep the
  // document's order.
  struct Entry {
    uint64_t chunk;
    uint32_t row;
    uint32_t length;
  };
  const bool up = ascending_;
  std::vector<Entry> order(ids_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = {keys_[i].prefix, static_cast<uint32_t>(i), keys_[i].length};
  struct Run {
    size_t begin, end, depth;
  };
  std::vector<Run> pending{{0, order.size(), 0}};
  while (!pending.empty()) {
    const Run run = pending.back();
    pending.pop_back();
    if (run.end - run.begin < 2) continue;
    const auto first = order.begin() + static_cast<ptrdiff_t>(run.begin);
    const auto last = order.begin() + static_cast<ptrdiff_t>(run.end);
    // Runs of one repeated value (places, empty cells) are done at once.
    const std::string_view head = key_of(first->row);
    if (std::all_of(first + 1, last, [&](const Entry& e) { return key_of(e.row) == head; })) continue;
    bool same = true;  // common where few values repeat: nothing to sort
    for (auto e = first; e != last; ++e) {
      if (run.depth > 0) e->chunk = chunk(e->row, run.depth);
      same = same && e->chunk == first->chunk;
    }
    if (!same) {
      std::stable_sort(first, last, [up](const Entry& a, const Entry& b) { return up ? a.chunk < b.chunk : a.chunk > b.chunk; });
    }
    const size_t compared = (run.depth + 1) * 8;
    for (size_t i = run.begin; i < run.end;) {
      size_t j = i + 1;
      size_t longest = order[i].length;
      while (j < run.end && order[j].chunk == order[i].chunk) longest = std::max<size_t>(longest, order[j++].length);
      if (j - i > 1 && longest > compared) {
        pending.push_back({i, j, run.depth + 1});
      } else if (j - i > 1) {
        std::stable_sort(order.begin() + static_cast<ptrdiff_t>(i), order.begin() + static_cast<ptrdiff_t>(j),
                         [up](const Entry& a, const Entry& b) { return up ? a.length < b.length : a.length > b.length; });
      }
      i = j;
    }
  }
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

PersonsTable::RowChange PersonsTable::change_of(int id, int* row, std::string* key) {
  *row = find_row(id);
  if (!seek(id)) return *row < 0 ? RowChange::None : RowChange::Gone;
  const bool sorted = sort_column_ != 0 && keys_.size() == ids_.size();
  if (*row < 0) {
    if (sorted) *key = sort_key(*doc_, cursor_, sort_column_);
    return RowChange::Added;
  }
  if (!sorted) return RowChange::Cells;
  *key = sort_key(*doc_, cursor_, sort_column_);
  return *key != key_of(*row) ? RowChange::Key : RowChange::Cells;
}

bool PersonsTable::keeps_rows(const std::vector<int>& person_ids) {
  if (!doc_) return true;
  int row = -1;
  std::string key;
  return std::all_of(person_ids.begin(), person_ids.end(), [&](int id) {
    const RowChange change = change_of(id, &row, &key);
    return change == RowChange::Cells || change == RowChange::None;
  });
}

PersonsTable::Update PersonsTable::update(const std::vector<int>& person_ids) {
  Update result;
  if (!doc_) return result;
  const bool sorted = sort_column_ != 0 && keys_.size() == ids_.size();
  bool sort_due = false;
  int row = -1;
  std::string key;
  for (int id : person_ids) {
    switch (change_of(id, &row, &key)) {
      case RowChange::None:
      case RowChange::Cells:
        break;
      case RowChange::Gone:
        ids_.erase(ids_.begin() + row);
        if (sorted) keys_.erase(keys_.begin() + row);
        row_of_.clear();
        result.rows_changed = true;
        break;
      case RowChange::Added:
        ids_.push_back(id);
        if (sorted) keys_.push_back(store_key(key));
        row_of_.clear();
        result.rows_changed = true;
        sort_due = sort_due || sorted;
        break;
      case RowChange::Key:
        keys_[row] = store_key(key);
        sort_due = true;
        break;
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
