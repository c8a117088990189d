// The rows of the settlements list: one per Family/cities/city, read in one
// pass after the settlements were rebuilt from the event places.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "shell/grid_layout.h"
#include "shell/list_rows.h"
#include "store/xml.h"

namespace cities {

// Column ids (their header text ids).
constexpr int kName = 28681;
constexpr int kRegion = 28637;
constexpr int kCountry = 28638;
constexpr int kAlternativeNames = 28682;
constexpr int kLatitude = 28684;
constexpr int kLongitude = 28685;
constexpr int kReferences = 28686;
constexpr int kDocuments = 28687;

constexpr size_t kColumnCount = 8;
extern const grid::LargeGridColumn kColumns[kColumnCount];

// The city parts of the further names joined by ",": never more than 8192
// characters; a name is added only while more than 40 characters of room
// remain, and cut to the room left.
std::u16string join_alternative_names(const std::vector<std::u16string>& names);

// The settlements of the document, in document order (the first name's
// city, region and country; the further names; coordinates; the counts).
// Number columns are empty for counts below 1.
class CitiesTable : public rows::TextRows {
 public:
  CitiesTable() : TextRows(kColumns, kColumnCount, {kReferences, kDocuments}) {}
  void fill(xml& doc);
};

}  // namespace cities
