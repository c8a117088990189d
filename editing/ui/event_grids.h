// The event window's three grids: documents and stories, sources, and the
// persons linked to the event. Each shows a list of the window's core model
// (editing/event_window_model.h) and hands its commands, double clicks and
// drops to the window.
#pragma once

#include <string>
#include <vector>

#include "editing/event_window_model.h"
#include "editing/ui/person_grid_wnd.h"

class QMimeData;

// What the grids ask of the event window.
class EventGridOwner {
 public:
  virtual ~EventGridOwner() = default;
  virtual editing::EventWindowModel& Model() = 0;
  // Runs the window's command of a button (by its text id).
  virtual void RunCommand(int text_id) = 0;
  virtual QIcon CommandIcon(int text_id) const = 0;
  virtual QIcon FileIcon(const std::u16string& rname) const = 0;
  // A dropped or pasted file; false when the store did not take it.
  virtual bool AddDocFile(const std::u16string& path) = 0;
  virtual bool AddSourceFile(const std::u16string& path) = 0;
  virtual bool AddPersonLink(int person_id) = 0;
};

// The file lists (documents, sources): files dropped or pasted as a file
// list come in, a row's file goes out by Copy or a drag.
class CEventFileGridWnd : public CQVNSimpleGridWnd {
  Q_OBJECT
 public:
  CEventFileGridWnd(EventGridOwner& owner, QWidget* parent = nullptr);

  // The stored file of the row as a file list; null for none (a virtual
  // reference, no file).
  QMimeData* FileData(int row) const;
  bool CopyFileToClipboard(int row) const;
  // The files of the data, each once, existing ones only (folders by their
  // saved page), handed to the window; false when the data has no file list.
  bool DropFiles(const QMimeData* mime);

 protected:
  // The store name of the row's file, empty for none or a virtual one.
  virtual std::u16string RowFile(int row) const = 0;
  virtual void AddFile(const std::u16string& path) = 0;

  void startDrag(Qt::DropActions supported) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

  EventGridOwner& owner_;
};

class CEventDocGridWnd : public CEventFileGridWnd {
  Q_OBJECT
 public:
  CEventDocGridWnd(EventGridOwner& owner, std::vector<editing::EventDocRow>& rows, QWidget* parent = nullptr);
  RowsGridModel<editing::EventDocRow>& Rows() const { return *rows_; }
  void Bind(std::vector<editing::EventDocRow>& rows) { rows_->Bind(rows); }

  void BuildContextMenu(QMenu& menu, int row) override;
  bool OnContextMenuCommand(int command, int row) override;

 protected:
  std::u16string RowFile(int row) const override;
  void AddFile(const std::u16string& path) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  RowsGridModel<editing::EventDocRow>* rows_;
};

class CEventSourceGridWnd : public CEventFileGridWnd {
  Q_OBJECT
 public:
  CEventSourceGridWnd(EventGridOwner& owner, std::vector<editing::EventSourceRow>& rows, QWidget* parent = nullptr);
  RowsGridModel<editing::EventSourceRow>& Rows() const { return *rows_; }
  void Bind(std::vector<editing::EventSourceRow>& rows) { rows_->Bind(rows); }

  void BuildContextMenu(QMenu& menu, int row) override;
  bool OnContextMenuCommand(int command, int row) override;
  // The optional columns (Page, Citation, Note) by their header text ids.
  bool IsColumnShown(int id) const;
  void ShowColumn(int id, bool show, bool from_user);

 protected:
  std::u16string RowFile(int row) const override;
  void AddFile(const std::u16string& path) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  RowsGridModel<editing::EventSourceRow>* rows_;
};

// The linked persons: Copy, Paste and drops of persons.
class CEventPersonsGridWnd : public CQVNSimpleGridWnd {
  Q_OBJECT
 public:
  CEventPersonsGridWnd(EventGridOwner& owner, std::vector<editing::EventPersonRow>& rows, QWidget* parent = nullptr);
  void Bind(std::vector<editing::EventPersonRow>& rows) {
    rows_ = &rows;
    model_->Bind(rows);
  }

  // The person of the data when the grid takes him: known, not listed yet.
  int PastedPerson(const QMimeData* mime) const;
  // Links the person of the data; false (with a word when he is unknown
  // here) when it names nobody the grid takes.
  bool Paste(const QMimeData* mime);

  void BuildContextMenu(QMenu& menu, int row) override;
  bool OnContextMenuCommand(int command, int row) override;

 protected:
  void startDrag(Qt::DropActions supported) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  EventGridOwner& owner_;
  std::vector<editing::EventPersonRow>* rows_;
  RowsGridModel<editing::EventPersonRow>* model_;
};
