// One-string places come from old databases: any text must split without
// overrunning the parts' buffers, compose back to a text that splits into
// the same parts, and display within its buffer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "model/place_value.h"

namespace {

constexpr size_t kSizes[5] = {place::kLegacyStreetChars, place::kLegacyCityChars, place::kLegacyRegionChars,
                              place::kLegacyPostalCodeChars, place::kLegacyCountryChars};
constexpr size_t kSlack = 8;  // guard characters behind each buffer

struct Split {
  char16_t buffers[5][place::kLegacyStreetChars + kSlack];
};

size_t length_within(const char16_t* s, size_t capacity) {
  size_t n = 0;
  while (n < capacity && s[n]) ++n;
  if (n >= capacity) std::abort();  // unterminated
  return n;
}

void split(const char16_t* text, Split& s, const size_t (&sizes)[5]) {
  for (auto& b : s.buffers) std::fill(std::begin(b), std::end(b), u'#');
  place::parse_legacy_string(text, s.buffers[0], sizes[0], s.buffers[1], sizes[1], s.buffers[2], sizes[2], s.buffers[3],
                             sizes[3], s.buffers[4], sizes[4]);
  for (int i = 0; i < 5; ++i) {
    length_within(s.buffers[i], sizes[i]);
    for (size_t k = sizes[i]; k < sizes[i] + kSlack && k < place::kLegacyStreetChars + kSlack; ++k) {
      if (s.buffers[i][k] != u'#') std::abort();  // written past the capacity
    }
  }
}

std::u16string_view trim_both(std::u16string_view s) {
  constexpr std::u16string_view set = u" ,;";
  while (!s.empty() && set.find(s.front()) != std::u16string_view::npos) s.remove_prefix(1);
  while (!s.empty() && set.find(s.back()) != std::u16string_view::npos) s.remove_suffix(1);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char16_t> wide(size / 2 + 1, 0);
  std::memcpy(wide.data(), data, size / 2 * 2);
  const char16_t* text = wide.data();

  Split first;
  split(text, first, kSizes);
  const size_t tiny[5] = {1, 2, 3, 1, 4};
  Split small;
  split(text, small, tiny);
  place::parse_legacy_string(text, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);

  // Composed again: a text in the U+00A0 form splits into the parts as the
  // composing trimmed them.
  char16_t composed[256];
  place::to_legacy_string(composed, 256, first.buffers[0], first.buffers[1], first.buffers[2], first.buffers[3],
                          first.buffers[4]);
  const size_t composed_length = length_within(composed, 256);
  if (std::u16string_view(composed, composed_length).find(u'\u00A0') != std::u16string_view::npos) {
    Split again;
    split(composed, again, kSizes);
    for (int i = 0; i < 5; ++i) {
      if (std::u16string_view(again.buffers[i]) != trim_both(first.buffers[i])) std::abort();
    }
  }
  char16_t short_out[9];
  place::to_legacy_string(short_out, 9, first.buffers[0], first.buffers[1], first.buffers[2], first.buffers[3],
                          first.buffers[4]);
  length_within(short_out, 9);

  // The parts as a place, the whole text as its place name and note.
  PlaceValue value;
  value.set_part(PlaceValue::kPlaceName, text);
  for (int i = 0; i < 5; ++i) value.set_part(PlaceValue::kStreet + i, first.buffers[i]);
  value.set_part(PlaceValue::kNote, text);
  for (uint32_t options : {place::kDefaultOptions, 0u, 0xFFFFFFFFu, static_cast<uint32_t>(size * 2654435761u)}) {
    g_place_options = options;
    for (int context :
         {place::kBirthPlace, place::kResidence, place::kSchool, place::kSettlement, place::kSettlementKey, 0}) {
      const char16_t* temp = place::format_value(value, context, nullptr, 0);
      const size_t n = length_within(temp, place::kTempChars);
      if (n && temp[n - 1] == u',') std::abort();
      char16_t out[5];
      place::format_value(value, context, out, 5);
      length_within(out, 5);
    }
  }
  g_place_options = place::kDefaultOptions;
  return 0;
}
