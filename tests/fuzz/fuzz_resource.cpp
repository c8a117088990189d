#include <string>

#include "store/pack_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text;
  static_cast<void>(pack::decode_resource(data, size, text));  // only crashes and overruns count
  return 0;
}
