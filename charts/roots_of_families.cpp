/*
 * Builds the rows of root persons from the chart graph and the family document, and keeps the
 * focus on the same person while the rows are replaced. The graph decides which roots there are
 * and gives their life years; the document gives names and places where it has the person. The
 * list remembers a person id and not a row number, since sorting and rebuilding move the rows.
 * Before a rebuild the rows are forgotten, which saves the focused id, and the next filling looks
 * that id up again.
 */
#include "charts/roots_of_families.h"

#include <algorithm>
#include <array>

#include "charts/person_box.h"
#include "model/options.h"
#include "store/last_error.h"
#include "store/strutil.h"

namespace chart {

namespace {

// Limits in UTF-16 units without the terminator; the buffers sized from them add one.
constexpr size_t kMaxPart = 80;
constexpr size_t kMaxName = 240;
constexpr size_t kMaxPlaces = 255;

std::u16string cut(std::u16string s, size_t n) {
  cut_text(s, n);
  return s;
}

std::u16string attr(xml& doc, XmlCursorHandle c, const char* path) {
  std::array<char16_t, 1024> buffer{};
  // The document's calls return zero on success; a failed read counts as an empty attribute.
  if (doc.get_attr_w(c, path, buffer.data(), buffer.size())) return {};
  return buffer.data();
}

std::u16string lived(const ChartNode& node, uint32_t options) {
  if (!(options & ChartOptions::kLargeBoxes)) return with_daggers(node.life_span);
  return with_daggers(node.detail(ChartNode::kBornDate)) + u" - " +
         strutil::utf8_to_wide(node.detail(ChartNode::kDeadDate));
}

// The person under the cursor: surname, given name, suffix and title.
std::u16string name_of(xml& doc, XmlCursorHandle c) {
  std::u16string surname = cut(attr(doc, c, "persons/person/names/name/surn"), kMaxPart);
  const std::u16string given = cut(attr(doc, c, "persons/person/names/name/givn"), kMaxPart);
  // Without either part the element's own text serves as the whole name, and no separator is
  // added.
  if (surname.empty() && given.empty()) {
    std::array<char16_t, kMaxPart + 1> buffer{};
    if (doc.get_text_w(c, "persons/person/names/name", buffer.data(), buffer.size()) == 0) surname = buffer.data();
  }
  std::u16string name = surname;
  if (!surname.empty() && !given.empty()) {
    bool sg = false;
    // A flag that cannot be read counts as false, which gives the comma: "Smith, John" instead of
    // "Smith John".
    if (doc.get_attr_bool(c, "persons/person/names/name/sg", &sg)) sg = false;
    name += sg ? u" " : u", ";
  }
  name += given;
  for (const char* part : {"persons/person/names/name/suff", "persons/person/names/name/titl"}) {
    const std::u16string extra = attr(doc, c, part);
    if (!extra.empty()) name += u" " + extra;
  }
  return cut(name, kMaxName);
}

}  // namespace

// Without a cursor the rows are still made, from the graph alone.
std::vector<RootRow> root_rows(const ChartGraph& graph, xml& doc, uint32_t options) {
  std::vector<RootRow> rows;
  KeepLastError keep;
  XmlCursorHandle c = xml::kNoCursor;
  if (doc.open_cursor(&c, 0, "Family/persons")) c = xml::kNoCursor;
  // One key index per filling, so that the roots do not each walk the persons.
  const bool indexed = c != xml::kNoCursor && doc.build_index(c, "persons/person", "id") == 0;
  // Bounded by the count and by the vector's size, whichever is smaller.
  for (int k = 0; k < graph.roots_count && static_cast<size_t>(k) < graph.roots_person_ids.size(); ++k) {
    const int id = graph.roots_person_ids[static_cast<size_t>(k)];
    const int node = graph.id_map.find(id);
    // A root whose id is not in the graph gets no row, so there can be fewer rows than roots.
    if (node < 0) continue;
    RootRow row;
    row.person_id = id;
    row.lived = lived(graph.nodes[node], options);
    const bool found = c != xml::kNoCursor && doc.find_int(c, "persons/person", "id", id, indexed) == 0;
    if (found) {
      row.name = name_of(doc, c);
      std::array<char16_t, kMaxPlaces + 1> places{};
      if (doc.get_text_w(c, "persons/person/accessories/cities_names", places.data(), places.size()) == 0)
        row.places = cut(places.data(), kMaxPlaces);
    } else {
      row.name = graph.nodes[node].name;
    }
    rows.push_back(std::move(row));
  }
  if (c != xml::kNoCursor) doc.release_cursor(c);
  return rows;
}

void sort_root_rows(std::vector<RootRow>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const RootRow& a, const RootRow& b) {
    const int order = strutil::compare_noaccent_w(a.name.c_str(), b.name.c_str());
    return order != 0 ? order < 0 : a.person_id < b.person_id;
  });
}

// Without a focused row the remembered id stays, so a fill after forget_rows() still knows the
// person.
void RootsList::remember_focus() {
  if (focused_ >= 0 && focused_ < static_cast<int>(rows_.size())) remembered_ = rows_[focused_].person_id;
}

void RootsList::forget_rows() {
  // Cleared first, so that a list without focus does not bring back an older person; the id is
  // taken before the rows go.
  remembered_ = 0;
  remember_focus();
  rows_.clear();
  focused_ = -1;
}

void RootsList::fill(const ChartGraph& graph, xml& family_doc, uint32_t options) {
  fill(root_rows(graph, family_doc, options));
}

void RootsList::fill(std::vector<RootRow> rows) {
  remember_focus();
  rows_ = std::move(rows);
  sort_root_rows(rows_);
  // The old index means nothing in the newly sorted rows.
  focused_ = -1;
  // Zero stands for no remembered person.
  if (remembered_ == 0) return;
  for (size_t i = 0; i < rows_.size(); ++i) {
    // When the person is gone the id is kept, and a later fill can focus him again.
    if (rows_[i].person_id == remembered_) focused_ = static_cast<int>(i);
  }
}

int RootsList::scroll_target() const {
  if (focused_ < 0) return -1;
  // With 10 rows and row 3 focused this gives 9, the last row; with 20 rows it gives 11.
  return std::min(focused_ + 8, static_cast<int>(rows_.size()) - 1);
}

}  // namespace chart
