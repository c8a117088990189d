// The built-in table of texts: one record per text id with the texts of the
// four built-in languages. Generated at build time from resources/texts.tsv.
#pragma once

#include <cstddef>
#include <cstdint>

// Column order of the built-in languages.
enum TextColumn { kEnglish = 0, kHungarian = 1, kGerman = 2, kRussian = 3, kBuiltinLanguages = 4 };

struct TextRecord {
  int32_t id;
  // UTF-8, in TextColumn order; an empty text is "", never null.
  const char* text[kBuiltinLanguages];
};

// Sorted by id; mutable because registering a table sorts it in place.
extern TextRecord g_text_table[];
extern const size_t g_text_table_count;
