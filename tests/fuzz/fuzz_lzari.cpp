/*
 * Feeds the fuzzer's bytes to lzari::decode through the shared fuzz_decoder harness.
 */
#include "store/lzari.h"
#include "tests/fuzz/fuzz_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_decoder(data, size, [](auto& in, auto& out, size_t n) { return lzari::decode(in, out, n); });
}
