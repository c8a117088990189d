// Parsing a search text into terms, and testing texts against them.
#include "model/search_expression.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "store/casefold.h"
#include "store/memutil.h"
#include "store/strutil.h"

namespace {

bool is_blank(char16_t c) { return strutil::is_space_ascii(c); }

}  // namespace

SearchExpression::SearchExpression(SearchExpression&& other) noexcept { *this = std::move(other); }

// The terms point into the heap copy, which moves with them; the source is
// left without terms so it never shares them.
SearchExpression& SearchExpression::operator=(SearchExpression&& other) noexcept {
  if (this != &other) {
    text_ = std::move(other.text_);
    folded_ = std::move(other.folded_);
    for (int i = 0; i < kMaxTerms; ++i) terms_[i] = other.terms_[i];
    count_ = other.count_;
    other.count_ = 0;
  }
  return *this;
}

const SearchExpression::Term& SearchExpression::term(int index) const {
  static const Term kNone{true, u"", 0, false};
  return index >= 0 && index < count_ ? terms_[index] : kNone;
}

void SearchExpression::parse(const char16_t* query) {
  text_.reset();
  folded_.reset();
  for (Term& t : terms_) t = Term{};
  count_ = 0;
  if (!query) return;

  const size_t n = std::char_traits<char16_t>::length(query);
  text_ = memutil::dup_w(query);

  char16_t* p = text_.get();
  char16_t* const end = p + n;
  while (count_ < kMaxTerms) {
    while (p < end && is_blank(*p)) ++p;
    if (p == end) break;
    Term t;
    if (*p == u'-') {
      t.must_occur = false;
      ++p;
    }
    char16_t* start;
    if (p < end && *p == u'"') {
      t.quoted = true;
      start = ++p;
      while (p < end && *p != u'"') ++p;  // an unclosed phrase runs to the end
    } else {
      start = p;
      while (p < end && !is_blank(*p)) ++p;
    }
    t.text = start;
    t.length = static_cast<size_t>(p - start);
    // Cut the term off; at the end of the text the terminator is already there.
    if (p < end) *p++ = 0;
    terms_[count_++] = t;
  }
  // Folded after the cuts, so that the terms end at the same places.
  folded_ = std::make_unique<char16_t[]>(n + 1);
  std::transform(text_.get(), end, folded_.get(), strutil::fold_case_w);
}

// "OR" separates alternatives only as a bare word after the first term: a
// quoted "OR" or "-OR" is searched for like any other word.
bool SearchExpression::is_separator(int index) const {
  const Term& t = terms_[index];
  return index > 0 && t.must_occur && !t.quoted && std::u16string_view(t.text, t.length) == u"OR";
}

// An empty term (a lone "-" or an empty phrase) says nothing and is satisfied
// in either case mode.
bool SearchExpression::satisfied(const Term& term, const char16_t* text, bool case_sensitive) const {
  if (term.length == 0) return true;
  const std::u16string_view haystack(text);
  const std::u16string_view needle(term.text, term.length);
  const bool occurs = case_sensitive ? haystack.find(needle) != std::u16string_view::npos
                                     : strutil::find_fold_w(haystack, needle) != std::u16string_view::npos;
  return occurs == term.must_occur;
}

template <class Holds>
bool SearchExpression::some_alternative(Holds holds) const {
  int i = 0;
  while (i < count_) {
    if (is_separator(i)) return true;  // the alternative before it held
    if (holds(i)) {
      ++i;
      continue;
    }
    // This alternative failed: go on with the one after the next "OR".
    int next = i + 1;
    while (next < count_ && !is_separator(next)) ++next;
    if (next >= count_) return false;
    i = next + 1;
  }
  return true;
}

bool SearchExpression::match(const char16_t* text, bool case_sensitive) const {
  if (!text) text = u"";
  return some_alternative([&](int i) { return satisfied(terms_[i], text, case_sensitive); });
}

bool SearchExpression::match_folded(std::u16string_view folded_text) const {
  return some_alternative([&](int i) {
    const Term& t = terms_[i];
    if (t.length == 0) return true;
    const std::u16string_view needle(folded_.get() + (t.text - text_.get()), t.length);
    return (folded_text.find(needle) != std::u16string_view::npos) == t.must_occur;
  });
}

bool SearchExpression::match_prefix(const char16_t* text) const {
  const char16_t* p = text ? text : u"";
  while (*p && is_blank(*p)) ++p;
  for (int i = 0; i < count_; ++i) {
    const Term& t = terms_[i];
    if (t.length > 0) {
      if (!*p) return false;
      size_t k = 0;
      while (k < t.length && p[k] && strutil::fold_case_w(p[k]) == strutil::fold_case_w(t.text[k])) ++k;
      if (k < t.length) return false;
    }
    while (*p && !is_blank(*p)) ++p;
    while (*p && is_blank(*p)) ++p;
  }
  return true;
}
