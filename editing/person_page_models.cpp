/*
 * Carries a person's names, sex, birth, death, parents, couples and children between the session's
 * documents and plain rows, in both directions. A refill reads the working documents into rows and
 * also records which list entries those rows came from. A store hands the rows together with that
 * record to the list writers, which can then tell a row the user deleted from an entry that was
 * not on the page. Changes are marked against the unchanged documents, and couple records live in
 * a document of their own beside the person's. The add and move commands alter the rows first and
 * then ask the session to apply them.
 */
#include "editing/person_page_models.h"

#include <ctime>
#include <utility>

#include "model/database.h"
#include "model/doc_read.h"
#include "model/lookup.h"
#include "model/person_validation.h"
#include "model/schema.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "texts/text_ids.h"

namespace editing {

namespace {

using model::read;

std::u16string wide(const std::string& s) { return strutil::utf8_to_wide(s); }

int read_int(xml& doc, XmlCursorHandle c, const std::string& path) {
  return model::read_number(read(doc, c, path).c_str());
}

// The path leads into the database document, where a person is picked by id. In the working
// document the edited person is simply "person".
std::string stored_person(int id) { return xml::format_path("Family/persons/person[id=%d]", id); }

// An attribute that is missing is as good as a removed one.
void remove_quietly(xml& doc, XmlCursorHandle c, const std::string& path) {
  // The result is dropped on purpose, so a caller cannot learn from here whether the attribute was
  // there.
  KeepLastError keep;
  static_cast<void>(doc.remove(c, path.c_str()));
}

// An empty value leaves no attribute behind instead of an empty one. Only the writing of a
// non-empty value can report a failure.
int set_or_remove(xml& doc, XmlCursorHandle c, const std::string& path, const std::u16string& value) {
  if (value.empty()) {
    remove_quietly(doc, c, path);
    return 0;
  }
  return doc.set_attr_w(c, path.c_str(), value.c_str());
}

// The marked write comes first even for an empty value, so that the comparison with the other
// document is made before the attribute goes. Only then is the empty attribute removed.
int marked_or_removed(xml& doc, XmlCursorHandle c, xml& compare, XmlCursorHandle cc, const std::string& path,
                      const std::u16string& value) {
  if (doc.set_attr_w_mark_diff(c, path.c_str(), compare, cc, value.c_str())) return 1;
  if (value.empty()) remove_quietly(doc, c, path);
  return 0;
}

// The year is taken in UTC, and tm_year counts from 1900, so 124 stands for 2024.
int this_year() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  return parts.tm_year + 1900;
}

// The first run of digits of a date text as a year; 0 when none.
int first_year(const std::u16string& date) {
  int year = 0;
  bool in_digits = false;
  for (char16_t c : date) {
    if (c >= u'0' && c <= u'9') {
      in_digits = true;
      // "1890" builds up as 1, 18, 189, 1890. Once the value has six digits further ones are
      // passed over, so it stays at or below 999999 and a long run of digits cannot overflow the
      // int.
      if (year < 100000) year = year * 10 + (c - u'0');
    } else if (in_digits) {
      break;
    }
  }
  return year;
}

// Serves as the date text of a death that is assumed but not dated. Being a non-empty text, it
// makes the date count as filled when the death event is written.
constexpr char16_t kDagger = u'\u2020';

// Writes a relation's @type: a relation new since the commit plainly (the
// empty item removes it); an existing one through the markers.
int write_relation_type(xml& w, xml& u, const std::string& entry, const std::string& unchanged_entry, int type,
                        int contexts, bool remove_empty) {
  // A negative type is the empty item and gives an empty name, which the branches below take as
  // "no type".
  const std::string name = type < 0 ? std::string() : lookup::relation_name(type, contexts);
  // The entry's own name, for a path through a cursor rooted at it.
  std::string item = entry.substr(entry.rfind('/') + 1);
  // For "person/fathers/father[2]" the line above gives "father[2]" and this one "father". The
  // index has to go because it is the position within the list, while a cursor opened on the entry
  // has the entry itself as its root.
  item = item.substr(0, item.find('['));
  if (unchanged_entry.empty()) {
    if (name.empty()) {
      remove_quietly(w, 0, entry + "/type");
      return 0;
    }
    return w.set_attr(0, (entry + "/type").c_str(), name.c_str());
  }
  // The same relation may stand at different positions in the two documents, yet the marked write
  // takes a single path for both. A cursor on each entry makes that one path fit.
  ScopedCursor cw(w), cu(u);
  if (cw.open(0, entry) || cu.open(0, unchanged_entry)) return 1;
  const std::string path = item + "/type";
  if (w.set_attr_mark_diff(cw.handle(), path.c_str(), u, cu.handle(), name.c_str())) return 1;
  // This follows the marked write, so the difference is noted before the attribute disappears.
  // With remove_empty false the empty type stays in the entry.
  if (remove_empty && name.empty()) remove_quietly(w, cw.handle(), path);
  return 0;
}

std::vector<int> ids_of(const std::vector<RelativeRow>& rows) {
  std::vector<int> ids;
  for (const RelativeRow& r : rows) ids.push_back(r.id);
  return ids;
}

// Fills relation rows from a list; the ids shown into *shown.
void fill_relatives(family::Database& db, xml& w, const std::string& list, int contexts, std::vector<RelativeRow>* rows,
                    std::vector<int>* shown, bool* type_used) {
  // Rows and shown ids are filled in step, so index i means the same relation in both. A refill
  // starts from nothing and keeps no earlier row.
  rows->clear();
  shown->clear();
  *type_used = false;
  for (int k : walk_rows(w, list)) {
    const std::string entry = entry_path(list, k);
    const int id = read_int(w, 0, entry);
    // A relation to a person the database does not hold gets no row, and its id stays out of the
    // shown ids too. The store therefore counts it as hidden and keeps it after the rows instead
    // of deleting it.
    if (id <= 0 || !db.doc.exists(0, stored_person(id).c_str())) continue;
    RelativeRow row = relative_row(db, id);
    const std::string type = read(w, 0, entry + "/type");
    if (!type.empty()) {
      row.type = lookup::relation_text_id(type.c_str(), contexts);
      *type_used = true;
    }
    rows->push_back(std::move(row));
    shown->push_back(id);
  }
}

// The position of the list's entry whose @sort is the value; -1 for none.
int entry_of_sort(xml& w, const std::string& list, int sort) {
  // Entries taken out of a list keep their place with @sort -1, so a negative value must not be
  // looked up: it would hit one of those.
  if (sort < 0) return -1;
  for (int k = 0, n = entry_count(w, list); k < n; ++k) {
    if (sort_of(w, entry_path(list, k)) == sort) return k;
  }
  return -1;
}

// The first row whose key the function gives is the value; -1 for none.
template <class Row, class Key>
int row_with(const std::vector<Row>& rows, Key key_of, int key) {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (key_of(rows[i]) == key) return static_cast<int>(i);
  }
  return -1;
}

