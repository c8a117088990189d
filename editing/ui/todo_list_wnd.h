// The to-do page of the main window: the database's to-do notes as large
// icons that the user places freely; each opens as a sticky note.
#pragma once

#include <QListWidget>
#include <QPointer>
#include <array>

#include "editing/todo_notes.h"
#include "shell/ui/child_view.h"

class CToDoNoteDlg;
struct FrameParts;

// An icon list whose items keep the places the user gives them.
class CToDoIconList : public QListWidget {
  Q_OBJECT
 public:
  explicit CToDoIconList(QWidget* parent = nullptr);
  // The item's place in the list's content, in pixels.
  QPoint ItemPosition(QListWidgetItem* item) const;
  void SetItemPosition(QListWidgetItem* item, const QPoint& position);
};

class CToDoListWnd : public QWidget, public CChildPage {
  Q_OBJECT
 public:
  // The notes of the database given.
  explicit CToDoListWnd(family::Database& db, QWidget* parent = nullptr);
  ~CToDoListWnd() override;

  // The page's part in the life of the database.
  void Refill() override;
  void StoreState() override { StorePositions(); }
  void Clear() override;
  void Relocalise() override {}

  // Closes the open notes (storing them) and writes every icon's place.
  void StorePositions();

  void OpenNote(int todo_id);
  void OnNoteClosed(CToDoNoteDlg* note);
  void NewNote();
  void EditSelected();
  void DeleteSelected();
  void Arrange();

  CToDoIconList* List() const { return list_; }
  CToDoNoteDlg* Note(int slot) const;
  QListWidgetItem* ItemOf(int todo_id) const;

  // The page of the main window's tab container, in the main window's parts.
  static void RegisterPage(FrameParts& parts);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  int SelectedId() const;
  // Grid cells of the list that none of the taken places covers.
  std::vector<todo::Point> FreePlaces(const std::vector<todo::Point>& taken, int count) const;

  family::Database& db_;
  CToDoIconList* list_;
  todo::NoteSlots slots_;
  std::array<QPointer<CToDoNoteDlg>, todo::kMaxNoteWindows> notes_{};
};
