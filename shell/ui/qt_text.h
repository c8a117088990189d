// Texts between the table of texts and Qt.
#pragma once

#include <QString>
#include <string>

#include "texts/uitext.h"

namespace qtext {

inline QString qs(const std::u16string& text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }
inline std::u16string us(const QString& text) { return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())); }
// The text of an id in the current language.
inline QString text(int id) { return qs(uitext::get_text(id)); }
// The text made a plain label (first line, before TAB, without its first "&").
inline QString plain(int id) { return qs(uitext::get_plain_text(id)); }
// The text as a menu item: its first line before TAB, with its access key.
inline QString menu_label(int id) {
  const std::u16string text = uitext::get_text(id);
  return qs(text.substr(0, text.find_first_of(u"\t\n")));
}
inline QString format(int id, const QString& first) {
  const std::u16string arg = us(first);
  return qs(uitext::format_text(id, arg.c_str(), nullptr));
}

}  // namespace qtext
