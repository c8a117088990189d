// The byte forms of the program's own clipboard formats, the one reader and
// writer of each for every part of the program.
//
// Any program can put data under our format names, so every payload is
// hostile until checked: a payload of the wrong size is ignored, and nothing
// is read past its end.
//
//  person      the id, 32-bit little-endian: exactly 4 bytes.
//  event,      a 32-bit little-endian integer (the event id; the story
//  story tree  tree's own), then the label as an archive string: the marker
//              FF FE FF, the length in UTF-16 units (one byte below FF; else
//              FF and 16 bits below FFFF; else FF FF FF and 32 bits), then the
//              units, little-endian. The string ends the payload exactly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace clippay {

using Bytes = std::vector<uint8_t>;

Bytes person_payload(int person_id);
// The person id; none for a payload that is not exactly 4 bytes or an id
// that is not positive.
std::optional<int> decode_person(const Bytes& payload);

struct Labelled {
  int32_t id = 0;
  std::u16string label;
  bool operator==(const Labelled&) const = default;
};
Bytes labelled_payload(int32_t id, const std::u16string& label);
// None for a payload shorter than its id and length, in another string form,
// or whose string does not end exactly at the payload's end.
std::optional<Labelled> decode_labelled(const Bytes& payload);

}  // namespace clippay
