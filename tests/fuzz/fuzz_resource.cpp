#include <string>

#include "store/pack_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text;
  pack::decode_resource(data, size, text);
  return 0;
}
