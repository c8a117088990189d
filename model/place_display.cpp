// The one-line display of places: which parts a kind of place shows follows
// the kind and the user's place display options.
#include "model/date_text.h"
#include "model/place_value.h"

// Builds the one-line text of a place in two steps. choose turns the kind of place and
// g_place_options into a set of option bits and tells whether the place name leads. format_value
// then appends the chosen parts in a fixed order and strips the commas left at the end. The
// options are read at each call, so a changed setting applies from the next formatted place.
OptionWord g_place_options{place::kDefaultOptions};

namespace place {

namespace {

// Each of these three masks joins one part's bits from all groups, so format_value can test for a
// city without knowing the kind; choose has already left the bits of a single group.
constexpr uint32_t kCityBits = kAddressCity | kSchoolCity | kEventCity;              // 0x1084
constexpr uint32_t kRegionBits = kAddressRegion | kSchoolRegion | kEventRegion;      // 0x2108
constexpr uint32_t kCountryBits = kAddressCountry | kSchoolCountry | kEventCountry;  // 0x8420
constexpr uint32_t kAddressBits =
    kAddressStreet | kAddressCity | kAddressRegion | kAddressPostalCode | kAddressCountry;  // 0x3E
constexpr uint32_t kSchoolBits = kSchoolCity | kSchoolRegion | kSchoolCountry;              // 0x580
constexpr uint32_t kEventBits = kEventCity | kEventRegion | kEventCountry;                  // 0xB000

struct Choice {
  uint32_t bits;
  bool place_name_first;
};

Choice choose(int context, uint32_t options) {
  switch (context) {
    case kBirthPlace:
    case kDeathPlace:
    case kWeddingPlace:
    case kDivorcePlace:
    case kEventPlace:
      return {options & kEventBits, true};
    case kResidence:
    case kAddress:
      return {options & kAddressBits, false};
    case kSchool:
    case kWorkplace:
      return {options & kSchoolBits, false};
    case kSettlement:
      return {kAddressCity, false};
    case kSettlementKey:
      // Not the user's choice: settlements are matched by this text.
      return {kSchoolBits, false};
    default:
      // An unlisted kind gets the event parts, but without the place name.
      return {options & kEventBits, false};
  }
}

}  // namespace

char16_t* format_value(const PlaceValue& value, int context, char16_t* out, size_t size) {
  const date_text::Target target = date_text::choose_target(nullptr, out, size, kTempChars);
  date_text::TextOut o(target.buffer, target.size);
  const Choice c = choose(context, g_place_options);
  // Runs before each later chosen part, even an empty one: with all event bits, "Hall", no city,
  // no region and "Norway" give "Hall,,,Norway". As long as nothing is written it adds nothing, so
  // empty parts at the start leave no comma.
  const auto separate = [&] {
    if (o.length()) o.put(u',');
  };

  if (c.place_name_first) {
    o.put(value.part_or_empty(PlaceValue::kPlaceName));
  } else if (c.bits & kAddressStreet) {
    o.put(value.part_or_empty(PlaceValue::kStreet));
  }
  if (c.bits & kCityBits) {
    separate();
    o.put(value.part_or_empty(PlaceValue::kCity));
  }
  // Region and postal code share one field between commas, divided by a space: "Ohio" and "44101"
  // give "Ohio 44101".
  if (c.bits & (kRegionBits | kAddressPostalCode)) {
    separate();
    if (c.bits & kRegionBits) o.put(value.part_or_empty(PlaceValue::kRegion));
    if ((c.bits & kAddressPostalCode) && !value.is_part_empty(PlaceValue::kPostalCode)) {
      o.put(u' ');
      o.put(value.part_or_empty(PlaceValue::kPostalCode));
    }
  }
  if (c.bits & kCountryBits) {
    separate();
    o.put(value.part_or_empty(PlaceValue::kCountry));
  }

  // The commas of empty parts at the end.
  char16_t* text = target.buffer;
  size_t n = o.length();
  while (n && text[n - 1] == u',') text[--n] = 0;
  return text;
}

}  // namespace place
