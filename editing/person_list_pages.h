// The Jobs, Address and Bio facts pages of the person window: two lists of
// the person each. Schools, occupations, residences and illnesses are event
// lists (each entry names an event whose copy the row edits); the other
// individual attributes and the physical description are attribute lists
// (the entry holds its own label and text).
//
// Rows an event list does not show (every shown field empty) keep their
// entry and event; an all-empty row is dropped by the store only when the
// user added it and never stored it. An attribute row left empty is
// dropped with its entry.
#pragma once

#include <string>
#include <vector>

#include "editing/person_edit_session.h"
#include "editing/person_grids.h"
#include "editing/person_pages.h"

namespace editing {

enum class PersonList { kSchools, kOccupations, kResidences, kAttributes, kPhysical, kIllnesses };

// One row of an event list. For schools and occupations place.parts[0]
// (the place name) is the school's name or the employer.
struct EventListRow {
  int key = -1;    // the entry's position in the working list; -1: new
  int event = 0;   // the event id; 0 until stored
  DateText date;
  PlaceText place;
  std::u16string field;     // qualification, occupation or illness
  std::u16string note;      // schools, occupations, residences
  std::u16string hospital;  // illnesses
  bool empty() const { return date.empty() && place.empty() && field.empty() && note.empty() && hospital.empty(); }
};

struct AttributeRow {
  int key = -1;
  std::u16string label;  // the label of its tag, or its own title
  std::u16string description;
  bool empty() const { return label.empty() && description.empty(); }
};

// The label choices of an attribute list (text ids).
std::vector<int> attribute_choices(PersonList list);

class PersonListModel {
 public:
  explicit PersonListModel(PersonList list) : list_(list) {}
  PersonList kind() const { return list_; }
  bool is_event_list() const { return list_ != PersonList::kAttributes && list_ != PersonList::kPhysical; }

  std::vector<EventListRow> events;      // event lists
  std::vector<AttributeRow> attributes;  // attribute lists
  // Optional columns (qualification, note, hospital) with text in a row.
  bool field_used = false, note_used = false;

  int rows() const { return is_event_list() ? static_cast<int>(events.size()) : static_cast<int>(attributes.size()); }
  void refill(PersonEditSession& s);
  [[nodiscard]] int store(PersonEditSession& s);
  int add_row();
  bool remove_row(int row);
  bool move_row(int row, bool up);
  // The event the row's Edit full record opens; 0 for none.
  int event_of(int row) const;

 private:
  int write_event_row(PersonEditSession& s, const EventListRow& row, const std::string& entry, EntryWrite how,
                      int* event_out);
  PersonList list_;
  std::vector<int> shown_;
};

// A page of two lists.
class TwoListPage : public PersonPage {
 public:
  TwoListPage(PersonEditSession& session, PersonList first, PersonList second)
      : s_(session), grids_{PersonListModel(first), PersonListModel(second)} {}

  [[nodiscard]] int store_page() override;
  void refill_page() override;

  PersonListModel& grid(int i) { return grids_[i]; }
  // Add: a new row at the end; its index.
  int add_row(int grid) { return grids_[grid].add_row(); }
  // Remove: the row goes and the cycle runs.
  bool remove_row(int grid, int row);
  bool move_row(int grid, int row, bool up) { return grids_[grid].move_row(row, up); }
  // Each grid's buttons follow its own focused row.
  GridButtons buttons(int grid, int row) const { return grid_buttons(row, grids_[grid].rows()); }

 private:
  PersonEditSession& s_;
  PersonListModel grids_[2];
};

class JobsPageModel : public TwoListPage {
 public:
  explicit JobsPageModel(PersonEditSession& s) : TwoListPage(s, PersonList::kSchools, PersonList::kOccupations) {}
};
class AddressPageModel : public TwoListPage {
 public:
  explicit AddressPageModel(PersonEditSession& s)
      : TwoListPage(s, PersonList::kResidences, PersonList::kAttributes) {}
};
class BioFactsPageModel : public TwoListPage {
 public:
  explicit BioFactsPageModel(PersonEditSession& s)
      : TwoListPage(s, PersonList::kPhysical, PersonList::kIllnesses) {}
};

}  // namespace editing
