// The crypt container files: the cipher of crypto.h behind a compact XML
// header, so they sit with the XML engine rather than with the ciphers.
#pragma once

namespace crypto {

// The crypt container: a compact XML header
// "<crypt><method/>AES<size/>N<checksum/>28 characters</>", then the file
// zero-padded to a multiple of 16 bytes and enciphered block by block.
//
// Writes the container of a plain file, replacing the target only when all
// of it is written. An empty plain file gives no container: an existing one
// is removed. 10102 bad paths, 10304, 10201, 10305, 10308, 10310.
int encrypt_file(const char16_t* plain_path, const char16_t* container_path);

// Reads a container into a plain file, replacing the target only on success.
// A damaged container (header, checksum, sizes, or padding bytes that are not
// zero) gives 10104; else 10102, 10304, 10201, 10305, 10308, 10310.
int decrypt_file(const char16_t* container_path, const char16_t* plain_path);

}  // namespace crypto
