// A to-do note as a small yellow sticky-note window: its text is edited here
// and stored when the window closes (there is no OK).
#pragma once

#include <QDialog>

class CMultiLineEdit;
namespace family {
class Database;
}

class CToDoNoteDlg : public QDialog {
  Q_OBJECT
 public:
  // Creates the window of the note in the slot (placed by it) and shows it,
  // a tool window of the owner.
  CToDoNoteDlg(family::Database& db, QWidget* owner, int slot, int todo_id);

  int TodoId() const { return todo_id_; }
  int Slot() const { return slot_; }
  CMultiLineEdit* Edit() const { return edit_; }
  // Stores a changed text; true when it was written.
  bool Store();
  // The close box or Escape: stores the text and ends the window.
  void reject() override;

 signals:
  // The window was closed, its text stored; its owner deletes it.
  void closed(CToDoNoteDlg* note);

 private:
  family::Database& db_;
  int slot_;
  int todo_id_;
  CMultiLineEdit* edit_;
};
