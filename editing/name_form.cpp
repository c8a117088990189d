/*
 * Turns a name into editable parts and back. load() fills the fields, full_name() joins them again
 * in the order surname_first() gives, and result() packs both for the caller. A full name too long
 * for its field is handed back from a separate copy until edited() or clear() drops it.
 */
#include "editing/name_form.h"

#include "editing/form_text.h"

namespace editing {

namespace {

constexpr std::u16string_view kRefused = u"!~@#$%^*_+=|\\{}[]:;<>";

// Cut before collapsing, so a part with runs of blanks can end up shorter than the limit.
std::u16string part(const std::u16string& s) { return collapse_blanks(s.substr(0, NameForm::kPartChars)); }

}  // namespace

NameForm::NameForm(int language_index) : language_(language_index) {}

void NameForm::load(const NameParts& name) {
  title = name.title.substr(0, kPartChars);
  given = name.given.substr(0, kPartChars);
  surname = name.surname.substr(0, kPartChars);
  suffix = name.suffix.substr(0, kPartChars);
  // Chosen so that surname_first() returns the loaded flag in either language order.
  reversed = surname_leads() ? !name.surname_first : name.surname_first;
  keep_full_ = false;
  if (given.empty() && surname.empty() && !name.full.empty()) {
    std::u16string& target = name.full.find(u' ') != std::u16string::npos ? surname : given;
    target = name.full.substr(0, kPartChars);
    // What the field cannot hold would be lost from the full name.
    keep_full_ = name.full.size() > kPartChars;
    loaded_full_ = name.full.substr(0, kFullChars);
  }
}

std::u16string NameForm::full_name() const {
  if (keep_full_) return loaded_full_;
  const std::u16string first = surname_first() ? part(surname) : part(given);
  const std::u16string second = surname_first() ? part(given) : part(surname);
  std::u16string out;
  for (const std::u16string& p : {part(title), first, second, part(suffix)}) {
    if (p.empty()) continue;
    if (!out.empty()) out += u' ';
    out += p;
  }
  // Four parts of 80 with three blanks make 323 units, over the 240 allowed.
  return out.substr(0, kFullChars);
}

void NameForm::clear() {
  title.clear();
  given.clear();
  surname.clear();
  suffix.clear();
  reversed = false;
  keep_full_ = false;
}

NameParts NameForm::result() const {
  return {full_name(), part(title), part(given), part(surname), part(suffix), surname_first()};
}

std::u16string NameForm::filtered(const std::u16string& text, int* caret) {
  std::u16string out;
  const int at = caret ? *caret : 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (kRefused.find(text[i]) == std::u16string_view::npos) {
      out += text[i];
    } else if (caret && int(i) < at) {
      --*caret;  // as if the user had deleted it
    }
  }
  return out;
}

std::u16string NoteForm::result() const { return kept_note(text, loaded_, kNoteChars); }

}  // namespace editing
