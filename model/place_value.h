// Place values: seven separate texts (place name, street, city, region,
// postal code, country, note) stored as the attributes of one element, their
// one-line display by kind of place, and the older one-string place form.
//
// Output buffers are given with their capacity in characters; every write is
// bounded and terminated. Where a null output buffer is allowed, the result
// lives in short-lived memory (memutil::temp_alloc) and must be used or
// copied at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "model/options.h"
#include "model/schema.h"
#include "store/xml.h"
#include "texts/text_ids.h"

// The user's place display: which parts each kind of place shows (the
// place:: option bits below). Set from the settings; read by
// place::format_value.
extern OptionWord g_place_options;

struct PlaceValue {
  static constexpr int kPartCount = 7;

  // Indexes into parts.
  static constexpr int kPlaceName = 0;
  static constexpr int kStreet = 1;
  static constexpr int kCity = 2;
  static constexpr int kRegion = 3;
  static constexpr int kPostalCode = 4;
  static constexpr int kCountry = 5;
  static constexpr int kNote = 6;

  // A value: copied, compared and moved as a whole. Empty: the part is empty.
  std::u16string parts[kPartCount];

  bool is_empty() const;
  // An index outside 0..6 names an empty part.
  bool is_part_empty(int index) const;
  // The part, or "" when it is empty or the index is outside 0..6.
  const char16_t* part_or_empty(int index) const;
  // All seven parts equal character by character.
  bool equals(const PlaceValue& other) const;
  // Part index becomes a copy of text (null reads as ""). An index outside
  // 0..6 changes nothing.
  void set_part(int index, const char16_t* text);
};

// A part's attribute name is schema::kPlaceParts[index].
static_assert(std::size(schema::kPlaceParts) == PlaceValue::kPartCount);

namespace place {

// Option bits of g_place_options.
constexpr uint32_t kAddressStreet = 0x2;  // residence and address
constexpr uint32_t kAddressCity = 0x4;
constexpr uint32_t kAddressRegion = 0x8;
constexpr uint32_t kAddressPostalCode = 0x10;
constexpr uint32_t kAddressCountry = 0x20;
constexpr uint32_t kSchoolCity = 0x80;  // school and workplace
constexpr uint32_t kSchoolRegion = 0x100;
constexpr uint32_t kSchoolCountry = 0x400;
constexpr uint32_t kEventCity = 0x1000;  // birth, death, wedding, divorce, other events
constexpr uint32_t kEventRegion = 0x2000;
constexpr uint32_t kEventCountry = 0x8000;
constexpr uint32_t kDefaultOptions = 0xB5BE;  // every bit above

// Kinds of place: the text ids of their labels.
constexpr int kBirthPlace = txt::kPersonBirthPlace;
constexpr int kDeathPlace = txt::kPersonDeathPlace;
constexpr int kWeddingPlace = txt::kColumnWeddingPlace;
constexpr int kDivorcePlace = txt::kColumnDivorcePlace;
constexpr int kResidence = txt::kPlaceOfResidence;
constexpr int kSchool = txt::kPlaceOfSchool;
constexpr int kWorkplace = txt::kPlaceOfWorkplace;
constexpr int kEventPlace = txt::kPlaceOfEvent;
constexpr int kSettlement = txt::kSettlement;
constexpr int kAddress = txt::kPlaceAddress;
constexpr int kSettlementKey = txt::kPlaceSettlementKey;  // city, region, country: ties event places to settlements

constexpr size_t kTempChars = 248;       // short-lived result of format_value
constexpr size_t kMaxValueChars = 8192;  // of a part read from a document

// The sizes of the one-string form's parts (terminator included): what the
// older files could hold, and what their readers give parse_legacy_string.
constexpr size_t kLegacyStreetChars = 81;
constexpr size_t kLegacyCityChars = 41;
constexpr size_t kLegacyRegionChars = 41;
constexpr size_t kLegacyPostalCodeChars = 17;
constexpr size_t kLegacyCountryChars = 65;

// Reads the seven attributes of the element at path (each up to 8192
// characters); missing or empty ones become null.
void read_value(xml& doc, XmlCursorHandle cursor, const char* path, PlaceValue* value);
// A non-empty part is set as its attribute (the element is created when
// needed), an empty one removes it. 0, or 1 with g_last_error when the
// document refuses.
[[nodiscard]] int write_value(xml& doc, XmlCursorHandle cursor, const char* path, const PlaceValue& value);
// Writes all seven attributes through the change markers against the same
// path of the comparison document (the unchanged copy); an absent part is
// written as "".
[[nodiscard]] int write_value_mark_diff(xml& doc, XmlCursorHandle cursor, xml& compare, XmlCursorHandle compare_cursor,
                          const char* path, const PlaceValue& value);

// One-line display for the kind of place (a text id above): the parts the
// kind and g_place_options choose, joined by a bare ",". An empty part
// between filled ones keeps its comma; commas at the end are dropped; the
// note is never shown. out may be null (then 248 characters of short-lived
// memory). Returns the buffer written.
char16_t* format_value(const PlaceValue& value, int context, char16_t* out, size_t size);

// The one-string form "street,\xA0city,\xA0region\xA0postal code,\xA0country"
// (U+00A0 shown as \xA0); null parts count as empty. Returns out.
char16_t* to_legacy_string(char16_t* out, size_t size, const char16_t* street, const char16_t* city,
                           const char16_t* region, const char16_t* postal_code, const char16_t* country);
// Splits a one-string place: the U+00A0 form, or the oldest comma-separated
// form. A null buffer drops that part; each part is cut to its capacity.
void parse_legacy_string(const char16_t* text, char16_t* street, size_t street_size, char16_t* city, size_t city_size,
                         char16_t* region, size_t region_size, char16_t* postal_code, size_t postal_code_size,
                         char16_t* country, size_t country_size);

}  // namespace place
