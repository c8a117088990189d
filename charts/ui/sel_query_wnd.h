// The query of the chart of selected genera as the user edits it: a small
// floating panel over the chart with the query's title (the saved queries'
// titles in its list), its items in a grid, and buttons to save and to add,
// edit and remove items; and the dialog of one item, which picks the person
// with the person picker.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "charts/genera_query.h"

namespace family {
class Database;
}

// What the panel and its grid ask of the chart they belong to.
class SelQueryOwner {
 public:
  virtual ~SelQueryOwner() = default;
  virtual QWidget* ChartWidget() = 0;
  virtual const chart::GeneraQuery& Query() const = 0;
  virtual void SaveQuery(std::u16string_view title) = 0;
  virtual void LoadQuery(std::u16string_view title) = 0;
  virtual void NewQuery(std::u16string_view title) = 0;
  virtual void NameQuery(std::u16string_view title) = 0;
  virtual void AddItem() = 0;
  virtual void EditItem(int row) = 0;
  virtual void RemoveItem(int row) = 0;
  virtual void RebuildChart() = 0;
};

// One item: a person and his genus alone or also his ancestors' genera.
class CSelQueryDlg : public QDialog {
  Q_OBJECT
 public:
  // person_id 0: none chosen yet; a kind other than the two is the genus.
  CSelQueryDlg(family::Database& db, QWidget* parent, int person_id, int kind);

  int PersonId() const { return person_; }
  // After OK: 0 when no person was chosen.
  int Kind() const { return kind_; }

  // Opens the person picker with the chosen person preselected.
  void OnSelect();
  // Stands in for the picker (tests): the chosen id, 0 for Cancel.
  using PickFunction = std::function<int(QWidget* parent, int preselected)>;
  void SetPicker(PickFunction pick) { pick_ = std::move(pick); }

  QLineEdit* NameField() const { return name_; }
  QPushButton* SelectButton() const { return select_; }
  QRadioButton* GenusButton() const { return genus_; }
  QRadioButton* AncestorsButton() const { return ancestors_; }
  QPushButton* OkButton() const { return ok_; }

  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowName();
  family::Database& db_;
  int person_ = 0;
  int kind_ = chart::kGenusKind;
  QLineEdit* name_ = nullptr;
  QPushButton* select_ = nullptr;
  QRadioButton* genus_ = nullptr;
  QRadioButton* ancestors_ = nullptr;
  QPushButton* ok_ = nullptr;
  PickFunction pick_;
};

// The items: the person's name and the kind; its menu and a double click
// beside the rows add, edit and remove as the panel's buttons do.
class CSelQueryGridWnd : public QTableWidget {
  Q_OBJECT
 public:
  explicit CSelQueryGridWnd(QWidget* parent = nullptr);
  // The focused row, -1 none.
  int FocusedRow() const;

 signals:
  void addRequested();
  void editRequested();
  void removeRequested();
  void focusChanged();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class CSelQueryWnd : public QDialog {
  Q_OBJECT
 public:
  CSelQueryWnd(family::Database& db, SelQueryOwner* chart, const std::u16string& title);
  ~CSelQueryWnd() override;

  void Relabel();
  // Fills the title list from the saved queries, the title and the grid.
  void ShowQuery(const std::u16string& title, std::span<const chart::QueryItem> items);
  void UpdateButtons();

  // The buttons.
  void OnSave();
  void OnAdd();
  void OnEdit();
  void OnRemove();
  // The title field lost the focus or Enter was pressed: a saved title is
  // loaded, a new one starts an empty query.
  void OnTitleLeft();

  QComboBox* TitleBox() const { return title_; }
  CSelQueryGridWnd* Grid() const { return grid_; }
  QToolButton* SaveButton() const { return save_; }
  QToolButton* AddButton() const { return add_; }
  QToolButton* EditButton() const { return edit_; }
  QToolButton* RemoveButton() const { return remove_; }

  // Enter in the title field; the panel itself never closes.
  void accept() override { OnTitleLeft(); }
  void reject() override {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::u16string TitleText() const;
  family::Database& db_;
  SelQueryOwner* chart_;
  std::u16string remembered_;
  QLabel* title_label_ = nullptr;
  QComboBox* title_ = nullptr;
  QToolButton* save_ = nullptr;
  CSelQueryGridWnd* grid_ = nullptr;
  QToolButton* add_ = nullptr;
  QToolButton* edit_ = nullptr;
  QToolButton* remove_ = nullptr;
};
