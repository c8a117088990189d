// The compress container reader meets files that may be damaged or crafted
// (a valid checksum is no proof: anyone can compute one). Also checks that
// whatever is written reads back the same.
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

#include "store/compress_container.h"
#include "store/fileutil.h"
#include "tests/fuzz/fuzz_container.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz_container::File box("box.cmp");
  static const fuzz_container::File out("out");
  const std::string input(reinterpret_cast<const char*>(data), size);
  for (const std::string& file : {input, fuzz_container::sealed(input)}) {
    // A crafted header may ask for more output than a test should write.
    if (file.empty() || file.find("<size/>") == std::string::npos) continue;
    if (std::strtoull(file.c_str() + file.find("<size/>") + 7, nullptr, 10) > (1u << 20)) continue;
    if (!fuzz_container::put(box, file)) return 0;
    // Any result will do, as long as the file and the memory readers agree.
    const int on_disk = pack::decompress_file(box.c_str(), out.c_str());
    std::vector<uint8_t> plain;
    const int in_memory = pack::decompress_bytes(reinterpret_cast<const uint8_t*>(file.data()), file.size(), plain);
    if (on_disk != in_memory || (on_disk == 0 && fuzz_container::get(out) != std::string(plain.begin(), plain.end())))
      __builtin_trap();
  }
  // round trip of the input as a plain file
  if (size <= 65536 && fuzz_container::put(out, input) && pack::compress_file(out.c_str(), box.c_str()) == 0) {
    static_cast<void>(fileutil::remove(out.c_str()));  // the read below replaces it anyway
    if (pack::decompress_file(box.c_str(), out.c_str()) != 0 || fuzz_container::get(out) != input)
      __builtin_trap();
  }
  return 0;
}
