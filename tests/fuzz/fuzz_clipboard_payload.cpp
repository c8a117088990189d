// Any program can put bytes under our clipboard format names: the reader of
// the event and story-tree formats must take any block without reading past
// it, and read again what it writes of what it accepted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "model/clipboard_payload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const clippay::Bytes payload(data, data + size);
  if (const auto labelled = clippay::decode_labelled(payload)) {
    // The shortest length form is the one written; a longer form of the
    // same string reads the same.
    const auto again = clippay::decode_labelled(clippay::labelled_payload(labelled->id, labelled->label));
    if (!again || !(*again == *labelled)) std::abort();
  }
  if (const auto tree = clippay::decode_story_tree(payload)) {
    const auto again = clippay::decode_story_tree(clippay::story_tree_payload(*tree));
    if (!again || !(*again == *tree)) std::abort();
  }
  return 0;
}
