// The place dialog's fields and rules without any window: the mode by kind
// of place, the settlement list of the database, the adoption of a known
// settlement's spelling, region and country, and OK, which writes only the
// parts the mode shows and appends a settlement for a new city name.
#pragma once

#include <string>
#include <vector>

#include "model/place_value.h"
#include "store/xml.h"

namespace family {
class Database;
}

namespace editing {

struct SettlementChoice {
  int id = 0;
  std::u16string name, region, country;
};

class PlaceForm {
 public:
  enum Mode { kPlaceNameMode = 0, kAddressMode = 1, kSettlementMode = 2 };

  // Field limits in characters.
  static constexpr size_t kCityChars = 40;
  static constexpr size_t kPostalCodeChars = 16;
  static constexpr size_t kFirstChars = 80;
  static constexpr size_t kRegionChars = 40;
  static constexpr size_t kCountryChars = 64;
  static constexpr size_t kNoteChars = 8192;

  static Mode mode_for(int kind);
  // The settlements by their main names, sorted ignoring case; of names
  // equal byte for byte the one with most of region and country filled.
  static std::vector<SettlementChoice> settlement_list(xml& doc);

  // creates_settlements false: the settlement window's own dialog, which
  // renames a settlement and must not add a second one under the new name.
  PlaceForm(family::Database& db, int kind, bool creates_settlements = true);

  int kind() const { return kind_; }
  Mode mode() const { return mode_; }
  const std::vector<SettlementChoice>& settlements() const { return list_; }

  // Fills the fields from the value.
  void load(const PlaceValue& value);

  // The fields (the first one is the street in address mode, the place name
  // in place-name mode); the dialog writes them as the user types.
  std::u16string first, city, region, postal_code, country, note;
  // Index into settlements(), -1 for none.
  int selected = -1;

  // The city combo got the focus.
  void city_focused() { city_at_focus_ = city; }
  // A settlement was chosen from the list.
  void choose(int index);
  // The city combo lost the focus: a typed name of a known settlement takes
  // its spelling and fills an empty region and country.
  void leave_city();
  void clear();

  // OK: writes the value (and a new settlement into the database). 0, or 1
  // with g_last_error when the document refuses the settlement; the value is
  // written in both cases.
  int store(PlaceValue* value);

 private:
  family::Database& db_;
  int kind_;
  Mode mode_;
  bool creates_settlements_;
  std::vector<SettlementChoice> list_;
  std::u16string opening_region_, opening_country_, city_at_focus_, loaded_note_;

  int find_by_name(const std::u16string& name) const;
};

}  // namespace editing