// The row of a relation list's entry: the related id it holds.
int relative_row_of(xml& w, const std::vector<RelativeRow>& rows, const char* list, int sort) {
  // The sort value leads to an entry, the entry to the id it holds, and the id to a row. An entry
  // that was left out of the grid ends in -1, as no row carries its id.
  const int k = entry_of_sort(w, list, sort);
  if (k < 0) return -1;
  return row_with(
      rows, [](const RelativeRow& r) { return r.id; }, read_int(w, 0, entry_path(list, k)));
}

template <class Row>
bool move_row(std::vector<Row>& rows, int row, bool up) {
  // Both ends need checking. Row -1 moved down would have the valid target 0, and row 0 moved up
  // the invalid target -1.
  const int to = up ? row - 1 : row + 1;
  if (row < 0 || row >= static_cast<int>(rows.size()) || to < 0 || to >= static_cast<int>(rows.size())) return false;
  std::swap(rows[row], rows[to]);
  return true;
}

}  // namespace

RelativeRow relative_row(family::Database& db, int id) {
  // Only the fields a grid shows are filled: the type stays at the empty item, and of the birth
  // just the date text is set, without its note. A sex other than male or female gives no icon.
  RelativeRow row;
  row.id = id;
  const std::string p = stored_person(id);
  const std::string sex = read(db.doc, 0, p + "/sex");
  row.sex_icon = sex == schema::kMale ? kMaleIcon : sex == schema::kFemale ? kFemaleIcon : kNoIcon;
  row.name = wide(read(db.doc, 0, p + "/names/name[0]"));
  row.birth.date = wide(read(db.doc, 0, p + "/accessories/born/date"));
  return row;
}

