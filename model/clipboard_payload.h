// The byte form of the program's labelled clipboard formats (events and
// story trees), their one reader and writer for every part of the program.
// (The person format's is personops::encode_person_payload and
// decode_person_payload, editing/person_ops.h.)
//
// Any program can put data under our format names, so every payload is
// hostile until checked: a payload of the wrong size is ignored, and nothing
// is read past its end.
//
//  event       a 32-bit little-endian integer (the event id), then the label
//              as an archive string: the marker FF FE FF, the length in UTF-16
//              units (one byte below FF; else FF and 16 bits below FFFF; else
//              FF FF FF and 32 bits), then the units, little-endian. The
//              string ends the payload exactly.
//  story tree  the same id (the item's; a whole tree: its settlement's id
//              negated) and title, then the copied memo items as a second
//              archive string (a "memo" document's compact text), which ends
//              the payload exactly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace clippay {

using Bytes = std::vector<uint8_t>;

struct Labelled {
  int32_t id = 0;
  std::u16string label;
  bool operator==(const Labelled&) const = default;
};
Bytes labelled_payload(int32_t id, const std::u16string& label);
// None for a payload shorter than its id and length, in another string form,
// or whose string does not end exactly at the payload's end.
std::optional<Labelled> decode_labelled(const Bytes& payload);

struct StoryTreeData {
  int32_t id = 0;
  std::u16string title;
  std::u16string memo;
  bool operator==(const StoryTreeData&) const = default;
};
Bytes story_tree_payload(const StoryTreeData& data);
std::optional<StoryTreeData> decode_story_tree(const Bytes& payload);

}  // namespace clippay
