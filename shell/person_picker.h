// The person picker's rules, without widgets: finding the first row whose
// name begins with the typed words, the document of a person created in the
// picker's own row and its commit, what the picker hands back after OK, and
// the dialog size kept between runs.
#pragma once

#include <string>
#include <unordered_map>

#include "editing/name_form.h"
#include "model/person_commit.h"
#include "shell/persons_table.h"
#include "texts/text_ids.h"

namespace family {
class Database;
}
class xml;

namespace picker {

// Texts of the picker.
constexpr int kCaption = txt::kSelectPerson;
constexpr int kNewPerson = txt::kSelectPersonNew;
constexpr int kViewPerson = txt::kSelectPersonView;
constexpr int kFind = txt::kSelectPersonFind;
constexpr int kOpenPerson = txt::kOpenPersonData;
constexpr int kSelect = txt::kSelect;
constexpr int kMale = txt::kSexMale;
constexpr int kFemale = txt::kSexFemale;
constexpr int kUnknown = txt::kSexUnknown;
constexpr size_t kMaxSearch = 240;
constexpr size_t kMaxFullName = 240;
constexpr size_t kMaxBirthDate = 80;

// What the new row's "Date of birth" cell shows until the person exists: one
// no-break space.
inline constexpr char16_t kDatePlaceholder[] = u"\u00A0";

// "Select person", or "Select person (Father)" with a title suffix.
std::u16string caption(int suffix_text_id);
// "Merge persons - Select person"; the picker's plain caption alone without one.
std::u16string caption2(const std::u16string& caption_text);

// Find as you type over the rows of the persons table, in display order.
// The display names are read once and kept, so each keystroke only matches.
class NameSearch {
 public:
  // The first row, from the top, whose name is not empty and begins with
  // the typed words (SearchExpression::match_prefix); -1 when none or when
  // the text is empty. skip_id: a person never found (the context person).
  int find(persons::PersonsTable& table, const std::u16string& typed, int skip_id = 0);
  // A person's name changed or he is new: his kept name is read again.
  void forget(int person_id) { names_.erase(person_id); }
  void clear() { names_.clear(); }

 private:
  const std::u16string& name_of(persons::PersonsTable& table, int row);
  std::unordered_map<int, std::u16string> names_;
};

// A person made in the picker's new row.
struct NewPerson {
  editing::NameParts name;
  int sex_text_id = 0;  // txt::kSexMale, txt::kSexFemale, txt::kSexUnknown; 0: none chosen
};

// The person document of a new person: root "person" with @id, the main
// name with its parts (titl, givn, surn, suff, and sg when the surname comes
// first) and, when chosen, @sex. 0, or 1 when it cannot be built.
[[nodiscard]] int build_new_person(xml& doc, int id, const NewPerson& person);

// Creates the person: a new id, the document, person::commit_new (which
// saves). The change list then holds the new id. An empty full name commits
// nothing: 1 with 10102, as does a failing commit.
[[nodiscard]] int commit_new_person(family::Database& db, const NewPerson& person, int* id_out,
                                    PersonChangeList* changes);

// What the picker hands back after OK.
struct Result {
  int person_id = 0;
  int sex_text_id = kUnknown;
  std::u16string full_name;   // Family/persons/person[id]/names/name[0]
  std::u16string birth_date;  // the date text of his birth, empty when none
  bool birth_placeholder = false;
  bool open_person = false;   // the user asked to open the person's window
};

// The text of the person's first name (up to 240 characters); empty when he
// is not in the document or has no name.
std::u16string main_name(xml& family, int person_id);

// The result for a person of the document; birth_cell is the date text the
// row showed (the placeholder for a row made in the picker).
Result result_for(xml& family, int person_id, persons::Sex sex, const std::u16string& birth_cell);

// The dialog's size kept in the "Settings" document.
struct Size {
  int width = 0;
  int height = 0;
};
// The saved size; false when none is saved or the document cannot be read.
bool saved_size(Size* size);
// Writes the size; nothing when the document cannot be read. 0 or 1.
[[nodiscard]] int save_size(Size size);
// The size to open at: each dimension the larger of the dialog's own and the
// saved one.
Size restored_size(Size own, Size saved);
// The top-left corner of a dialog grown by a restored size: horizontally
// centred, and a tenth above the vertical centre (c - c/10).
void place_grown(int screen_width, int screen_height, Size size, int* x, int* y);

}  // namespace picker
