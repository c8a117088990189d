// SearchExpression: the text typed into Find and the person pickers, parsed
// into words and quoted phrases that must occur, words with a leading "-"
// that must not occur, and alternatives separated by the word "OR".
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

class SearchExpression {
 public:
  static constexpr int kMaxTerms = 12;

  struct Term {
    bool must_occur = true;          // false for a term written with a leading "-"
    const char16_t* text = nullptr;  // terminated, inside the owned copy
    size_t length = 0;               // in characters
    bool quoted = false;             // a phrase in double quotes
  };

  SearchExpression() = default;
  SearchExpression(SearchExpression&& other) noexcept;
  SearchExpression& operator=(SearchExpression&& other) noexcept;

  // Replaces the previous query. Terms after the twelfth are ignored; a null
  // query has no terms.
  void parse(const char16_t* query);

  // Substring matching: every term of at least one alternative satisfied.
  // Without case_sensitive, letter case is ignored (Unicode simple folding).
  // A query without terms matches every text; a null text reads as "".
  bool match(const char16_t* text, bool case_sensitive) const;
  // match ignoring case, for a text folded already (strutil::fold_case_w):
  // the same answer, the text folded once instead of at every term and
  // position (a pass over every record of a database).
  bool match_folded(std::u16string_view folded_text) const;

  // Word-prefix matching: each term in order begins a word of the text, the
  // first term the first word; letter case ignored.
  bool match_prefix(const char16_t* text) const;

  int count() const { return count_; }
  // An empty term for an index outside 0..count() - 1.
  const Term& term(int index) const;

 private:
  bool is_separator(int index) const;
  bool satisfied(const Term& term, const char16_t* text, bool case_sensitive) const;
  // Whether every term of one alternative holds, by holds(index of a term).
  template <class Holds>
  bool some_alternative(Holds holds) const;

  std::unique_ptr<char16_t[]> text_;    // the terms point into it
  std::unique_ptr<char16_t[]> folded_;  // text_ folded, the terms at the same places
  Term terms_[kMaxTerms];
  int count_ = 0;
};
