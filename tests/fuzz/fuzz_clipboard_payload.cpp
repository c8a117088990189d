// Any program can put bytes under our clipboard format names: the readers
// must take any block without reading past it, and what they accept must be
// written back to the very same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "model/clipboard_payload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const clippay::Bytes payload(data, data + size);
  if (const auto id = clippay::decode_person(payload)) {
    if (clippay::person_payload(*id) != payload) std::abort();
  }
  if (const auto labelled = clippay::decode_labelled(payload)) {
    // The shortest length form is the one written; a longer form of the
    // same string reads the same.
    const auto again = clippay::decode_labelled(clippay::labelled_payload(labelled->id, labelled->label));
    if (!again || !(*again == *labelled)) std::abort();
  }
  return 0;
}
