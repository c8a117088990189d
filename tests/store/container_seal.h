// Containers made by hand with a valid checksum, so that every reader check
// after the checksum can be reached. Shared by the container tests and the
// container fuzz targets.
#pragma once

#include <cstdint>
#include <string>

#include "store/sha1.h"

namespace container_test {

// The container with the right checksum after its first "<checksum/>",
// whatever its 28 checksum characters were; "" when it has no room for them.
inline std::string sealed(std::string file) {
  constexpr size_t kTag = sizeof "<checksum/>" - 1;
  const size_t tag = file.find("<checksum/>");
  if (tag == std::string::npos || file.size() - tag < kTag + sha1::checksum_length) return {};
  const size_t at = tag + kTag;
  file.replace(at, sha1::checksum_length, std::string(sha1::checksum_length, '0'));
  Sha1Context ctx;
  sha1::init(ctx);
  sha1::update(ctx, file.data(), file.size());
  uint8_t digest[sha1::digest_size];
  sha1::final(ctx, digest);
  char text[sha1::checksum_length + 1];
  if (sha1::checksum(digest, text, sizeof text)) return {};
  file.replace(at, sha1::checksum_length, text, sha1::checksum_length);
  return file;
}

}  // namespace container_test
