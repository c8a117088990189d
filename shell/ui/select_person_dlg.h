// The person picker: one person out of the list of all persons, found by
// typing the start of his name, viewed first, or created in the list's own
// new row.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <functional>

#include "shell/person_picker.h"
#include "shell/ui/change_notices.h"
#include "shell/ui/persons_grid.h"
#include "shell/ui/small_controls.h"

// The persons list's rows without the context person (who cannot be picked
// for himself), and at the end the new row while the user makes a person.
class SelectPersonModel : public PersonsModel {
  Q_OBJECT
 public:
  explicit SelectPersonModel(int context_id, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;

  // The row of the table behind a shown row; -1 for the new row or none.
  int TableRow(int row) const;
  // The shown row of a person, -1 when he has none.
  int RowOfPerson(int person_id) const;

  bool HasNewRow() const { return has_new_row_; }
  int NewRow() const { return has_new_row_ ? rowCount() - 1 : -1; }
  void AddNewRow();
  void RemoveNewRow();
  picker::NewPerson& NewPersonData() { return new_person_; }
  void SetNewName(const editing::NameParts& name);
  int ContextId() const { return context_id_; }

 private:
  int TableRows() const;
  int SkippedRow() const;

  int context_id_ = 0;
  bool has_new_row_ = false;
  picker::NewPerson new_person_;
};

// The sex of the new row is chosen in a combo box.
class NewRowSexDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

// The picker's grid: the persons list's model with a column layout of its
// own ("SelectPersonGrid"); it keeps no current person and drags nothing.
class CSelectPersonGridWnd : public CQVNLargeGridWnd {
  Q_OBJECT
 public:
  explicit CSelectPersonGridWnd(int context_id, QWidget* parent = nullptr);

  void FillRows(family::Database& db);
  int FindRowById(int id) const override;
  SelectPersonModel& Model() { return model_; }
  // Focuses a row in its first column, with the row 8 further down (or the
  // last) scrolled into view first.
  void FocusRow(int row);
  // The column of a column id.
  int Column(int column_id) const { return FindColumnById(column_id); }

 signals:
  // A double click on a row of an existing person.
  void rowActivated();
  // A double click on the new row's name.
  void newRowNameRequested();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  SelectPersonModel model_;
  int keep_person_ = 0;
};

class CSelectPersonDlg : public QDialog {
  Q_OBJECT
 public:
  // preselected: the person to focus (0: none); context: the person the
  // choice is made for, left out of the list (0: none); suffix: a text id
  // added to the caption (0: none); new_allowed: "New person" works, and the
  // user may ask to open the chosen person's window.
  CSelectPersonDlg(family::Database& db, QWidget* parent, int preselected, int context, int suffix, bool new_allowed);
  ~CSelectPersonDlg() override;

  // Shows a person's information (View): the main window installs its own
  // while it exists; without one, View does nothing.
  using PersonViewer = std::function<void(int person_id)>;
  static void SetPersonViewer(PersonViewer viewer);

  // After OK.
  const picker::Result& GetResult() const { return result_; }
  int PersonId() const { return result_.person_id; }

  // For the dialog's own use and for tests.
  CSelectPersonGridWnd* Grid() const { return grid_; }
  CNoSelectEdit* SearchBox() const { return search_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* NewButton() const { return new_; }
  QPushButton* ViewButton() const { return view_; }
  QCheckBox* OpenBox() const { return open_; }

  void OnNewPerson();
  void OnViewPerson();
  // The name dialog for the new row; true after OK.
  bool EditNewName();
  // Commits a new row that has the focus. False when nothing may go on: the
  // row had no name (it is removed) or the commit failed.
  bool CommitNewRow();
  void OnSearchChanged(const QString& text);

  void accept() override;
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void UpdateButtons();
  void SaveSizeIfResized();
  void OnCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
  void OnSexChosen();

  family::Database& db_;
  int preselected_ = 0;
  bool new_allowed_ = false;
  CSelectPersonGridWnd* grid_ = nullptr;
  QLabel* find_label_ = nullptr;
  CNoSelectEdit* search_ = nullptr;
  QPushButton* new_ = nullptr;
  QPushButton* view_ = nullptr;
  QCheckBox* open_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  picker::NameSearch search_names_;
  picker::Result result_;
  ChangeNotices notices_;
  QSize minimum_;
  bool shown_ = false;
  bool resized_ = false;
  bool committing_ = false;
  int created_id_ = 0;  // the person made in the new row, if any
};
