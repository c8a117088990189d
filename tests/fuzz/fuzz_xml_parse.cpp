// The XML parser reads database, language and settings files that may be damaged or crafted.
#include <cstddef>
#include <cstdint>
#include <string>

#include "store/slices.h"
#include "store/xml.h"

namespace {

struct Outcome {
  int result = 0;
  const char* end = nullptr;
  std::string compact;
};

// One parse with the text cut into at most `threads` slices read side by
// side (1: one parser).
Outcome parse(const uint8_t* data, size_t size, unsigned threads, xml& doc) {
  xml::parse_slice_bytes() = threads > 1 ? 1 : size_t{8} << 20;
  slices::limit() = threads;
  Outcome out;
  XmlCursorHandle c = 0;
  out.result = doc.parse(&c, reinterpret_cast<const char*>(data), size, &out.end);
  if (out.result == 0 && doc.save_to_string(0, nullptr, &out.compact, 0) != 0) __builtin_trap();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xml doc(0);
  const Outcome one = parse(data, size, 1, doc);
  // Read in slices, the text gives exactly what one parser makes of it.
  {
    xml sliced(0);
    const Outcome many = parse(data, size, 2 + static_cast<unsigned>(size % 7), sliced);
    if (many.result != one.result || many.end != one.end || many.compact != one.compact) __builtin_trap();
  }
  if (one.result == 0) {
    // Whatever was read must write out and read back the same.
    const std::string& compact = one.compact;
    XmlCursorHandle c = 0;
    xml again(0);
    if (again.parse(&c, compact.data(), compact.size(), nullptr) != 0) __builtin_trap();
    std::string second;
    if (again.save_to_string(0, nullptr, &second, 0) != 0 || second != compact) __builtin_trap();
    std::string pretty;
    if (doc.save_to_string(0, nullptr, &pretty, 3) != 0) __builtin_trap();
  }
  return 0;
}
