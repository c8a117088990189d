// The first byte picks the model order (also out of range); the model memory
// is 1 MiB so that restarts happen often.
#include "store/ppmd.h"
#include "tests/fuzz/fuzz_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ppmd::Model model;
  static const int reserved = model.reserve(1);
  if (reserved || size < 1) return 0;
  const int order = data[0] % 20;
  return fuzz_decoder(data + 1, size - 1,
                      [order](auto& in, auto& out, size_t n) { return ppmd::decode(model, order, in, out, n); });
}
