// What the clipboard viewer lists for a clipboard's contents.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/clipboard_payload.h"
#include "texts/text_ids.h"

class xml;

namespace clippay {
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
// of text txt::kNoClipboardFormat without image.
std::vector<ViewerItem> viewer_items(const ClipboardContents& contents, xml& family);

}  // namespace clippay
