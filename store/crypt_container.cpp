// The crypt container files.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "store/compressed_file.h"
#include "store/crypt_container.h"
#include "store/crypto.h"
#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/xml.h"

namespace crypto {
namespace {

constexpr uint64_t kBlock = aes::block_size;

// Rounds up to whole blocks: 17 gives 32, 16 stays 16 and 0 stays 0. The sum wraps within 15 of
// the 64-bit limit, so a size read from a header must be bounded first.
uint64_t padded(uint64_t n) { return (n + kBlock - 1) / kBlock * kBlock; }

// The work buffer of the body: whole blocks, at most one chunk.
bool make_work(std::vector<uint8_t>& work, uint64_t body) {
  try {
    // A 20-byte body gets 32 bytes, a large one gets kBlockSize. Callers use work.size() as their
    // chunk length, so kBlockSize must stay a multiple of the cipher block, or padded(chunk) would
    // pass the end of the buffer.
    work.assign(static_cast<size_t>(std::min<uint64_t>(padded(body), CompressedFile::kBlockSize)), 0);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Fills work from the input up to `want` bytes; false when the input ends first.
bool fill(CompressedFile& in, uint8_t* work, size_t want, const uint8_t*& rest, size_t& rest_n) {
  size_t have = 0;
  while (have < want) {
    // Input blocks need not line up with chunks. With want 32 and blocks of 20 bytes, one pass
    // copies 20 and the next 12; the 8 left over wait in the caller's rest and rest_n for the next
    // call. A failed read also returns false, which callers tell apart with in.failed().
    if (rest_n == 0 && !in.read_block(&rest, &rest_n)) return false;
    const size_t k = std::min(want - have, rest_n);
    std::memcpy(work + have, rest, k);
    have += k;
    rest += k;
    rest_n -= k;
  }
  return true;
}

// The plain size of a container whose header was read with result `read`.
// A damaged container shows as bad data, whichever part is damaged; the body
// must hold every block the size needs, so a size that lies fails.
int plain_size(int read, xml& header, uint64_t body, uint64_t* size) {
  if (read) {
    if (g_last_error == err::checksum) g_last_error = err::bad_data;
    return 1;
  }
  if (CompressedFile::header_size(header, "crypt/size", size)) return 1;
  // Testing the bare size first keeps a huge header value from wrapping in padded. With a 31-byte
  // body, size 40 fails the first test and size 30 the second, since it needs 32. Surplus body
  // bytes are accepted.
  if (*size > body || padded(*size) > body) return err::fail(err::bad_data);
  return 0;
}

// The writer pads with zero bytes: anything else there means the body was
// not enciphered with this key.
bool zero_padded(const uint8_t* padding, size_t n) {
  return std::all_of(padding, padding + n, [](uint8_t b) { return b == 0; });
}

}  // namespace

int encrypt_file(const char16_t* plain_path, const char16_t* container_path) {
  if (!fileutil::is_valid_path(plain_path) || !fileutil::is_valid_path(container_path))
    return err::fail(err::bad_parameter);
  CompressedFile in;
  if (in.open_read(plain_path)) return 1;
  const uint64_t size = in.total_size();
  if (size == 0) return fileutil::remove(container_path);

  std::vector<uint8_t> work;
  if (!make_work(work, size)) return err::fail(err::memory);
  std::string header;
  xml doc(0);
  // The header is written before any of the body is enciphered, so the checksum field can hold
  // only kChecksumZeros at this point.
  if (doc.create(nullptr, "crypt") || doc.set_text(0, "crypt/method", "AES") ||
      doc.set_text(0, "crypt/size", std::to_string(size).c_str()) ||
      doc.set_text(0, "crypt/checksum", CompressedFile::kChecksumZeros) ||
      doc.save_to_string(0, nullptr, &header, xml::kWriteCompact))
    return err::fail(err::bad_data);
  CryptContext ctx;
  if (init_cipher(ctx, aes::encipher)) return 1;
  CompressedFile out;
  if (out.open_write(container_path) || out.write_header(header)) return 1;

  const uint8_t* rest = nullptr;
  size_t rest_n = 0;
  for (uint64_t done = 0; done < size;) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(work.size(), size - done));
    // The size was taken before the loop, so a file that ends short of it gives bad_data, while a
    // failed read gives err::read.
    if (!fill(in, work.data(), chunk, rest, rest_n)) return err::fail(in.failed() ? err::read : err::bad_data);
    // The last chunk is padded with zero bytes to whole blocks.
    const size_t whole = static_cast<size_t>(padded(chunk));
    // For a last chunk of 37 bytes, whole is 48 and 11 zero bytes follow, overwriting what an
    // earlier chunk left there.
    std::memset(work.data() + chunk, 0, whole - chunk);
    if (encrypt_blocks(ctx, work.data(), whole)) return 1;
    out.write(work.data(), whole);
    done += chunk;
  }
  return out.close();
}

int decrypt_file(const char16_t* container_path, const char16_t* plain_path) {
  if (!fileutil::is_valid_path(container_path) || !fileutil::is_valid_path(plain_path))
    return err::fail(err::bad_parameter);
  CompressedFile in;
  if (in.open_read(container_path)) return 1;
  if (in.total_size() == 0) return err::fail(err::bad_data);
  xml header(0);
  uint64_t size = 0;
  const int read = in.read_header(header, "crypt", CompressedFile::kBlockSize);
  if (plain_size(read, header, in.body_size(), &size)) return 1;

  std::vector<uint8_t> work;
  if (!make_work(work, size)) return err::fail(err::memory);
  CryptContext ctx;
  if (init_cipher(ctx, aes::decipher)) return 1;
  CompressedFile out;
  // Opened only after the header has passed and the key is set, so a container refused earlier
  // never gets as far as the target.
  if (out.open_write(plain_path)) return 1;
  const uint8_t* rest = nullptr;
  size_t rest_n = 0;
  for (uint64_t done = 0; done < size;) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(work.size(), size - done));
    const size_t whole = static_cast<size_t>(padded(chunk));
    // Whole blocks are read but only chunk bytes are written: size 37 reads 48 and writes 37, once
    // the 11 padding bytes have been checked.
    if (!fill(in, work.data(), whole, rest, rest_n)) return err::fail(in.failed() ? err::read : err::bad_data);
    if (decrypt_blocks(ctx, work.data(), whole)) return 1;
    if (!zero_padded(work.data() + chunk, whole - chunk)) return err::fail(err::bad_data);
    out.write(work.data(), chunk);
    done += chunk;
  }
  return out.close();
}

