// The compress container: one file behind a compact XML header
// "<compress><method/>..<name/>..<size/>..<datetime/>..<checksum/>..</>" of
// at most 1024 bytes, then the body coded by the method. Written with PPMd
// ("d o16 m20") or stored ("n") when that is not larger; read with any of
// "n", "lt " (LZSS), "lz " (LZARI) and "d ..." (PPMd).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pack {

constexpr size_t kMaxCompressHeader = 1024;

struct Method {
  enum Kind { stored, lzss, lzari, ppmd };
  Kind kind = stored;
  int order = 12;                // PPMd model order
  unsigned memory_mib = 40;      // PPMd model memory
};

// Reads a method text, ignoring letter case: "n" whole, "lt " and "lz " by
// their first three characters, anything starting "d " as PPMd with the
// blank-separated tokens "o<order>" and "m<MiB>" up to the end or a "/".
// 10104 for any other text and for an order outside 2..16 or a memory outside
// 1..256 MiB.
[[nodiscard]] int read_method(std::string_view text, Method& out);

// Writes the container of the source file; a failure leaves an existing
// container as it was. 10102 bad paths, 10304 source, 10305 container,
// 10201 no model memory, 10308 / 10310 on reading or writing.
[[nodiscard]] int compress_file(const char16_t* source, const char16_t* container);

// Verifies the container's checksum (10107) before decoding anything, then
// writes the stored file to the target and gives it the stored last-write
// time. 10104 for a header that does not parse or lacks a field, a method
// that is not known, or a body that does not give the stored size. A failure
// leaves an existing target as it was.
[[nodiscard]] int decompress_file(const char16_t* container, const char16_t* target);

// The same for a container held in memory: the stored bytes, with the same
// checks and codes (10102 for null data); 10201 when they do not fit in
// memory. On failure out is left empty. Nothing is written to disk.
[[nodiscard]] int decompress_bytes(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

}  // namespace pack