// --- Names page -----------------------------------------------------------------------

void NamesPageModel::refill_page() {
  xml& w = s_.working();
  names.clear();
  // The positions are kept as read, including those of entries that get no row below. The next
  // store compares with exactly this list.
  shown_names_ = walk_rows(w, "person/names/name");
  for (int k : shown_names_) {
    const std::string e = entry_path("person/names/name", k);
    NameRow row;
    row.key = k;
    row.name.full = wide(read(w, 0, e));
    row.note = wide(read(w, 0, e + "/note"));
    // The entry is already among the shown positions but gets no row, so the next store takes it
    // for a deleted one and removes it from the order.
    if (row.name.full.empty() && row.note.empty()) continue;
    row.name.title = wide(read(w, 0, e + "/titl"));
    row.name.given = wide(read(w, 0, e + "/givn"));
    row.name.surname = wide(read(w, 0, e + "/surn"));
    row.name.suffix = wide(read(w, 0, e + "/suff"));
    row.name.surname_first = read(w, 0, e + "/sg") == "yes";
    names.push_back(std::move(row));
  }
  const std::string stored_sex = read(w, 0, "person/sex");
  // A value outside the three known ones becomes the empty string. The store skips an empty sex,
  // so the stored value is then left as it is.
  sex = stored_sex == schema::kMale || stored_sex == schema::kFemale || stored_sex == schema::kUnknownSex
            ? stored_sex
            : std::string();
  for (auto [row, element] : {std::pair{&birth, "person/born"}, std::pair{&death, "person/dead"}}) {
    *row = LifeEventRow();
    const int id = read_int(w, 0, element);
    // The element holds only the event's id; date and place are in the event's copy in the
    // person's own list. Without an id or a copy the row stays as reset above, with key -1.
    const int copy = find_event_copy(w, id);
    if (copy < 0) continue;
    row->key = id;
    row->date = read_date(w, 0, entry_path("person/events/event", copy) + "/date");
    row->place = read_place(w, 0, entry_path("person/events/event", copy) + "/place");
  }
  fill_relatives(s_.db(), w, "person/fathers/father", kRelationFather, &fathers, &shown_fathers_, &fathers_type_used);
  fill_relatives(s_.db(), w, "person/mothers/mother", kRelationMother, &mothers, &shown_mothers_, &mothers_type_used);
}