int decrypt_bytes(const uint8_t* data, size_t n, std::vector<uint8_t>& plain) {
  plain.clear();
  if (!data) return err::fail(err::bad_parameter);
  if (n == 0) return err::fail(err::bad_data);
  xml header(0);
  size_t body_at = 0;
  uint64_t size = 0;
  const int read = CompressedFile::check_memory(data, n, header, "crypt", CompressedFile::kBlockSize, &body_at);
  // When this passes, whole bytes are known to lie between body_at and the end of data, which the
  // copy below relies on.
  if (plain_size(read, header, n - body_at, &size)) return 1;
  const size_t whole = static_cast<size_t>(padded(size));
  try {
    plain.assign(data + body_at, data + body_at + whole);
  } catch (const std::bad_alloc&) {
    return err::fail(err::memory);
  }
  CryptContext ctx;
  if (init_cipher(ctx, aes::decipher) || decrypt_blocks(ctx, plain.data(), whole)) {
    // The bytes were deciphered in place, so a failure part way could otherwise hand the caller a
    // mixture.
    plain.clear();
    return 1;
  }
  if (!zero_padded(plain.data() + size, whole - static_cast<size_t>(size))) {
    plain.clear();
    return err::fail(err::bad_data);
  }
  plain.resize(static_cast<size_t>(size));
  return 0;
}

}  // namespace crypto
