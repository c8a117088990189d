// The application's settings in the registry: whole xml documents and single
// strings, each one string value. A document value holds Base64 of the
// enciphered compact text (crypto::encrypt_string of xml::save_to_string with
// flags 0); an enciphered string the same encoding of its UTF-8 text; a plain
// string the string itself.
//
// Root null: the current user's registry. Sub-key null: the default key
// "Software\<company>\<product>\Settings". All functions return 0 or 1; a
// failure of the registry itself leaves g_last_error = err::registry (1).
// User-interface thread only.
#pragma once

#include <cstddef>

class Registry;
class xml;

namespace regstore {

// The company and product parts of the default key, set at start-up from the
// application's registry key name and profile name; null or empty gives
// "Merrowby" and "Quorvane".
void set_location(const char16_t* company, const char16_t* product);

// Stores the whole document (cursor 0), creating the key when missing.
// Failures: the code of xml::save_to_string, of crypto::encrypt_string, or 1.
[[nodiscard]] int write_xml(const char16_t* value_name, xml& doc, Registry* root = nullptr, const char16_t* sub_key = nullptr);

// Fills the document from the value. A missing or empty value (1) or one that
// does not decipher (10104) gives 1 and leaves the document as it was. Text
// that parses with the expected root gives 0 and that document; otherwise the
// document becomes a fresh one with only the expected root, with 0 when the
// text was a document of another root and 1 (10106) when it did not parse.
[[nodiscard]] int read_xml(const char16_t* value_name, xml& doc, const char* root_name, Registry* root = nullptr,
             const char16_t* sub_key = nullptr);

// Stores a string value, enciphered or plain; a null or empty string removes
// the value (0).
[[nodiscard]] int write_string(const char16_t* value_name, const char16_t* text, Registry* root = nullptr,
                 const char16_t* sub_key = nullptr, bool enciphered = false);

// Reads a string value into output (size characters with the terminator),
// cut to size - 1 characters; the output is emptied first. A missing value
// gives 1, an empty one 0 and "", one that does not decipher 1 (10104).
[[nodiscard]] int read_string(const char16_t* value_name, char16_t* output, size_t size, Registry* root = nullptr,
                const char16_t* sub_key = nullptr, bool enciphered = false);

}  // namespace regstore