int NamesPageModel::store_page() {
  xml& w = s_.working();
  xml& u = s_.unchanged();
  // A name without text and note is no name: its row goes with the store.
  std::erase_if(names, [](const NameRow& r) { return r.name.full.empty() && r.note.empty(); });
  // Keys run parallel to the names after the empty ones have gone. The list writer replaces the
  // key of a new row, -1, by the position it was given, so the vector is also an output.
  std::vector<int> keys;
  for (const NameRow& r : names) keys.push_back(r.key);
  const int stored = store_list(
      w, u, "person/names/name", shown_names_, keys, [&](size_t i, const std::string& e, EntryWrite how) -> int {
        const NameRow& r = names[i];
        const std::pair<const char*, const std::u16string*> parts[] = {{"/titl", &r.name.title},
                                                                       {"/givn", &r.name.given},
                                                                       {"/surn", &r.name.surname},
                                                                       {"/suff", &r.name.suffix},
                                                                       {"/note", &r.note}};
        // An entry that the unchanged document lacks has nothing to be compared with, so its text
        // and parts are written plainly.
        if (how != EntryWrite::kExisting) {
          if (w.set_text_w(0, e.c_str(), r.name.full.c_str())) return 1;
          for (const auto& [attr, value] : parts) {
            if (set_or_remove(w, 0, e + attr, *value)) return 1;
          }
          return set_or_remove(w, 0, e + "/sg", r.name.surname_first ? u"yes" : u"");
        }
        // One path serves both documents here, since an existing entry is taken to stand at the
        // same position in each. That holds as long as entries are appended at the end and are not
        // deleted from the middle.
        if (w.set_text_w_mark_diff(0, e.c_str(), u, 0, r.name.full.c_str())) return 1;
        for (const auto& [attr, value] : parts) {
          if (marked_or_removed(w, 0, u, 0, e + attr, *value)) return 1;
        }
        // The flag is written when it is set or when the unchanged name already had it. A name
        // that never had the flag does not gain one merely by being stored.
        if (r.name.surname_first || u.exists(0, (e + "/sg").c_str())) {
          if (w.set_attr_bool_mark_diff(0, (e + "/sg").c_str(), u, 0, r.name.surname_first)) return 1;
        }
        return 0;
      });
  if (stored) return 1;
  // The rows take over their positions, and the shown list follows. A second store without a
  // refill in between then finds the new names as entries and does not append them again.
  for (size_t i = 0; i < names.size(); ++i) {
    names[i].key = keys[i];
  }
  shown_names_ = keys;
  if (!sex.empty() && w.set_attr_mark_diff(0, "person/sex", u, 0, sex.c_str())) return 1;

  const int id = s_.person_id();
  if (write_quick_event(s_.db(), w, u, {&w, "person/born", "BIRT", id}, birth.date, birth.place)) return 1;
  // Died, date unknown: a birth more than a hundred years ago, newly given.
  const int old_birth = find_event_copy(u, read_int(u, 0, "person/born"));
  // Looks at the unchanged document, not at the row, because the row already holds the new date. A
  // birth date that was there before the edit keeps the rule below from acting.
  const bool had_birth_date =
      old_birth >= 0 && !read(u, 0, entry_path("person/events/event", old_birth) + "/date").empty();
  if (!had_birth_date && !birth.date.date.empty() && death.date.date.empty()) {
    const int year = first_year(birth.date.date);
    // With 2000 as the current year, a birth in 1899 gives 1999, which is less, and the dagger is
    // set; 1900 gives 2000 and nothing happens. This has to run before the death is written below,
    // which picks up the text from the row.
    if (year > 0 && year + 100 < (current_year ? current_year : this_year())) death.date.date.assign(1, kDagger);
  }
  if (write_quick_event(s_.db(), w, u, {&w, "person/dead", "DEAT", id}, death.date, death.place)) return 1;

  for (auto [rows, list, shown, contexts] :
       {std::tuple{&fathers, "person/fathers/father", &shown_fathers_, kRelationFather},
        std::tuple{&mothers, "person/mothers/mother", &shown_mothers_, kRelationMother}}) {
    const std::vector<int> ids = ids_of(*rows);
    // Fathers and mothers differ only in list, shown ids and type context. The shown ids are
    // replaced after success, so that the next store starts from what is now in the document.
    if (store_relations(w, u, list, *shown, ids,
                        [&, rows = rows, contexts = contexts](size_t i, const std::string& e, const std::string& ue) {
                          return write_relation_type(w, u, e, ue, (*rows)[i].type, contexts, true);
                        })) {
      return 1;
    }
    *shown = ids;
  }
  return 0;
}

