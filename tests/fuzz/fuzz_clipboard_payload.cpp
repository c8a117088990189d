// Any program can put bytes under our clipboard format names: the reader of
// the event and story-tree formats must take any block without reading past
// it, and read again what it writes of what it accepted. The events grid
// takes for a paste or a drop exactly what the reader accepts with an id.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "editing/person_grids.h"
#include "model/clipboard_payload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const clippay::Bytes payload(data, data + size);
  const auto labelled = clippay::decode_labelled(payload);
  const bool event = labelled && labelled->id > 0;
  if (editing::can_paste_event(payload, {}) != event) std::abort();
  // Never an event the grid lists already.
  if (event && editing::can_paste_event(payload, {labelled->id})) std::abort();
  if (labelled) {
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
