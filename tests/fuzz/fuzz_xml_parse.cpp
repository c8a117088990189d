// The XML parser reads database, language and settings files that may be damaged or crafted.
#include <cstddef>
#include <cstdint>
#include <string>

#include "store/xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xml doc(0);
  XmlCursorHandle c = 0;
  const char* end = nullptr;
  if (doc.parse(&c, reinterpret_cast<const char*>(data), size, &end) == 0) {
    // Whatever was read must write out and read back the same.
    std::string compact;
    if (doc.save_to_string(0, nullptr, &compact, 0) == 0) {
      xml again(0);
      if (again.parse(&c, compact.data(), compact.size(), nullptr) != 0) __builtin_trap();
      std::string second;
      if (again.save_to_string(0, nullptr, &second, 0) != 0 || second != compact) __builtin_trap();
    }
    std::string pretty;
    if (doc.save_to_string(0, nullptr, &pretty, 3) != 0) __builtin_trap();
  }
  return 0;
}
