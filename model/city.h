// Settlements (Family/cities/city): the places events happen in, each with
// one or more names (the first is the main name), coordinates and a memo.
// They are derived from the event places and kept in step with them: the
// rebuild counts for each settlement the events that name it and the persons
// linked to those events, and a renamed settlement carries its new name into
// every event place that used the old one.
//
// An event place belongs to a settlement when their settlement keys are
// equal: the place's display text for place::kSettlementKey (city, region,
// country) with every '?' removed, compared as UTF-8 bytes.
#pragma once

#include <string>

#include "model/database.h"
#include "model/place_value.h"
#include "store/xml.h"

namespace city {

// The settlement key of a place, UTF-8.
std::string settlement_key(const PlaceValue& place);

// Writes the settlement window's working copy (root "city", names carrying
// @sort, change markers against the unchanged copy) into the database:
// names, memo and coordinates; renames the event places that used a renamed
// name; starts the save. 0, also when nothing was marked; 1 when the
// settlement record cannot be created (no database open) or a write fails.
// A failure before the first change leaves the database as it was; one
// after it leaves the record sound with part of the edit, saved and
// announced.
[[nodiscard]] int commit(family::Database& db, xml& working, xml& unchanged);

// Applies the first rename of the list (root "data": data/cities/city with
// the text "origplace", an old settlement key, and the PlaceValue "place",
// the new name) whose key equals that of the event place at place_path
// (on cursor 0 of the family document): the place takes the new city, region
// and country and keeps its place name, street, postal code and note. 0, also
// when no rename applies; 1 when the place could not be written.
[[nodiscard]] int rename_event_place(xml& renames, const char* place_path, xml& family);

// Rebuilds Family/cities from the event places: refno (the number of events
// naming the settlement) and refs/ref (the persons linked to them), new
// settlements for places that have none, and unreferenced settlements
// without further data removed unless their window is open. 0; 1 at the
// first write that failed (the section is then sound but partly counted).
[[nodiscard]] int rebuild_index(family::Database& db);

}  // namespace city
