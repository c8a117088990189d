/*
 * Does the work behind choosing a person: it searches rows as the user types, creates a person
 * from an entered name, reads back the chosen one's details and keeps the dialog size. A search
 * goes through names kept by NameSearch, so forget() or clear() must follow a change of names.
 * commit_new_person() builds a document with build_new_person() and passes it to
 * person::commit_new(), while result_for() reads the family document by person id. The functions
 * that return int give 0 for success.
 */
#include "shell/person_picker.h"

#include <algorithm>

#include "model/database.h"
#include "model/family.h"
#include "model/lookup.h"
#include "model/search_expression.h"
#include "platform/regstore.h"
#include "store/last_error.h"
#include "store/xml.h"
#include "texts/uitext.h"

namespace picker {

namespace {

constexpr const char16_t* kSettingsValue = u"Settings";
constexpr const char* kWidthPath = "Settings/SelectPersonDlg/width";
constexpr const char* kHeightPath = "Settings/SelectPersonDlg/height";

// The buffer has one unit more than max_units for the closing zero, and is then cut at the first
// zero. A failed read gives "", the same as an empty text.
std::u16string text_of(xml& doc, const std::string& path, size_t max_units) {
  KeepLastError keep;
  std::u16string buffer(max_units + 1, u'\0');
  if (doc.get_text_w(0, path.c_str(), buffer.data(), buffer.size())) return {};
  buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
  return buffer;
}

}  // namespace

std::u16string caption(int suffix_text_id) {
  std::u16string text = uitext::get_text(kCaption);
  if (suffix_text_id > 0) {
    const std::u16string suffix = uitext::get_text(suffix_text_id);
    // Added only when the id has a text, so the caption never ends in empty brackets.
    if (!suffix.empty()) text += u" (" + suffix + u")";
  }
  return text;
}

std::u16string caption2(const std::u16string& caption_text) {
  const std::u16string own = uitext::get_plain_text(kCaption);
  return caption_text.empty() ? own : caption_text + u" - " + own;
}

// --- Find as you type -----------------------------------------------------------

const std::u16string& NameSearch::name_of(persons::PersonsTable& table, int row) {
  // Names are kept by person id, not by row, so they stay right when the table is sorted again or
  // rows move.
  const int id = table.person_id(row);
  auto it = names_.find(id);
  if (it == names_.end()) it = names_.emplace(id, table.cell(row, persons::kName)).first;
  return it->second;
}

int NameSearch::find(persons::PersonsTable& table, const std::u16string& typed, int skip_id) {
  if (typed.empty()) return -1;
  SearchExpression expression;
  // Parsed once before the loop; each row then costs only a match against its kept name.
  expression.parse(typed.c_str());
  for (int row = 0; row < table.row_count(); ++row) {
    if (skip_id > 0 && table.person_id(row) == skip_id) continue;
    const std::u16string& name = name_of(table, row);
    if (!name.empty() && expression.match_prefix(name.c_str())) return row;
  }
  return -1;
}

// --- New person ------------------------------------------------------------------

int build_new_person(xml& doc, int id, const NewPerson& person) {
  // Any failing step returns 1 at once and may leave doc partly built, so the caller must not use
  // it then.
  if (doc.clear() || doc.create(nullptr, "person") || doc.set_attr_int(0, "person/id", id)) return 1;
  const editing::NameParts& name = person.name;
  if (doc.set_text_w(0, "person/names/name", name.full.c_str())) return 1;
  const struct {
    const char* path;
    const std::u16string* value;
  } parts[] = {{"person/names/name/titl", &name.title},
               {"person/names/name/givn", &name.given},
               {"person/names/name/surn", &name.surname},
               {"person/names/name/suff", &name.suffix}};
  for (const auto& part : parts) {
    if (doc.set_attr_w(0, part.path, part.value->c_str())) return 1;
  }
  // Written only when set. The persons table reads "yes" as a space between the parts, "Smith
  // John", and a missing flag as a comma, "Smith, John".
  if (name.surname_first && doc.set_attr(0, "person/names/name/sg", "yes")) return 1;
  if (person.sex_text_id > 0) {
    const char* sex = lookup::relation_name(person.sex_text_id, kRelationAny);
    // An empty relation name leaves @sex out instead of failing the build.
    if (*sex && doc.set_attr(0, "person/sex", sex)) return 1;
  }
  return 0;
}

int commit_new_person(family::Database& db, const NewPerson& person, int* id_out, PersonChangeList* changes) {
  if (id_out) *id_out = 0;
  if (changes) changes->clear();
  // A name of only blanks and tabs counts as empty. This is tested before new_id(), so a refused
  // person asks for no id.
  if (person.name.full.find_first_not_of(u" \t") == std::u16string::npos || !db.is_open()) return err::fail(err::bad_parameter);
  const int id = db.new_id();
  xml doc;
  if (build_new_person(doc, id, person)) return 1;
  if (person::commit_new(db, doc, nullptr)) return 1;
  // The outputs are filled only after the commit succeeded; on every failure they stay as reset
  // above, 0 and an empty list.
  if (id_out) *id_out = id;
  if (changes) {
    changes->add(id);
    changes->flags |= PersonChangeList::kDisplayChanged | PersonChangeList::kRelationsChanged;
  }
  return 0;
}

// --- Result -----------------------------------------------------------------------

std::u16string main_name(xml& family, int person_id) {
  return text_of(family, xml::format_path("Family/persons/person[id=%d]/names/name[0]", person_id), kMaxFullName);
}

Result result_for(xml& family, int person_id, persons::Sex sex, const std::u16string& birth_cell) {
  Result result;
  result.person_id = person_id;
  result.sex_text_id = sex == persons::Sex::Male ? kMale : sex == persons::Sex::Female ? kFemale : kUnknown;
  const std::string person = xml::format_path("Family/persons/person[id=%d]", person_id);
  result.full_name = main_name(family, person_id);
  // The placeholder sets the flag and leaves birth_date empty, so a row made in the picker can be
  // told from a person without a birth date.
  if (birth_cell == kDatePlaceholder) {
    result.birth_placeholder = true;
  } else {
    result.birth_date = text_of(family, person + "/accessories/born/date", kMaxBirthDate);
  }
  return result;
}

// --- Size -------------------------------------------------------------------------

bool saved_size(Size* size) {
  KeepLastError keep;
  xml doc;
  if (regstore::read_xml(kSettingsValue, doc, "Settings") || !doc.is_cursor_open(0)) return false;
  int width = 0;
  int height = 0;
  // Both values are read into locals first, so *size is untouched unless width and height are both
  // there.
  if (doc.get_int(0, kWidthPath, &width) || doc.get_int(0, kHeightPath, &height)) return false;
  size->width = width;
  size->height = height;
  return true;
}

int save_size(Size size) {
  xml doc;
  if (regstore::read_xml(kSettingsValue, doc, "Settings")) {
    // A value that is missing starts the document; one that cannot be read
    // is left alone, with the other settings in it.
    if (doc.is_cursor_open(0) || g_last_error != err::registry) return 1;
    if (doc.create(nullptr, "Settings")) return 1;
  }
  if (!doc.is_cursor_open(0)) return 1;
  if (doc.set_int(0, kWidthPath, size.width) || doc.set_int(0, kHeightPath, size.height)) return 1;
  // Writes the whole document back, which is why the existing settings had to be read before the
  // size was set.
  return regstore::write_xml(kSettingsValue, doc);
}

Size restored_size(Size own, Size saved) {
  // Each dimension is taken on its own: 400x300 with a saved 350x500 gives 400x500.
  return {std::max(own.width, saved.width), std::max(own.height, saved.height)};
}

void place_grown(int screen_width, int screen_height, Size size, int* x, int* y) {
  *x = (screen_width - size.width) / 2;
  // With a screen height of 1000 and a dialog height of 600, centred is 200 and y becomes 180. A
  // dialog larger than the screen gets a negative corner, as nothing is clamped here.
  const int centred = (screen_height - size.height) / 2;
  *y = centred - centred / 10;
}

}  // namespace picker