bool NamesPageModel::add_parent(bool father, int picked, bool open) {
  // Refuses a picker without a choice and the person as his own parent. The new row exists only in
  // memory until the requested apply stores it.
  if (picked <= 0 || picked == s_.person_id()) return false;
  (father ? fathers : mothers).push_back(relative_row(s_.db(), picked));
  s_.request_apply();
  if (open) s_.host().open_person(picked);
  return true;
}

void NamesPageModel::on_sex_changed(const std::string& new_sex) {
  sex = new_sex;
  // Without a main name the new sex just waits in the field until something else causes a store.
  if (!names.empty() && !names[0].name.full.empty()) s_.request_apply();
}

void NamesPageModel::apply_if_named() {
  if (!names.empty() && !names[0].name.full.empty() && !sex.empty()) s_.request_apply();
}

// Row 1 moved up and row 0 moved down are the same swap of the first two rows, and the only moves
// that change the main name. Other moves stay in the rows until the next store.
bool NamesPageModel::move_name(int row, bool up) {
  if (!move_row(names, row, up)) return false;
  // Only a new main name is applied at once.
  if ((up && row - 1 == 0) || (!up && row + 1 == 1)) apply_if_named();
  return true;
}

// Works on the same two moves as move_name, but applies without asking for a name or a sex.
bool NamesPageModel::move_parent(bool father, int row, bool up) {
  if (!move_row(father ? fathers : mothers, row, up)) return false;
  // The first father and mother give the derived parent names.
  if ((up && row - 1 == 0) || (!up && row + 1 == 1)) s_.request_apply();
  return true;
}

bool NamesPageModel::copy_enabled() {
  // Reads the database and not the working document, so a name that has only been typed does not
  // count. A name of nothing but blanks, tabs or line breaks counts as none.
  std::string name = read(s_.db().doc, 0, stored_person(s_.person_id()) + "/names/name[0]");
  return name.find_first_not_of(" \t\r\n") != std::string::npos;
}

int NamesPageModel::problem_row(int control, int sort) {
  xml& w = s_.working();
  switch (control) {
    case person::kNamesGrid: {
      // A name row carries its entry's position as key, so the position found is compared
      // directly. Parent rows carry ids and need the extra step through the entry.
      const int k = entry_of_sort(w, "person/names/name", sort);
      return k < 0 ? -1
                   : row_with(
                         names, [](const NameRow& r) { return r.key; }, k);
    }
    case person::kFathersGrid:
      return relative_row_of(w, fathers, "person/fathers/father", sort);
    case person::kMothersGrid:
      return relative_row_of(w, mothers, "person/mothers/mother", sort);
    default:
      return -1;
  }
}

// --- Families page --------------------------------------------------------------------

int FamiliesPageModel::partner_of(int couple) {
  xml& c = s_.working_couples();
  const std::string record = xml::format_path("couples/couple[id=%d]", couple);
  if (couple <= 0 || !c.exists(0, record.c_str())) return 0;
  const int self = s_.person_id();
  // The person may be on either side of the couple. For person 7, p1=7 and p2=9 give 9; p1=0 and
  // p2=7 fall through to p2, which is the person himself, and so give 0.
  int partner = read_int(c, 0, record + "/p1");
  if (partner == 0 || partner == self) partner = read_int(c, 0, record + "/p2");
  return partner == self ? 0 : partner;
}

int FamiliesPageModel::new_couple(int partner) {
  xml& c = s_.working_couples();
  const int id = s_.db().new_id();
  // The count before the append is the position the new record will have, so its path can be built
  // first. The append must still come before the calls that mark and fill the record.
  const int k = entry_count(c, "couples/couple");
  const std::string e = entry_path("couples/couple", k);
  // A partner of 0 leaves p1 unset, and partner_of then finds no partner. The chain stops at the
  // first failure, which the caller sees as the id 0.
  if (c.append(0, "couples/couple") || c.mark_different(0, e.c_str()) || c.set_attr_int(0, (e + "/id").c_str(), id) ||
      (partner && c.set_int(0, (e + "/p1").c_str(), partner)) || c.set_int(0, (e + "/p2").c_str(), s_.person_id())) {
    return 0;
  }
  return id;
}

