// The rows of the settlements list: one per Family/cities/city, read in one
// pass after the settlements were rebuilt from the event places.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "shell/grid_layout.h"
#include "shell/list_rows.h"
#include "store/xml.h"
#include "texts/text_ids.h"

namespace cities {

// Column ids (their header text ids).
constexpr int kName = txt::kSettlementsName;
constexpr int kRegion = txt::kSettlementCountyState;
constexpr int kCountry = txt::kSettlementCountry;
constexpr int kAlternativeNames = txt::kSettlementsAlternativeNames;
constexpr int kLatitude = txt::kSettlementsLatitude;
constexpr int kLongitude = txt::kSettlementsLongitude;
constexpr int kReferences = txt::kSettlementsReferenceCount;
constexpr int kDocuments = txt::kSettlementsDocumentCount;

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
