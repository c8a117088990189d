/*
 * Turns each city of the family document into one row of eight text cells for the settlements
 * list. The fill pass clears the old rows, walks the cities with a single cursor, and gathers
 * names, coordinates and counts on the way. The store's calls return zero on success, so a negated
 * call means that it worked. A value that is absent leaves its cell empty and does not drop the
 * row.
 */
#include "shell/cities_table.h"

#include "model/place_value.h"
#include "store/strutil.h"

namespace cities {

// The order here is also the order of the cells: fill writes row[0] to row[7] by position, so
// moving a column means changing its index there too.
const grid::LargeGridColumn kColumns[kColumnCount] = {
    {kName, 1, 150, 25, 0},       {kRegion, 1, 110, 25, 1},    {kCountry, 1, 110, 25, 1},
    {kAlternativeNames, 1, 350, 25, 1}, {kLatitude, 1, 80, 25, 1}, {kLongitude, 1, 80, 25, 1},
    {kReferences, 1, 130, 25, 1}, {kDocuments, 1, 175, 25, 1},
};

namespace {

constexpr size_t kMaxChars = 8192;
constexpr size_t kMinRoom = 40;

// The stored text (UTF-8) of an element or attribute; null when none.
const char* text_of(xml& doc, XmlCursorHandle c, const char* path) {
  const char* text = nullptr;
  return doc.get_text_ptr(c, path, &text) ? nullptr : text;
}

std::u16string wide_text(xml& doc, XmlCursorHandle c, const char* path) {
  const char* text = text_of(doc, c, path);
  // The cut comes after the conversion, so it counts UTF-16 units and not the bytes of the stored
  // text.
  return text ? strutil::utf8_to_wide(text).substr(0, kMaxChars) : std::u16string();
}

std::u16string count_text(int n) { return n > 0 ? strutil::utf8_to_wide(std::to_string(n)) : std::u16string(); }

}  // namespace

std::u16string join_alternative_names(const std::vector<std::u16string>& names) {
  std::u16string out;
  for (const std::u16string& name : names) {
    if (name.empty()) continue;
    const size_t separator = out.empty() ? 0 : 1;
    // With 8152 characters written the room is 40 and the loop stops. With 8151 it is 41: the
    // comma takes one and the name is cut to 40. The total therefore cannot pass kMaxChars, and
    // the subtraction cannot wrap around.
    if (kMaxChars - out.size() <= kMinRoom) break;
    if (separator) out += u',';
    out += name.substr(0, kMaxChars - out.size());
  }
  return out;
}

void CitiesTable::fill(xml& doc) {
  clear();
  XmlCursorHandle c = xml::kNoCursor;
  if (!doc.open_cursor(&c, 0, "Family/cities")) {
    if (!doc.select(c, "cities/city")) {
      do {
        const char* id_text = text_of(doc, c, "cities/city/id");
        std::vector<std::u16string>& row = append(id_text ? std::atoi(id_text) : 0);
        std::vector<std::u16string> further;
        bool first = true;
        if (!doc.select(c, "cities/city/names/name")) {
          do {
            PlaceValue name;
            place::read_value(doc, c, "cities/city/names/name", &name);
            if (first) {
              row[0] = name.part_or_empty(PlaceValue::kCity);
              row[1] = name.part_or_empty(PlaceValue::kRegion);
              row[2] = name.part_or_empty(PlaceValue::kCountry);
              first = false;
            } else {
              further.emplace_back(name.part_or_empty(PlaceValue::kCity));
            }
          } while (!doc.next(c, "cities/city/names/name"));
        }
        row[3] = join_alternative_names(further);
        row[4] = wide_text(doc, c, "cities/city/latitude");
        row[5] = wide_text(doc, c, "cities/city/longitude");
        int refno = 0;
        if (doc.get_int(c, "cities/city/refno", &refno)) refno = 0;
        row[6] = count_text(refno);
        int documents = 0;
        if (!doc.select(c, "cities/city/memo/item")) {
          do {
            const char* type = text_of(doc, c, "cities/city/memo/item/type");
            // An item without a type counts as a document; only folders are left out, so two files
            // and one folder give 2.
            if (!type || std::string_view(type) != "folder") ++documents;
          } while (!doc.next(c, "cities/city/memo/item"));
        }
        row[7] = count_text(documents);
      } while (!doc.next(c, "cities/city"));
    }
    (void)doc.release_cursor(c);
  }
  // Runs even when the document could not be opened, so an emptied list is completed in the same
  // way as a filled one.
  filled();
}

}  // namespace cities
