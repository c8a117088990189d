#include "store/casefold.h"

#include <array>
#include <cstdint>

#include "store/utf8_decode.h"

namespace strutil {

namespace {

// A run of capitals with their folds: either every code in [first, last]
// moves by delta, or (pairs) the capitals at first, first + 2, ... up to last
// fold to the code after them.
struct FoldRule {
  char16_t first;
  char16_t last;
  int32_t delta;
  bool pairs;
};

constexpr FoldRule shift(char16_t first, char16_t last, int32_t delta) { return {first, last, delta, false}; }
constexpr FoldRule single(char16_t c, int32_t delta) { return {c, c, delta, false}; }
constexpr FoldRule pairs(char16_t first, char16_t last) { return {first, last, 1, true}; }

// U+0000-U+052F, from the C and S entries of CaseFolding.txt.
constexpr FoldRule kLowRules[] = {
    // Basic Latin and Latin-1 (U+00D7 and U+00DF have no fold).
    shift(0x0041, 0x005A, 32), single(0x00B5, 0x03BC - 0x00B5), shift(0x00C0, 0x00D6, 32),
    shift(0x00D8, 0x00DE, 32),
    // Latin Extended-A: alternating capitals and small letters; the pair
    // parity changes at U+0139 and U+0179 (U+0130 and U+0149 have no simple fold).
    pairs(0x0100, 0x012F), pairs(0x0132, 0x0137), pairs(0x0139, 0x0148), pairs(0x014A, 0x0177),
    single(0x0178, 0x00FF - 0x0178), pairs(0x0179, 0x017E), single(0x017F, 0x0073 - 0x017F),
    // Latin Extended-B: pairs where they run, the African and IPA-derived
    // capitals fold to their letters in the IPA block.
    single(0x0181, 0x0253 - 0x0181), pairs(0x0182, 0x0185), single(0x0186, 0x0254 - 0x0186),
    pairs(0x0187, 0x0188), shift(0x0189, 0x018A, 0x0256 - 0x0189), pairs(0x018B, 0x018C),
    single(0x018E, 0x01DD - 0x018E), single(0x018F, 0x0259 - 0x018F), single(0x0190, 0x025B - 0x0190),
    pairs(0x0191, 0x0192), single(0x0193, 0x0260 - 0x0193), single(0x0194, 0x0263 - 0x0194),
    single(0x0196, 0x0269 - 0x0196), single(0x0197, 0x0268 - 0x0197), pairs(0x0198, 0x0199),
    single(0x019C, 0x026F - 0x019C), single(0x019D, 0x0272 - 0x019D), single(0x019F, 0x0275 - 0x019F),
    pairs(0x01A0, 0x01A5), single(0x01A6, 0x0280 - 0x01A6), pairs(0x01A7, 0x01A8),
    single(0x01A9, 0x0283 - 0x01A9), pairs(0x01AC, 0x01AD), single(0x01AE, 0x0288 - 0x01AE),
    pairs(0x01AF, 0x01B0), shift(0x01B1, 0x01B2, 0x028A - 0x01B1), pairs(0x01B3, 0x01B6),
    single(0x01B7, 0x0292 - 0x01B7), pairs(0x01B8, 0x01B9), pairs(0x01BC, 0x01BD),
    // The digraphs: capital and title case both fold to the small form.
    single(0x01C4, 2), single(0x01C5, 1), single(0x01C7, 2), single(0x01C8, 1), single(0x01CA, 2),
    pairs(0x01CB, 0x01DC), pairs(0x01DE, 0x01EF), single(0x01F1, 2), pairs(0x01F2, 0x01F5),
    single(0x01F6, 0x0195 - 0x01F6), single(0x01F7, 0x01BF - 0x01F7), pairs(0x01F8, 0x021F),
    single(0x0220, 0x019E - 0x0220), pairs(0x0222, 0x0233), single(0x023A, 0x2C65 - 0x023A),
    pairs(0x023B, 0x023C), single(0x023D, 0x019A - 0x023D), single(0x023E, 0x2C66 - 0x023E),
    pairs(0x0241, 0x0242), single(0x0243, 0x0180 - 0x0243), single(0x0244, 0x0289 - 0x0244),
    single(0x0245, 0x028C - 0x0245), pairs(0x0246, 0x024F),
    // Combining ypogegrammeni folds to iota.
    single(0x0345, 0x03B9 - 0x0345),
    // Greek and Coptic: the alphabet by +32, accented capitals, and the
    // variant letter forms (final sigma, symbol forms) to their plain letters.
    pairs(0x0370, 0x0373), pairs(0x0376, 0x0377), single(0x037F, 0x03F3 - 0x037F),
    single(0x0386, 0x03AC - 0x0386), shift(0x0388, 0x038A, 0x03AD - 0x0388), single(0x038C, 0x03CC - 0x038C),
    shift(0x038E, 0x038F, 0x03CD - 0x038E), shift(0x0391, 0x03A1, 32), shift(0x03A3, 0x03AB, 32),
    single(0x03C2, 1), single(0x03CF, 0x03D7 - 0x03CF), single(0x03D0, 0x03B2 - 0x03D0),
    single(0x03D1, 0x03B8 - 0x03D1), single(0x03D5, 0x03C6 - 0x03D5), single(0x03D6, 0x03C0 - 0x03D6),
    pairs(0x03D8, 0x03EF), single(0x03F0, 0x03BA - 0x03F0), single(0x03F1, 0x03C1 - 0x03F1),
    single(0x03F4, 0x03B8 - 0x03F4), single(0x03F5, 0x03B5 - 0x03F5), pairs(0x03F7, 0x03F8),
    single(0x03F9, 0x03F2 - 0x03F9), pairs(0x03FA, 0x03FB), shift(0x03FD, 0x03FF, 0x037B - 0x03FD),
    // Cyrillic and its supplement.
    shift(0x0400, 0x040F, 80), shift(0x0410, 0x042F, 32), pairs(0x0460, 0x0481), pairs(0x048A, 0x04BF),
    single(0x04C0, 0x04CF - 0x04C0), pairs(0x04C1, 0x04CE), pairs(0x04D0, 0x052F),
};

// Above U+052F, looked up by range.
constexpr FoldRule kHighRules[] = {
    shift(0x0531, 0x0556, 48),  // Armenian
    pairs(0x1E00, 0x1E95),      // Latin Extended Additional
    single(0x1E9B, 0x1E61 - 0x1E9B),
    single(0x1E9E, 0x00DF - 0x1E9E),  // capital sharp s
    pairs(0x1EA0, 0x1EFF),
    shift(0xFF21, 0xFF3A, 32),  // fullwidth Latin
};

constexpr size_t kLowEnd = 0x0530;

constexpr bool applies(const FoldRule& r, char16_t c) {
  if (c < r.first || c > r.last) return false;
  return !r.pairs || ((c - r.first) % 2 == 0);
}

constexpr char16_t apply(const FoldRule& r, char16_t c) { return static_cast<char16_t>(c + r.delta); }

constexpr std::array<char16_t, kLowEnd> build_low_table() {
  std::array<char16_t, kLowEnd> t{};
  for (size_t c = 0; c < kLowEnd; ++c) t[c] = static_cast<char16_t>(c);
  for (const FoldRule& r : kLowRules) {
    for (size_t c = r.first; c <= r.last; ++c) {
      if (applies(r, static_cast<char16_t>(c))) t[c] = apply(r, static_cast<char16_t>(c));
    }
  }
  return t;
}

constexpr std::array<char16_t, kLowEnd> kLowTable = build_low_table();

static_assert(kLowTable[u'A'] == u'a' && kLowTable[u'a'] == u'a');
static_assert(kLowTable[0x0150] == 0x0151 && kLowTable[0x0151] == 0x0151);  // Ő ő
static_assert(kLowTable[0x0401] == 0x0451 && kLowTable[0x042F] == 0x044F);  // Ё Я

}  // namespace

char16_t fold_case_w(char16_t c) {
  if (c < kLowEnd) return kLowTable[c];
  for (const FoldRule& r : kHighRules) {
    if (c < r.first) break;
    if (applies(r, c)) return apply(r, c);
  }
  return c;
}

void fold_utf8(std::string_view utf8, std::u16string& out) {
  out.clear();
  out.reserve(utf8.size());
  detail::decode_utf8(utf8, [&out](char16_t c) { out.push_back(c < kLowEnd ? kLowTable[c] : fold_case_w(c)); });
}

int compare_fold_w(std::u16string_view a, std::u16string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = fold_case_w(a[i]);
    const char16_t y = fold_case_w(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool equals_fold_w(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && compare_fold_w(a, b) == 0;
}

bool starts_with_fold_w(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && compare_fold_w(text.substr(0, prefix.size()), prefix) == 0;
}

size_t find_fold_w(std::u16string_view text, std::u16string_view pattern) {
  if (pattern.size() > text.size()) return std::u16string_view::npos;
  const size_t last = text.size() - pattern.size();
  for (size_t at = 0; at <= last; ++at) {
    size_t i = 0;
    while (i < pattern.size() && fold_case_w(text[at + i]) == fold_case_w(pattern[i])) ++i;
    if (i == pattern.size()) return at;
  }
  return std::u16string_view::npos;
}

}  // namespace strutil
