/*
 * Turns bytes into Base64 text and back, three bytes to four characters, through a 24-bit value.
 * Both directions work out the exact output length and check it against the capacity before they
 * write, so a failed call leaves the output buffer untouched.
 */
#include "store/base64.h"

#include <array>
#include <cstdint>

#include "store/last_error.h"

namespace base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> make_decode_table() {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = kInvalid;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  // Padding decodes as zero bits and so passes the character check; decode finds the real end from
  // the last group.
  t['='] = 0;
  return t;
}

constexpr std::array<std::uint8_t, 256> kDecode = make_decode_table();

}  // namespace

std::size_t encoded_length(std::size_t n) {
  // Rounding up through the remainder cannot overflow, as n + 2 could. A real result is a multiple
  // of 4, so SIZE_MAX cannot be mistaken for one.
  const std::size_t groups = n / 3 + (n % 3 != 0 ? 1 : 0);
  if (groups > SIZE_MAX / 4) return SIZE_MAX;
  return groups * 4;
}

int encode(const void* data, std::size_t len, char* out, std::size_t capacity, std::size_t* out_len) {
  if ((data == nullptr && len > 0) || (out == nullptr && capacity > 0)) return err::fail(err::bad_parameter);
  const std::size_t need = encoded_length(len);
  if (need == SIZE_MAX || need > capacity) return err::fail(err::buffer_length);

  const auto* in = static_cast<const std::uint8_t*>(data);
  char* o = out;
  std::size_t i = 0;
  for (; i + 3 <= len; i += 3) {
    const std::uint32_t v = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
    *o++ = kAlphabet[(v >> 18) & 63];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = kAlphabet[(v >> 6) & 63];
    *o++ = kAlphabet[v & 63];
  }
  // One or two bytes are left over and the missing ones count as zero: the single byte 0x4D gives
  // "TQ==".
  if (const std::size_t rest = len - i; rest > 0) {
    std::uint32_t v = std::uint32_t{in[i]} << 16;
    if (rest == 2) v |= std::uint32_t{in[i + 1]} << 8;
    *o++ = kAlphabet[(v >> 18) & 63];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    *o++ = '=';
  }
  if (need < capacity) out[need] = '\0';
  if (out_len != nullptr) *out_len = need;
  return 0;
}

int decode(const char* text, std::size_t len, void* out, std::size_t capacity, std::size_t* out_len) {
  if ((text == nullptr && len > 0) || (out == nullptr && capacity > 0)) return err::fail(err::bad_parameter);
  if (len == 0 || len % 4 != 0) return err::fail(err::bad_data);

  // The exact length, net of the padding of the last group, so that a full
  // buffer is never written past.
  const char* last = text + len - 4;
  // The third character is tested first, because "=" there means one byte whatever the fourth is.
  // For "TWFuTQ==" the tail is 1 and need is (2 - 1) * 3 + 1 = 4.
  const std::size_t tail = last[2] == '=' ? 1 : last[3] == '=' ? 2 : 3;
  const std::size_t need = (len / 4 - 1) * 3 + tail;
  if (need > capacity) return err::fail(err::bad_data);
  for (std::size_t i = 0; i < len; ++i) {
    if (kDecode[static_cast<unsigned char>(text[i])] == kInvalid) return err::fail(err::bad_data);
  }

  auto* o = static_cast<std::uint8_t*>(out);
  std::size_t written = 0;
  for (std::size_t i = 0; i < len; i += 4) {
    const std::uint32_t v = (std::uint32_t{kDecode[static_cast<unsigned char>(text[i])]} << 18) |
                            (std::uint32_t{kDecode[static_cast<unsigned char>(text[i + 1])]} << 12) |
                            (std::uint32_t{kDecode[static_cast<unsigned char>(text[i + 2])]} << 6) |
                            kDecode[static_cast<unsigned char>(text[i + 3])];
    const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                                   static_cast<std::uint8_t>(v)};
    // Only the last group may be cut short; its surplus bytes are dropped here, keeping written
    // within need.
    const std::size_t n = i + 4 == len ? tail : 3;
    for (std::size_t k = 0; k < n; ++k) o[written++] = bytes[k];
  }
  if (need < capacity) o[need] = 0;
  if (out_len != nullptr) *out_len = need;
  return 0;
}

}  // namespace base64
