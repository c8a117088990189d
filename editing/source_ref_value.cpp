/*
 * Compares and resets a cited source's details as one value, and moves them into and out of the
 * dialog's editable copy. Constructing the form turns the type keywords into text ids and the
 * UTF-8 call number into wide text; the dialog then edits the public fields. store() builds a
 * fresh value from them, with the texts cut to length, and overwrites the caller's value just when
 * equals() finds a difference.
 */
#include "editing/source_ref_value.h"

#include <algorithm>
#include <utility>

#include "editing/form_text.h"
#include "model/lookup.h"
#include "store/strutil.h"
#include "texts/uitext.h"

void SourceRefValue::clear() {
  *this = SourceRefValue{};
}

// A field left out of this comparison would make store() drop an edit made to that field alone.
bool SourceRefValue::equals(const SourceRefValue& other) const {
  return type == other.type && title == other.title && author == other.author && publ == other.publ &&
         repo_name == other.repo_name && phone == other.phone && email == other.email &&
         address.equals(other.address) && caln == other.caln && media == other.media && date.equals(other.date) &&
         note == other.note;
}

namespace editing {

namespace {

template <size_t N>
std::vector<TypeChoice> choices(const TypeKeyword (&table)[N]) {
  std::vector<TypeChoice> out;
  for (const TypeKeyword& t : table) out.push_back({t.text_id, uitext::get_text(t.text_id)});
  // Stable, so entries whose texts compare equal keep the order of the table.
  std::stable_sort(out.begin(), out.end(), [](const TypeChoice& a, const TypeChoice& b) {
    return strutil::compare_noaccent_w(a.text.c_str(), b.text.c_str()) < 0;
  });
  return out;
}

// The entry whose text is the text of the keyword's id; 0 when none.
int choice_for(int keyword_text_id) {
  return keyword_text_id > 0 && !uitext::get_text(keyword_text_id).empty() ? keyword_text_id : 0;
}

std::u16string cut(const std::u16string& s, size_t n) { return s.substr(0, n); }

}  // namespace

std::vector<TypeChoice> SourceRefForm::type_choices() { return choices(g_source_types); }
std::vector<TypeChoice> SourceRefForm::media_choices() { return choices(g_media_types); }

SourceRefForm::SourceRefForm(const SourceRefValue& value)
    : type_id(choice_for(lookup::source_type_text_id(value.type.c_str()))),
      media_id(choice_for(lookup::media_type_text_id(value.media.c_str()))),
      title(value.title),
      author(value.author),
      publ(value.publ),
      repo_name(value.repo_name),
      phone(value.phone),
      email(value.email),
      caln(strutil::utf8_to_wide(value.caln)),
      note(value.note),
      loaded_note_(value.note) {
  address = value.address;
  date = value.date;
}

std::u16string SourceRefForm::address_text() const {
  char16_t out[place::kTempChars];
  return place::format_value(address, kAddressKind, out, place::kTempChars);
}

std::u16string SourceRefForm::date_text() const {
  char16_t out[date::kTempChars];
  // Before "::" name lookup passes over the member date, so this reaches the namespace, while the
  // argument is the member.
  return date::format_value(date, 0, out, date::kTempChars);
}

bool SourceRefForm::store(SourceRefValue* value) const {
  SourceRefValue v;
  v.type = lookup::source_type_name(type_id);
  // The cut comes before the comparison: typing past a stored title of 248 characters gives the
  // same 248 again and counts as no change.
  v.title = cut(title, kTitleChars);
  v.author = cut(author, kTitleChars);
  v.publ = cut(publ, kTitleChars);
  v.repo_name = cut(repo_name, kRepoNameChars);
  v.phone = cut(phone, kPhoneChars);
  v.email = cut(email, kEmailChars);
  v.address = address;
  // Cut while still wide, so the limit counts UTF-16 units and not UTF-8 bytes.
  v.caln = strutil::wide_to_utf8(cut(caln, kCallNumberChars));
  v.media = lookup::media_type_name(media_id);
  v.date = date;
  v.note = kept_note(note, loaded_note_, kNoteChars);
  if (v.equals(*value)) return false;
  *value = std::move(v);
  return true;
}

}  // namespace editing
