// What an event's cited source says about the source itself and where it is
// kept, as one value, and the source dialog's form on it. The page, the
// citation and the source's own note are not part of it.
#pragma once

#include <string>
#include <vector>

#include "model/date_value.h"
#include "model/place_value.h"
#include "texts/text_ids.h"

// An empty string is an absent part. A value: copied as a whole.
struct SourceRefValue {
  std::string type;  // a source-type keyword; empty for "Other"
  std::u16string title, author, publ;
  std::u16string repo_name, phone, email;
  PlaceValue address;
  std::string caln;
  std::string media;  // a media-type keyword; empty for "Other"
  DateValue date;
  std::u16string note;

  void clear();
  bool equals(const SourceRefValue& other) const;
};

namespace editing {

struct TypeChoice {
  int text_id;
  std::u16string text;
};

class SourceRefForm {
 public:
  static constexpr size_t kTitleChars = 248;  // also author and publication
  static constexpr size_t kRepoNameChars = 90;
  static constexpr size_t kPhoneChars = 25;
  static constexpr size_t kEmailChars = 120;
  static constexpr size_t kCallNumberChars = 120;
  static constexpr size_t kNoteChars = 8192;
  static constexpr int kAddressKind = txt::kPlaceAddress;
  static constexpr int kDateKind = txt::kDateOfRecording;

  // The source and media types in the current language, sorted by text.
  static std::vector<TypeChoice> type_choices();
  static std::vector<TypeChoice> media_choices();

  explicit SourceRefForm(const SourceRefValue& value);

  // Text ids of the selected types, 0 for none.
  int type_id = 0, media_id = 0;
  std::u16string title, author, publ, repo_name, phone, email, caln, note;
  // The address and date fields' own values.
  PlaceValue address;
  DateValue date;

  std::u16string address_text() const;
  std::u16string date_text() const;

  // OK: the caller's value is replaced only when something differs; true
  // then.
  bool store(SourceRefValue* value) const;

 private:
  std::u16string loaded_note_;
};

}  // namespace editing
