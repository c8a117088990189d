// Base64 and the enciphered string form read settings values that may be damaged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "store/base64.h"
#include "store/crypto.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  std::vector<unsigned char> out(size);
  size_t written = 0;
  // Any result will do: only crashes and overruns count.
  static_cast<void>(base64::decode(text, size, out.data(), out.size(), &written));
  std::string plain;
  static_cast<void>(crypto::decrypt_string(std::string_view(text, size), plain));
  return 0;
}
