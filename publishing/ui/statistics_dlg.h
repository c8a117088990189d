// "Statistics, anniversaries": a tab dialog over the open database. The
// first page shows the database's path and record counts and one of four
// diagrams painted from the persons' life years; the second lists the
// birthdays and the birth, death and wedding anniversaries of a period.
// Both pages fill themselves once the dialog is on screen, the slow reading
// beside the event loop; the database does not change meanwhile (the dialog
// is modal).
#pragma once

#include <QPointer>
#include <QRect>
#include <functional>
#include <memory>
#include <string>

#include "publishing/anniversaries.h"
#include "publishing/statistics.h"
#include "shell/ui/tab_dialog.h"
#include "shell/ui/text_rows_model.h"

struct FrameParts;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;

class CStatisticsTab : public CTabPage {
  Q_OBJECT
 public:
  CStatisticsTab(family::Database& db, CTabDlg* parent);
  ~CStatisticsTab() override;

  // The path, the counts, the life years and the selected diagram.
  void OnStart();
  // OnStart in three steps, so that the dialog fills both pages at once:
  // what the page asks (on its thread), the reading (on any thread, while
  // nothing changes the database), and the showing (on its thread).
  struct Filling {
    family::Database* db = nullptr;  // the page's, read beside
    stats::Diagram diagram = stats::Diagram::LifeSpan;
    int width = 0;
    stats::Counts counts;
    std::shared_ptr<const LifespanEstimator> estimator;
    stats::Series series;
  };
  Filling StartFilling() const;
  static void Fill(Filling& filling);
  void ShowFilling(Filling& filling);
  // The list closed on a diagram: it is computed and painted.
  void OnDiagramChosen();
  void Relocalise();

  QLineEdit* PathField() const { return path_; }
  // 0 persons, 1 families, 2 files.
  QLineEdit* CountField(int i) const { return counts_[i]; }
  QComboBox* DiagramList() const { return list_; }
  // The diagram area, in page coordinates.
  QRect DiagramRect() const;
  const stats::Series& Series() const { return series_; }
  // Draws the diagram into the area (in the painter's coordinates).
  void PaintDiagram(QPainter& painter, const QRect& area) const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void Compute();

  family::Database& db_;
  QLineEdit* path_;
  QLabel* labels_[3] = {};
  QLineEdit* counts_[3] = {};
  QComboBox* list_;
  QWidget* area_;  // paints the diagram inside its margins for the labels
  std::shared_ptr<const LifespanEstimator> estimator_;
  stats::Series series_;
};

// The rows of the anniversaries list: one per anniversary, its person's id
// as the record id.
class AnniversaryTable : public rows::TextRows {
 public:
  AnniversaryTable();
  void fill(const std::vector<anniversary::Row>& found);
};

class CAnniversaryGridWnd : public CRecordListWnd {
  Q_OBJECT
 public:
  explicit CAnniversaryGridWnd(QWidget* parent = nullptr);
  AnniversaryTable& Table() { return table_; }
  // Shows the rows, in the list's sort order.
  void Show(const std::vector<anniversary::Row>& found);

 signals:
  // A row has the focus, or none.
  void focusChanging(bool has_row);
  // A double click on a data row.
  void personChosen(int person_id);

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  AnniversaryTable& table_;
};

class CAnniversariesTab : public CTabPage {
  Q_OBJECT
 public:
  // Shows a person's information (the main window's ShowPersonInfo).
  using PersonViewer = std::function<void(int person_id)>;

  CAnniversariesTab(family::Database& db, CTabDlg* parent, PersonViewer viewer);

  // The period from 14 days before today to 14 days after, and its rows.
  void OnStart();
  // OnStart in three steps (see CStatisticsTab::Filling): the period set,
  // its rows read, the rows shown.
  struct Filling {
    family::Database* db = nullptr;  // the page's, read beside
    anniversary::Day from, to;
    bool valid = false;
    std::vector<anniversary::Row> rows;
  };
  Filling StartFilling();
  static void Fill(Filling& filling);
  void ShowFilling(Filling& filling);
  // Fills the rows of the period between the two dates; nothing while a fill
  // runs or before the page started.
  void OnDateChanged();
  // Shows the person of the focused row.
  void OnViewPerson();
  void Relocalise();

  // The display name of a person's first name.
  static std::u16string FormatName(std::u16string_view full, std::u16string_view title, std::u16string_view given,
                                   std::u16string_view surname, std::u16string_view suffix, bool surname_first);

  QDateEdit* StartEdit() const { return start_; }
  QDateEdit* EndEdit() const { return end_; }
  CAnniversaryGridWnd* Grid() const { return grid_; }
  QPushButton* ViewButton() const { return view_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  family::Database& db_;
  PersonViewer viewer_;
  QLabel* start_label_;
  QDateEdit* start_;
  QLabel* end_label_;
  QDateEdit* end_;
  CAnniversaryGridWnd* grid_;
  QPushButton* view_;
  bool ready_ = false;
};

class CStatisticsDlg : public CTabDlg {
  Q_OBJECT
 public:
  // viewer: what View person and a double click on a row do (none: nothing).
  // The statistics and anniversaries of the database given.
  explicit CStatisticsDlg(family::Database& db, QWidget* parent = nullptr, CAnniversariesTab::PersonViewer viewer = {});
  ~CStatisticsDlg() override;

  CStatisticsTab* StatisticsPage() const { return statistics_; }
  CAnniversariesTab* AnniversariesPage() const { return anniversaries_; }
  // Both pages have filled themselves.
  bool Filled() const { return filled_; }
  void Relocalise() override;

 signals:
  void pagesFilled();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OnStart();

  CStatisticsTab* statistics_;
  CAnniversariesTab* anniversaries_;
  bool started_ = false;
  bool filled_ = false;
};

// "Statistics" in the main window's parts.
void RegisterStatisticsCommand(FrameParts& parts);
