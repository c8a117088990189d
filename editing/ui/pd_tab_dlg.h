// A page of the person window as a widget: the page protocol the window and
// the tab container call (leave stores, enter refills where a page wants it),
// and what a page asks of the window that owns it. The rows and their store
// live in the page's core model (editing/person_page_models.h); the widget
// only shows them.
#pragma once

#include <QWidget>
#include <vector>

#include "editing/event_window_model.h"
#include "editing/file_ledger.h"
#include "editing/person_edit_session.h"

// What a page asks of its person window.
class PersonPageOwner {
 public:
  virtual ~PersonPageOwner() = default;
  virtual editing::PersonEditSession& Session() = 0;
  // The files the window put into or took out of the store ahead of its
  // commit; one per window, settled after each commit.
  virtual editing::FileLedger& Ledger() = 0;
  // Runs the event window on the loaded model, modal over the window.
  virtual editing::EventWindowEnd RunEventWindow(editing::EventWindowModel& /*model*/) {
    return editing::EventWindowEnd::kCancel;
  }
  // Runs the apply cycle once control is back in the event loop; several
  // requests before then run one cycle.
  virtual void ApplyChanges() = 0;
  // Opens the window of another person (the related person of a row).
  virtual void OpenPerson(int person_id) = 0;
  // Opens the event window for an event of the person; false while none can.
  virtual bool OpenEvent(int /*event_id*/) { return false; }
  // Shows the page whose caption text id this is (a drag over its tab).
  virtual void ShowPage(int /*caption_id*/) {}
};

// A widget of a person page that copies or takes persons (the names grid
// copies the person himself, a relation grid the person of its row). The
// window's Copy and Paste ask the focused widget or the nearest of its
// parents that is one.
class PersonClipboardTarget {
 public:
  virtual ~PersonClipboardTarget() = default;
  // The person Copy puts on the clipboard; 0: nothing to copy.
  virtual int CopiedPerson() const = 0;
  virtual bool CanPastePerson(int /*person_id*/) const { return false; }
  virtual void PastePerson(int /*person_id*/) {}
};

class CPDTabDlg : public QWidget, public editing::PersonPage {
  Q_OBJECT
 public:
  CPDTabDlg(int caption_id, PersonPageOwner& owner, QWidget* parent = nullptr)
      : QWidget(parent), caption_id_(caption_id), owner_(owner) {}

  // The tab's caption, a text id.
  int CaptionId() const { return caption_id_; }
  PersonPageOwner& Owner() { return owner_; }

  // The page is about to be left: it is stored. 0, or 1 when it cannot be
  // (the page then stays).
  virtual int OnPageLeave() { return store_page(); }
  // The page has become the shown one.
  virtual void OnPageEnter() {}
  virtual void UpdateButtons() {}
  // Date and place cells take the current display settings again.
  virtual void ReformatDates() {}
  // Adds an entry to the grid (a double click on its empty part, its Add).
  virtual void AddEntry(QWidget* /*grid*/) {}
  // Labels, column headers, tool tips and text-id cells in the current language.
  virtual void Relocalise() = 0;
  // Shows the field of a problem the check found: the control named by its
  // dialog id takes the focus, a grid on the row that shows the entry the
  // problem names by its @sort. False when the page has no such control.
  bool FocusControl(int control_id, int sort);

 protected:
  // The row of a grid (its control id) that shows the entry of that @sort;
  // -1 for none. Where no page says otherwise the rows are the entries.
  virtual int ProblemRow(int /*control_id*/, int sort) { return sort; }

 private:
  int caption_id_;
  PersonPageOwner& owner_;
};

// The person window's pages in tab order; the window owns them (parented to
// parent) and adds each to its session and its tab container.
std::vector<CPDTabDlg*> CreatePersonPages(PersonPageOwner& owner, QWidget* parent);
