// Shared by the decoder fuzz targets: the first two bytes give the length to
// decode (at most 64 KiB), the rest is the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "store/bytestream.h"

template <class Decode>
int fuzz_decoder(const uint8_t* data, size_t size, Decode decode) {
  if (size < 2) return 0;
  const size_t length = static_cast<size_t>(data[0]) << 8 | data[1];
  std::vector<uint8_t> out(length);
  bytestream::MemorySource in(data + 2, size - 2);
  bytestream::MemorySink sink(out.data(), out.size());
  static_cast<void>(decode(in, sink, length));  // any result will do: only crashes and overruns count
  return 0;
}