bool FamiliesPageModel::marriage_has_attachments(int couple) {
  xml& w = s_.working();
  const int n = entry_count(w, "person/events/event");
  for (int k = 0; k < n; ++k) {
    const std::string e = entry_path("person/events/event", k);
    if (read_int(w, 0, e + "/cid") != couple || read(w, 0, e + "/type") != "MARR") continue;
    for (const char* list : {"/docs/doc", "/sources/source"}) {
      // Goes by the entries still in the order, not by their bare number: a document or source
      // taken out of the list has a negative sort and does not count.
      if (!walk_rows(w, e + list).empty()) return true;
    }
  }
  return false;
}

int FamiliesPageModel::spouse_suffix() {
  const std::string sex = read(s_.db().doc, 0, stored_person(s_.person_id()) + "/sex");
  // The suffix is for the person being picked, hence the wife's for a male person.
  return sex == schema::kMale ? txt::kPageWife : sex == schema::kFemale ? txt::kPageHusband : 0;
}

void FamiliesPageModel::refill_page() {
  xml& w = s_.working();
  xml& c = s_.working_couples();
  spouses.clear();
  shown_couples_.clear();
  divorce_date_used = divorce_place_used = cohabit_date_used = cohabit_place_used = note_used = false;
  for (int k : walk_rows(w, "person/couples/couple")) {
    const int couple = read_int(w, 0, entry_path("person/couples/couple", k));
    const int partner = partner_of(couple);
    // A couple without a known partner in the database gets no row. It is not recorded as shown
    // either, so a store leaves the relation in place behind the rows.
    if (partner <= 0 || !s_.db().doc.exists(0, stored_person(partner).c_str())) continue;
    const std::string record = xml::format_path("couples/couple[id=%d]", couple);
    const RelativeRow who = relative_row(s_.db(), partner);
    SpouseRow row;
    row.couple = couple;
    row.sex_icon = who.sex_icon;
    row.name = who.name;
    const auto event = [&](const char* element, DateText* date, PlaceText* place) {
      // The couple record in the couples document holds the event's id, while the event itself is
      // looked up in the person document. Without a copy there, the row's date and place stay
      // empty.
      const int copy = find_event_copy(w, read_int(c, 0, record + "/" + element));
      if (copy < 0) return;
      *date = read_date(w, 0, entry_path("person/events/event", copy) + "/date");
      *place = read_place(w, 0, entry_path("person/events/event", copy) + "/place");
    };
    event("wedding", &row.wedding_date, &row.wedding_place);
    event("divorce", &row.divorce_date, &row.divorce_place);
    event("cohabit", &row.cohabit_date, &row.cohabit_place);
    row.note = wide(read(c, 0, record + "/note"));
    // One filled row is enough to turn an optional column on, and later empty rows do not turn it
    // off again.
    divorce_date_used |= !row.divorce_date.empty();
    divorce_place_used |= !row.divorce_place.empty();
    cohabit_date_used |= !row.cohabit_date.empty();
    cohabit_place_used |= !row.cohabit_place.empty();
    note_used |= !row.note.empty();
    spouses.push_back(std::move(row));
    shown_couples_.push_back(couple);
  }
  fill_relatives(s_.db(), w, "person/children/child", kRelationChild, &children, &shown_children_, &child_type_used);
}

