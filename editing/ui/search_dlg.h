// Find (steps from match to match through the persons list) and Advanced
// find (lists every person that meets a combination of criteria), the main
// frame's two search tool windows; and the result grid whose double click
// shows the person on the main window's active page.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <QStringList>
#include <QTableView>
#include <functional>
#include <vector>

#include "editing/person_search.h"

class CMainFrame;
struct FrameParts;
namespace persons {
class PersonsTable;
}
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// A grid of persons, one row per person with the person id kept beside
// it; its cells are made on demand, so a search that lists every person of
// a big database fills it at once. A double click with the left button
// (without Shift or Ctrl) on a row shows the person; a right press moves the
// focus to the cell.
class CExtGridWnd_AS_AnalyzeClick : public QTableView {
  Q_OBJECT
 public:
  struct Row {
    int person = 0;
    QIcon sex;
    QStringList texts;
  };
  using ShowPerson = std::function<void(int person_id)>;
  CExtGridWnd_AS_AnalyzeClick(ShowPerson show, int columns, QWidget* parent = nullptr);
  ~CExtGridWnd_AS_AnalyzeClick() override;

  void SetHeaders(const QStringList& headers, const std::vector<int>& widths);
  void SetRows(std::vector<Row> rows);
  void AppendRow(Row row);
  void RemoveRow(int row);
  void Clear() { SetRows({}); }
  int rowCount() const;
  int currentRow() const;
  void SetCurrentRow(int row);
  int PersonAt(int row) const;
  QString Text(int row, int column) const;

 signals:
  void currentRowChanged();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  class Model;
  Model* model_;
  ShowPerson show_;
};

class CSearchDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CSearchDlg(CMainFrame* frame, QWidget* parent = nullptr);

  void Relocalise();
  void ResetPosition() { stepper_.reset(); }
  // Find next on the active page: through the persons list's rows, or the
  // boxes of a chart. What it found (a row or a node, -1 for none) and the
  // message it showed.
  search::FindResult FindNext();

  QLineEdit* What() const { return what_; }
  QRadioButton* Up() const { return up_; }

 protected:
  void done(int result) override;

 private:
  search::FindResult FindInList();
  SearchExpression Expression() const;
  // Around a search: the status bar emptied, Find disabled, the wait cursor;
  // then what was passed and found told.
  void BeginSearch();
  void EndSearch(const search::FindResult& result);
  CMainFrame* frame_;
  // The persons list's names by row, read at the first search and kept
  // until the list changes: each Find next then only matches.
  const std::vector<std::u16string>& Names(persons::PersonsTable& table);
  std::vector<std::u16string> names_;
  bool names_stale_ = true;
  search::FindStepper stepper_;
  QLabel* what_label_ = nullptr;
  QLineEdit* what_ = nullptr;
  QCheckBox* match_case_ = nullptr;
  QGroupBox* direction_ = nullptr;
  QRadioButton* up_ = nullptr;
  QRadioButton* down_ = nullptr;
  QPushButton* find_ = nullptr;
  QPushButton* close_ = nullptr;
};

class CAdvSearchDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CAdvSearchDlg(CMainFrame* frame, QWidget* parent = nullptr);

  void Relocalise();
  // Find: the grid gets the matching persons.
  void FindPersons();
  void Clear();

  search::Criteria Criteria() const;
  CExtGridWnd_AS_AnalyzeClick* Grid() const { return grid_; }
  QLineEdit* PeriodFrom() const { return period_from_; }
  QLineEdit* PeriodTo() const { return period_to_; }
  QLineEdit* AgeFrom() const { return age_from_; }
  QLineEdit* AgeTo() const { return age_to_; }
  QLineEdit* NameEdit() const { return name_; }
  QLineEdit* AnyField() const { return any_; }
  QRadioButton* Female() const { return female_; }

 protected:
  void done(int result) override;

 private:
  CMainFrame* frame_;
  QGroupBox* period_box_ = nullptr;
  QGroupBox* age_box_ = nullptr;
  QGroupBox* sex_box_ = nullptr;
  QLabel* age_label_ = nullptr;
  QLineEdit* period_from_ = nullptr;
  QLineEdit* period_to_ = nullptr;
  QLineEdit* age_from_ = nullptr;
  QLineEdit* age_to_ = nullptr;
  QRadioButton* male_ = nullptr;
  QRadioButton* female_ = nullptr;
  QRadioButton* any_sex_ = nullptr;
  QLabel* name_label_ = nullptr;
  QLabel* spouse_label_ = nullptr;
  QLabel* child_label_ = nullptr;
  QLabel* any_label_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLineEdit* spouse_ = nullptr;
  QLineEdit* child_ = nullptr;
  QLineEdit* any_ = nullptr;
  CExtGridWnd_AS_AnalyzeClick* grid_ = nullptr;
  QPushButton* clear_ = nullptr;
  QPushButton* find_ = nullptr;
  QPushButton* close_ = nullptr;
  // The life years of the last search, for the next one.
  search::LifeYears life_years_;
};

// Shows a person on the main window's active page: his row in the persons
// list, or his box on a chart.
void ShowPersonOnActivePage(CMainFrame* frame, int person_id);

// The Find and Advanced find windows in the main frame's parts.
void RegisterSearchWindows(FrameParts& parts);
