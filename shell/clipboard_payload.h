// The byte forms of the program's own clipboard formats, and what the
// clipboard viewer lists for a clipboard's contents.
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

class xml;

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

// The images of the viewer's list.
enum Image : int {
  kNoImage = -1,
  kMale = 0,
  kFemale = 1,
  kEvent = 2,
  kStoryTree = 3,
  kFolder = 4,
  kStory = 5,
  kUnknownFile = 6,
  kLink = 7,
};

struct ViewerItem {
  std::u16string text;
  int image = kNoImage;
  bool operator==(const ViewerItem&) const = default;
};

// What the clipboard holds, by format (a format it lacks stays empty).
struct ClipboardContents {
  std::optional<Bytes> person;
  std::optional<Bytes> story_tree;
  std::optional<Bytes> event;
  std::vector<std::u16string> files;  // paths of a file list
};

// A person's name in the list is cut to this many characters.
constexpr size_t kMaxPersonName = 240;
// A path of the file list is shown up to this many characters.
constexpr size_t kMaxFilePath = 1024;

// The rows of the viewer, top first: the files (the last one on top), the
// event, the story tree, the person (found in the family document by id: the
// text of his first name, the image by his sex). With no row, the single row
// of text 27752 without image.
std::vector<ViewerItem> viewer_items(const ClipboardContents& contents, xml& family);

}  // namespace clippay
