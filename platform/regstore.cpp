/*
 * Stores xml documents and strings as string values of the settings tree, enciphering documents
 * throughout and strings when the caller asks. The read and write functions take an optional tree
 * and key; without them they use the shared tree and a Settings key built from a company and a
 * product name held for the whole program. set_location changes those names, so it has to run
 * before the calls that should use them.
 */
#include "platform/regstore.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/registry.h"
#include "store/crypto.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "store/xml.h"

namespace regstore {

namespace {

struct Location {
  std::u16string company = u"Merrowby";
  std::u16string product = u"Quorvane";
};

Location& location() {
  static Location instance;
  return instance;
}

Registry& registry_of(Registry* root) { return root ? *root : Registry::current_user(); }

std::u16string key_of(const char16_t* sub_key) {
  // A given key is used as it stands, so it must be a full path beginning with "Software".
  if (sub_key) return sub_key;
  const Location& at = location();
  return u"Software\\" + at.company + u"\\" + at.product + u"\\Settings";
}

// The stored string; 1 with err::registry when the value is missing.
int read_value(const char16_t* value_name, Registry* root, const char16_t* sub_key, std::u16string* value) {
  if (!value_name) return err::fail(err::registry);
  return registry_of(root).get_string(key_of(sub_key), value_name, value);
}

int write_value(const char16_t* value_name, Registry* root, const char16_t* sub_key, const std::string& text) {
  if (!value_name) return err::fail(err::registry);
  return registry_of(root).set_string(key_of(sub_key), value_name, strutil::utf8_to_wide(text));
}

}  // namespace

// A null or empty name brings back the built-in one for that part alone. Values stored under the
// earlier names are not moved.
void set_location(const char16_t* company, const char16_t* product) {
  Location& at = location();
  at.company = company && *company ? company : u"Merrowby";
  at.product = product && *product ? product : u"Quorvane";
}

int write_xml(const char16_t* value_name, xml& doc, Registry* root, const char16_t* sub_key) {
  std::string text;
  if (doc.save_to_string(0, nullptr, &text, xml::kWriteCompact)) return 1;
  std::string enciphered;
  if (crypto::encrypt_string(text, enciphered)) return 1;
  return write_value(value_name, root, sub_key, enciphered);
}

// A missing or undecipherable value returns 1 and leaves doc as it was. Text that does not parse
// returns the parser's code, and a document with another root returns 0; in both cases doc becomes
// an empty document named root_name.
int read_xml(const char16_t* value_name, xml& doc, const char* root_name, Registry* root, const char16_t* sub_key) {
  if (!root_name || !*root_name) return err::fail(err::bad_parameter);
  std::u16string value;
  if (read_value(value_name, root, sub_key, &value)) return 1;
  if (value.empty()) return err::fail(err::registry);
  std::string text;
  if (crypto::decrypt_string(strutil::wide_to_utf8(value), text)) return 1;
  int result = doc.parse(nullptr, text.data(), text.size(), nullptr);
  if (result == 0) {
    // One character more than the expected name tells a longer name apart.
    const size_t length = std::strlen(root_name);
    std::string name(length + 2, '\0');
    if (doc.get_root_name(0, name.data(), name.size()) == 0 && std::strcmp(name.c_str(), root_name) == 0) return 0;
  }
  // A value that is not the expected document: the caller fills in defaults.
  KeepLastError keep;
  if (doc.create(nullptr, root_name)) {
    keep.dismiss();
    return 1;
  }
  return result;
}

// Null or empty text removes the value, so a later read_string reports it as missing, not as
// empty.
int write_string(const char16_t* value_name, const char16_t* text, Registry* root, const char16_t* sub_key,
                 bool enciphered) {
  if (!text || !*text) {
    if (!value_name) return err::fail(err::registry);
    return registry_of(root).remove_value(key_of(sub_key), value_name);
  }
  std::string stored = strutil::wide_to_utf8(text);
  if (enciphered) {
    std::string plain = std::move(stored);
    if (crypto::encrypt_string(plain, stored)) return 1;
  }
  return write_value(value_name, root, sub_key, stored);
}

// enciphered must match the way the value was written. A text cut to fit still returns 0.
int read_string(const char16_t* value_name, char16_t* output, size_t size, Registry* root, const char16_t* sub_key,
                bool enciphered) {
  if (!output || size == 0) return err::fail(err::bad_parameter);
  output[0] = 0;
  std::u16string value;
  if (read_value(value_name, root, sub_key, &value)) return 1;
  if (enciphered && !value.empty()) {
    std::string plain;
    if (crypto::decrypt_string(strutil::wide_to_utf8(value), plain)) return 1;
    value = strutil::utf8_to_wide(plain);
  }
  // Cut to the output, never between the two halves of a surrogate pair.
  size_t n = std::min(value.size(), size - 1);
  // With size 3, "a" followed by a surrogate pair gives n = 2, which would end on the high half,
  // so only "a" is copied.
  if (n < value.size() && n > 0 && value[n - 1] >= 0xD800 && value[n - 1] <= 0xDBFF) --n;
  value.copy(output, n);
  output[n] = 0;
  return 0;
}

}  // namespace regstore
