// The Names and Families pages of the person window as plain rows over the
// session's working documents: refill fills the rows, store writes them back
// with the change markers, and the commands that the pages apply at once.
// The Qt pages show these rows in their grids and call these operations.
#pragma once

#include <string>
#include <vector>

#include "editing/name_form.h"
#include "editing/person_edit_session.h"
#include "editing/person_pages.h"

namespace editing {

// Sex icons of a relation row.
constexpr int kNoIcon = -1;
constexpr int kMaleIcon = 0;
constexpr int kFemaleIcon = 1;

// A related person: a parent, a child.
struct RelativeRow {
  int id = 0;
  int sex_icon = kNoIcon;
  std::u16string name;
  DateText birth;
  int type = -1;  // the relation type's text id; -1: the empty item
};

struct NameRow {
  int key = -1;  // the entry's position in the working list; -1: new
  NameParts name;
  std::u16string note;
};

// The one row of the birth or death grid.
struct LifeEventRow {
  int key = -1;  // the event id; -1: none yet
  DateText date;
  PlaceText place;
};

class NamesPageModel : public PersonPage {
 public:
  explicit NamesPageModel(PersonEditSession& session) : s_(session) {}

  [[nodiscard]] int store_page() override;
  void refill_page() override;

  std::vector<NameRow> names;
  std::string sex;  // "male", "female", "unknown"; "": no button checked
  LifeEventRow birth, death;
  std::vector<RelativeRow> fathers, mothers;
  // The Type column of the fathers and of the mothers grid is shown.
  bool fathers_type_used = false, mothers_type_used = false;
  // The year the deceased rule compares with (the current year by default).
  int current_year = 0;

  // Add father or mother: the picked person gets a row with the empty type
  // and the cycle runs; the person himself is refused. open: the user asked
  // the picker to open the picked person.
  bool add_parent(bool father, int picked, bool open = false);
  // The sex buttons and the order of names and parents: a change of the
  // main name or of the first parent applies at once.
  void on_sex_changed(const std::string& new_sex);
  void apply_if_named();
  bool move_name(int row, bool up);
  bool move_parent(bool father, int row, bool up);
  // Copy copies a person the database already holds with a name.
  bool copy_enabled();
  // The row of the names, fathers or mothers grid (its control id) that
  // shows the entry whose @sort a problem of the check names; -1 for none.
  int problem_row(int control, int sort);

 private:
  PersonEditSession& s_;
  std::vector<int> shown_names_, shown_fathers_, shown_mothers_;
};

struct SpouseRow {
  int couple = 0;  // the couple record's id
  int sex_icon = kNoIcon;
  std::u16string name;
  DateText wedding_date, divorce_date, cohabit_date;
  PlaceText wedding_place, divorce_place, cohabit_place;
  std::u16string note;
};

class FamiliesPageModel : public PersonPage {
 public:
  explicit FamiliesPageModel(PersonEditSession& session) : s_(session) {}

  [[nodiscard]] int store_page() override;
  void refill_page() override;

  std::vector<SpouseRow> spouses;
  std::vector<RelativeRow> children;
  // The optional columns with a value in some row.
  bool divorce_date_used = false, divorce_place_used = false, cohabit_date_used = false, cohabit_place_used = false,
       note_used = false, child_type_used = false;

  // The couple's other partner; 0 for the person himself, an unknown
  // partner or a couple the working copy does not hold.
  int partner_of(int couple);
  // A new couple record: the partner p1, the person p2. Its id.
  int new_couple(int partner);
  // The couple's marriage has documents or sources kept.
  bool marriage_has_attachments(int couple);
  // The picker's title suffix for a spouse: from the stored sex; 0 for none.
  int spouse_suffix();
  bool add_spouse(int picked, bool open = false);
  bool add_child(int picked, bool open = false);
  // As NamesPageModel::problem_row for the spouses and children grids.
  int problem_row(int control, int sort);

 private:
  PersonEditSession& s_;
  std::vector<int> shown_couples_, shown_children_;
};

// A related person as a new row shows him, from the database.
RelativeRow relative_row(family::Database& db, int id);

}  // namespace editing
