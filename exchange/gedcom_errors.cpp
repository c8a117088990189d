/*
 * Walks the errors document once per call and passes each entry to a callback, which builds either
 * the list's rows or its text.
 */
#include "exchange/gedcom_errors.h"

#include <functional>

#include "store/xml.h"

namespace gedcom {

namespace {

// Each error's text with the label of its line ("" when it names none).
void for_each_error(xml& errors, const LineLabel& label,
                    const std::function<void(const std::string&, const char*)>& take) {
  ScopedCursor c(errors);
  // Without entries take is never called, and both callers return empty results.
  if (c.open(0, "errors") || errors.select(c.handle(), "errors/error")) return;
  do {
    const char* text = nullptr;
    if (errors.get_text_ptr(c.handle(), "errors/error", &text)) text = nullptr;
    int line = 0;
    // Zero stands for no line, so label is only called with a positive number.
    if (!label || errors.get_attr_int(c.handle(), "errors/error/line", &line) || line <= 0) line = 0;
    take(line ? label(line) + ": " : std::string(), text ? text : "");
  } while (errors.next(c.handle(), "errors/error") == 0);
}

// The first n characters of UTF-8 text.
std::string first_characters(const char* text, size_t n) {
  size_t i = 0;
  for (size_t count = 0; text[i]; ++i) {
    // Only bytes that start a character count, so the cut falls between characters: with n = 1, C3
    // A9 61 stops at i = 2.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == n) break;
  }
  return std::string(text, i);
}

}  // namespace

std::vector<std::string> error_list_rows(xml& errors, const LineLabel& label) {
  std::vector<std::string> rows;
  for_each_error(errors, label, [&](const std::string& where, const char* text) {
    rows.push_back(where + first_characters(text, 255));
  });
  return rows;
}

std::string error_list_text(xml& errors, const LineLabel& label) {
  std::string out;
  for_each_error(errors, label, [&](const std::string& where, const char* text) {
    // Checked before the label is added, else a line would hold a label alone.
    if (!*text) return;
    out += where;
    out += text;
    out += "\r\n";
  });
  return out;
}

}  // namespace gedcom