int FamiliesPageModel::store_page() {
  xml& w = s_.working();
  xml& u = s_.unchanged();
  xml& c = s_.working_couples();
  xml& uc = s_.unchanged_couples();
  std::vector<int> couple_ids;
  for (const SpouseRow& r : spouses) couple_ids.push_back(r.couple);
  const int stored =
      store_relations(w, u, "person/couples/couple", shown_couples_, couple_ids,
                      [&](size_t i, const std::string&, const std::string& ue) -> int {
                        const SpouseRow& r = spouses[i];
                        // The record is searched by its position among the couples, because the
                        // list in the person document holds ids in an order of its own.
                        const int n = entry_count(c, "couples/couple");
                        int k = 0;
                        while (k < n && read_int(c, 0, entry_path("couples/couple", k) + "/id") != r.couple) ++k;
                        if (k == n) return 0;  // no record to write into
                        const std::string record = entry_path("couples/couple", k);
                        const std::tuple<const char*, const char*, const DateText*, const PlaceText*> events[] = {
                            {"/wedding", "MARR", &r.wedding_date, &r.wedding_place},
                            {"/divorce", "DIV", &r.divorce_date, &r.divorce_place},
                            {"/cohabit", "COHB", &r.cohabit_date, &r.cohabit_place}};
                        for (const auto& [element, tag, date, place] : events) {
                          // The event goes into the person document and its id into the couple
                          // record, with the couple as owner. An event left empty in the row is
                          // passed over there.
                          if (write_quick_event(s_.db(), w, u, {&c, record + element, tag, r.couple}, *date, *place))
                            return 1;
                        }
                        const std::string original = xml::format_path("couples/couple[id=%d]", r.couple);
                        // A relation or a record that the unchanged documents lack has no old note
                        // to compare with, so the note is written plainly, or removed when empty.
                        if (ue.empty() || !uc.exists(0, original.c_str())) {
                          if (r.note.empty()) {
                            remove_quietly(c, 0, record + "/note");
                            return 0;
                          }
                          return c.set_text_w(0, (record + "/note").c_str(), r.note.c_str());
                        }
                        // The record may have different positions in the two couples documents.
                        // With a cursor on each, "couple/note" is right for both.
                        ScopedCursor cw(c), cu(uc);
                        if (cw.open(0, record) || cu.open(0, original)) return 1;
                        return c.set_text_w_mark_diff(cw.handle(), "couple/note", uc, cu.handle(), r.note.c_str());
                      });
  if (stored) return 1;
  shown_couples_ = couple_ids;
  const std::vector<int> ids = ids_of(children);
  if (store_relations(w, u, "person/children/child", shown_children_, ids,
                      [&](size_t i, const std::string& e, const std::string& ue) {
                        // An existing child set to the empty item keeps an empty type.
                        return write_relation_type(w, u, e, ue, children[i].type, kRelationChild, false);
                      })) {
    return 1;
  }
  shown_children_ = ids;
  return 0;
}

// The couple record is made before the row, since the row needs its id and a store finds the
// record by it. If no record could be made, the rows stay untouched.
bool FamiliesPageModel::add_spouse(int picked, bool open) {
  if (picked <= 0 || picked == s_.person_id()) return false;
  const int couple = new_couple(picked);
  if (!couple) return false;
  const RelativeRow who = relative_row(s_.db(), picked);
  SpouseRow row;
  row.couple = couple;
  row.sex_icon = who.sex_icon;
  row.name = who.name;
  spouses.push_back(std::move(row));
  s_.request_apply();
  if (open) s_.host().open_person(picked);
  return true;
}

bool FamiliesPageModel::add_child(int picked, bool open) {
  if (picked <= 0 || picked == s_.person_id()) return false;
  children.push_back(relative_row(s_.db(), picked));
  s_.request_apply();
  if (open) s_.host().open_person(picked);
  return true;
}

int FamiliesPageModel::problem_row(int control, int sort) {
  xml& w = s_.working();
  if (control == person::kChildrenGrid) return relative_row_of(w, children, "person/children/child", sort);
  if (control != person::kSpousesGrid) return -1;
  // The person's couple list holds couple ids, not persons, so the entry is matched with the row's
  // couple and not with the partner shown.
  const int k = entry_of_sort(w, "person/couples/couple", sort);
  if (k < 0) return -1;
  return row_with(
      spouses, [](const SpouseRow& r) { return r.couple; }, read_int(w, 0, entry_path("person/couples/couple", k)));
}

}  // namespace editing
