// The name and note dialogs' rules without any window. A name is edited in
// its parts; the full name follows them in the order of the interface
// language, which a check box reverses. Nothing reaches the caller before OK.
#pragma once

#include <string>

#include "texts/text_ids.h"

namespace editing {

struct NameParts {
  std::u16string full, title, given, surname, suffix;
  bool surname_first = false;
};

class NameForm {
 public:
  static constexpr size_t kPartChars = 80;
  static constexpr size_t kFullChars = 240;
  // The language whose names put the surname first.
  static constexpr int kSurnameFirstLanguage = 1;

  explicit NameForm(int language_index);

  // The surname edit stands before the given-name edit.
  bool surname_leads() const { return language_ == kSurnameFirstLanguage; }

  // Fills the fields from the caller's name. A name with only a full name
  // is split into the surname (several words) or the given name (one word);
  // when it is too long for that field it stays as it is until a part is
  // edited.
  void load(const NameParts& name);

  std::u16string title, given, surname, suffix;
  bool reversed = false;  // the check box

  // A part or the check box changed.
  void edited() { keep_full_ = false; }
  bool surname_first() const { return surname_leads() != reversed; }
  std::u16string full_name() const;
  void clear();
  // OK: the parts normalised and bounded, the full name and the flag.
  NameParts result() const;

  // The text without the characters a name may not hold; *caret (when
  // given) moves left by each removed character before it.
  static std::u16string filtered(const std::u16string& text, int* caret);

 private:
  int language_;
  bool keep_full_ = false;
  std::u16string loaded_full_;
};

class NoteForm {
 public:
  static constexpr size_t kNoteChars = 8192;
  static constexpr int kDefaultCaption = txt::kDateNote;

  explicit NoteForm(int caption_text_id, std::u16string note = {})
      : caption_(caption_text_id > 0 ? caption_text_id : kDefaultCaption), loaded_(note), text(std::move(note)) {}

  int caption() const { return caption_; }
  // OK: an edited note is bounded; one left as it was comes back whole.
  std::u16string result() const;

 private:
  int caption_;
  std::u16string loaded_;

 public:
  std::u16string text;
};

}  // namespace editing
