// The crypt container files: the cipher of crypto.h behind a compact XML
// header, so they sit with the XML engine rather than with the ciphers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace crypto {

// The crypt container: a compact XML header
// "<crypt><method/>AES<size/>N<checksum/>28 characters</>", then the file
// zero-padded to a multiple of 16 bytes and enciphered block by block.
//
// Writes the container of a plain file, replacing the target only when all
// of it is written. An empty plain file gives no container: an existing one
// is removed. 10102 bad paths, 10304, 10201, 10305, 10308, 10310.
[[nodiscard]] int encrypt_file(const char16_t* plain_path, const char16_t* container_path);

// Reads a container into a plain file, replacing the target only on success.
// A damaged container (header, checksum, sizes, or padding bytes that are not
// zero) gives 10104; else 10102, 10304, 10201, 10305, 10308, 10310.
[[nodiscard]] int decrypt_file(const char16_t* container_path, const char16_t* plain_path);

// The same for a container held in memory: the plain bytes, with the same
// checks and codes (10102 for null data); 10201 when they do not fit in
// memory. On failure plain is left empty. Nothing is written to disk.
[[nodiscard]] int decrypt_bytes(const uint8_t* data, size_t size, std::vector<uint8_t>& plain);

}  // namespace crypto
