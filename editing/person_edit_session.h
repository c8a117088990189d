// The person window without the window: the four working documents, the
// pages that edit them, and the cycle that runs after every finished edit
// (store the shown page, mark what was removed, check, commit, tell the other
// windows, load again). Questions and messages go through the model's host;
// everything else the window does is asked of its PersonWindowHost.
//
//   PersonEditSession s(db, id, host);
//   s.add_page(&names);          // in tab order
//   ... the user edits a cell ...
//   s.apply_changes();
//   if (s.close(true)) ... the window goes
#pragma once

#include <vector>

#include "editing/working_copy.h"
#include "model/person_commit.h"
#include "model/person_validation.h"

namespace family {
class Database;
}

namespace editing {

class PersonEditSession;

// A page of the person window as the cycle sees it.
class PersonPage {
 public:
  virtual ~PersonPage() = default;
  // Writes the page's rows into the working documents, with markers; 0, or
  // 1 when the documents refused a write.
  [[nodiscard]] virtual int store_page() = 0;
  // Fills the rows again from the working documents.
  virtual void refill_page() = 0;
  // A cell is being edited in place: the window does not close meanwhile.
  virtual bool is_editing_cell() const { return false; }
};

// What the cycle needs of the window and the main frame.
class PersonWindowHost {
 public:
  virtual ~PersonWindowHost() = default;
  // Hands the committed persons and the committing window's documents to
  // every window showing one of them, this one included.
  virtual void broadcast(const PersonChangeList& /*changes*/, xml& /*person*/, xml& /*couples*/) {}
  // Shows the problems in the window's error list (opened or refreshed).
  virtual void show_problems(const PersonProblems& /*problems*/) {}
  // The error list goes: a check found nothing, or the window closed.
  virtual void close_problems() {}
  // Deletes the committed person as the main frame does.
  virtual void delete_person(int /*id*/) {}
  // The window goes away.
  virtual void destroy() {}
  // Opens the window of another person.
  virtual void open_person(int /*id*/) {}
  // A page asks for the cycle. A window runs it once control is back in
  // its event loop (several requests, one cycle); without one it runs now.
  virtual void request_apply(PersonEditSession& session);
};

// Where a person window opens: centred in the work area (its origin
// counted), each further window 20 pixels right and down.
struct WindowPlace {
  int x = 0, y = 0;
  bool operator==(const WindowPlace&) const = default;
};
WindowPlace person_window_place(int area_x, int area_y, int area_width, int area_height, int width, int height,
                                int cascade);

class PersonEditSession {
 public:
  // Id 0: a new person, with an id from the database.
  PersonEditSession(family::Database& db, int person_id, PersonWindowHost& host);
  PersonEditSession(const PersonEditSession&) = delete;
  PersonEditSession& operator=(const PersonEditSession&) = delete;

  // A session that waits for its person: a spare window's, which holds no
  // person until restart().
  static constexpr int kNoPerson = -1;

  family::Database& db() { return db_; }
  PersonWindowHost& host() { return host_; }
  int person_id() const { return copy_.id(); }
  bool is_new_person() const { return new_person_; }
  bool is_closing() const { return closing_; }
  bool check_flag() const { return check_; }
  bool is_destroyed() const { return destroyed_; }

  // The documents stay the same objects for the session's life: pages keep
  // references to them.
  xml& working() { return copy_.person(); }
  xml& unchanged() { return copy_.original(); }
  xml& working_couples() { return copy_.couples(); }
  xml& unchanged_couples() { return copy_.original_couples(); }

  // Pages in tab order; the first is shown at first.
  void add_page(PersonPage* page) { pages_.push_back(page); }
  // Leaving a page stores it; a page that cannot be stored is not left.
  bool show_page(int index);
  int shown_page() const { return shown_; }

  // The documents built again from the database.
  void load_documents();
  // The session begun afresh for that person (0: a new one) with the same
  // documents and pages, as a new session would begin; the pages are not
  // refilled.
  void restart(int person_id);
  // The shown page stored, and the removed entries marked; 0 or 1.
  [[nodiscard]] int mark_dropped_entries();
  // One cycle; nothing while a close runs or the window is gone.
  void apply_changes();
  // The cycle as the window runs it (see PersonWindowHost::request_apply).
  void request_apply() { host_.request_apply(*this); }
  // Checks (unless the check flag is off) and commits; true when the person
  // was committed. Problems are shown (a check without any takes their list
  // away); they refuse the commit only during a close. A failing commit is
  // told to the user and keeps every edit.
  bool check_and_commit();
  // The close: commits what is pending (or, for a new person without a
  // name, asks whether he goes); false when the window stays.
  bool destroy_window();
  // "&Close" (with_check) and "Close without check"; refused while a cell
  // is being edited.
  bool close(bool with_check);
  // A window committed the persons this one shows: its documents (this
  // window's own after its own commit).
  void on_family_changed(xml* person, xml* couples);

  // The main name as the pages will show it: the first kept name.
  std::u16string main_name();
  // The window's caption: the main name, else "Personal data".
  std::u16string caption();

 private:
  bool has_markers();
  // Tells the user why the documents refused; false.
  bool refused();
  void refill_pages();

  family::Database& db_;
  PersonWindowHost& host_;
  WorkingCopy copy_;
  std::vector<PersonPage*> pages_;
  int shown_ = 0;
  bool new_person_ = false;
  bool closing_ = false;
  bool check_ = true;
  bool cycling_ = false;
  bool destroyed_ = false;
};

}  // namespace editing
