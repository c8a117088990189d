// The settlement window without its window: a private working copy of one
// Family/cities/city (root "city", its names carrying @sort, the position
// when loaded, -1 for a name added in the window) compared with an
// unchanged copy through the change markers, committed once when the window
// closes; the coordinate filter, the web-map address and the rows of the
// persons that refer to the settlement.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/place_value.h"
#include "store/xml.h"

namespace family {
class Database;
}

namespace settlement {

// The web map service the map button opens.
constexpr const char* kMapBase = "https://maps.google.com/";
constexpr size_t kCoordinateChars = 12;
constexpr size_t kMapNameChars = 40;

struct NameRow {
  PlaceValue value;
  int sort = -1;
};

struct PersonRow {
  int person = 0;
  enum class Sex { kNone, kMale, kFemale } sex = Sex::kNone;
  std::u16string name;
  std::u16string lived;
  std::u16string parents;
};

class Session {
 public:
  Session(family::Database& db, int city_id);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Both copies from the stored settlement; empty copies when there is none
  // with the id. 0, or 1 when a copy could not be made.
  [[nodiscard]] int load();
  int id() const { return id_; }
  bool found() const;
  xml& working() { return working_; }
  xml& unchanged() { return unchanged_; }

  // The city part of the first name ("" when there is none: the window then
  // shows its own title).
  std::u16string caption();
  std::vector<NameRow> names();
  std::u16string latitude();
  std::u16string longitude();

  // Rebuilds city/names from the rows, in order, each compared with the
  // unchanged name of its @sort. Names added or removed, and names put in
  // another order, mark city/names different.
  [[nodiscard]] int store_names(const std::vector<NameRow>& rows);
  [[nodiscard]] int store_coordinates(std::u16string_view latitude, std::u16string_view longitude);

  bool changed();
  // Commits a changed working copy (city::commit); 0 without writing when
  // nothing changed.
  [[nodiscard]] int commit(bool* written = nullptr);

  // After the settlement list was rebuilt: the settlement is looked up by
  // its id, then by the unchanged copy's main name. Found, the window's id
  // and the copies' refs follow the stored settlement; vanished, nothing
  // changes here (the window keeps its edits and warns).
  enum class Refind { kFound, kVanished };
  Refind refind();

  // The persons of city/refs of the working copy, by name ascending.
  std::vector<PersonRow> persons();

 private:
  family::Database& db_;
  int id_;
  xml working_;
  xml unchanged_;
};

// The coordinate filter for typed text: digits, a "-" only as the first
// character, only the first "."; *dropped tells whether anything was dropped.
std::u16string filter_coordinate(std::u16string_view typed, bool* dropped = nullptr);

// The address the map button opens: coordinates when both are given, else
// the first name (its first 40 characters), else the base address. Every
// part is encoded for a query.
std::string map_address(std::u16string_view latitude, std::u16string_view longitude, std::u16string_view first_name);

}  // namespace settlement
