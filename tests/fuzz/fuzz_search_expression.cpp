// Search texts are typed by the user and may be pasted from anywhere: any
// query must parse into at most twelve cut-off terms, and matching any text
// against it must stay inside both strings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/search_expression.h"
#include "store/casefold.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The bytes as UTF-16: the query up to the first zero unit, the text after it.
  std::vector<char16_t> wide(size / 2 + 1, 0);
  std::memcpy(wide.data(), data, size / 2 * 2);
  const char16_t* query = wide.data();
  const size_t query_length = std::char_traits<char16_t>::length(query);
  const char16_t* text = query_length < size / 2 ? query + query_length + 1 : query + query_length;

  SearchExpression e;
  e.parse(query);
  if (e.count() < 0 || e.count() > SearchExpression::kMaxTerms) std::abort();
  for (int i = 0; i < e.count(); ++i) {
    const auto& t = e.term(i);
    if (!t.text || std::char_traits<char16_t>::length(t.text) != t.length) std::abort();
  }
  e.match(text, true);
  // A text folded once is matched as match ignoring case matches it.
  std::u16string folded(text);
  for (char16_t& c : folded) c = strutil::fold_case_w(c);
  if (e.match_folded(folded) != e.match(text, false)) std::abort();
  e.match_prefix(text);
  e.match(query, false);
  e.match_prefix(query);

  // An all-positive query without alternatives finds itself.
  bool plain = e.count() > 0;
  for (int i = 0; i < e.count(); ++i) {
    const auto& t = e.term(i);
    if (!t.must_occur || std::u16string(t.text) == u"OR") plain = false;
  }
  if (plain) {
    std::u16string joined;
    for (int i = 0; i < e.count(); ++i) joined += std::u16string(e.term(i).text) + u" ";
    if (!e.match(joined.c_str(), true) || !e.match(joined.c_str(), false)) std::abort();
  }
  e.parse(text);
  e.match(query, false);
  return 0;
}
