// The Events page of the person window as plain rows, and the editing of
// one event that this page and the grids of the other pages hand to the
// event window: copies of the event go into the window, its result back
// into the working person, and the cycle runs.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editing/event_window_model.h"
#include "editing/person_edit_session.h"
#include "editing/person_pages.h"

namespace editing {

class FileLedger;

struct EventRow {
  int id = 0;
  int type_text = 0;  // the tag's text id; 0 for none
  std::u16string event;  // the type's label, else the title, else the note
  std::u16string arg;
  DateText date;
  std::u16string detail;  // cause, illness, occupation or residence place
  bool own = false;       // the person's own event of a type he lists
  int stories = 0;        // kept documents
  int sources = 0;        // kept sources
  int key = INT_MAX;      // chronological order; INT_MAX when not in it
};

// Runs the event window on the model (loaded already) and gives its end.
using RunEventWindow = std::function<EventWindowEnd(EventWindowModel&)>;

class EventsPageModel : public PersonPage {
 public:
  EventsPageModel(PersonEditSession& session, FileLedger& ledger) : s_(session), ledger_(ledger) {}

  // The page never writes the working copy itself.
  [[nodiscard]] int store_page() override { return 0; }
  void refill_page() override;

  // Pages stored before an existing event is edited, so that the window
  // sees the current names and couples (the Names and Families pages).
  void set_pages_to_store(std::vector<PersonPage*> pages) { store_first_ = std::move(pages); }
  bool english = true;

  std::vector<EventRow> rows;

  // Edits the event (0: a new one) in the event window; 0, or 1 when
  // nothing was taken (cancelled, failed, the copy gone).
  int edit_event(int id, const RunEventWindow& run);
  // Asks and removes the row's event from the person: the person's own
  // references to it go (only those naming this very event), the copy is
  // unlinked and the cycle runs. False when nothing was removed.
  bool remove_event(int row);
  // A row after the event window: appended, refilled or dropped.
  void update_event_row(int id, bool is_new, bool dropped);
  // An event pasted or dropped on the page: the person is linked to it.
  // False for a payload that is no event, an unknown one or one he is
  // linked to already.
  bool paste_event(const std::vector<uint8_t>& payload);
  // The row's event for the clipboard or a drag: its id and the text of its
  // Event cell; empty for no row.
  std::vector<uint8_t> copy_event(int row) const;

  // The row of an event; -1.
  int row_of(int id) const;

 private:
  EventRow fill_row(int copy);
  void apply_chronology();

  PersonEditSession& s_;
  FileLedger& ledger_;
  std::vector<PersonPage*> store_first_;
};

}  // namespace editing
