// The person tree chart window: one person's ancestors (with or without
// their families) or descendants, or the relationship paths between two
// persons, in a modal window of its own. The chart is laid out from the
// person index when the window opens and again after the chart options
// changed (the persons' nodes found anew by id); it scrolls, selects, prints
// and makes picture tiles with the machinery of the other chart windows.
// One such window is open at a time.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <string>

#include "charts/item_chart_drawing.h"
#include "charts/person_tree_rules.h"
#include "charts/photo_cache.h"
#include "charts/ui/chart_output.h"
#include "charts/ui/chart_view.h"
#include "shell/ui/app_services.h"

class QPrinter;

// The chart itself, filling the window.
class CPersonTreeView : public chartui::ChartView {
  Q_OBJECT
 public:
  CPersonTreeView(family::Database& db, int kind, int person_a, int person_b, QWidget* parent = nullptr);

  const chart::PersonTreeChart& Chart() const { return chart_; }
  // Lays the chart out again with the present options and generation
  // limits, centres the box it starts from and selects it.
  void BuildChart(bool repaint);
  // The box of the selected hit (a selection no paint has shown yet counts
  // as none), -1 none.
  int SelectedBox() const;
  // The person of the selected box, 0 none.
  int GetSelectedPersonId() const;
  // Why the chart is empty, for the window to say; empty when it is not.
  QString EmptyMessage() const;
  chartui::ChartSheetSource SheetSource() const;

  // Shows a person's information (a double click on a box); the main
  // window's information window unless tests set another.
  using PersonOpener = std::function<void(int person_id)>;
  void SetPersonOpener(PersonOpener opener) { opener_ = std::move(opener); }

 signals:
  void contextMenuRequested(QPoint global);

 protected:
  bool HasChart() const override;
  const ChartMetrics& Metrics() const override;
  uint32_t Options() const override;
  chart::ChartExtents ViewExtents() const override { return view_; }
  chart::Point NodePosition(int box) const override;
  int NodeCount() const override { return chart_.boxes().count(); }
  void DrawChart(chart::ChartCanvas& canvas, const chart::Rect& target, chart::ChartSelection* hits,
                 const chart::Rect* dirty) override;
  chart::Rgb Background() const override { return background_; }
  int NextOccurrence(int box) const override { return chart_.marker_target(box); }
  void OpenNode(int box) override;
  void Resized() override;
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // What the drawing needs, as the window stands now.
  chart::ItemChartView ItemView() const;
  family::Database& db_;
  chart::PersonTreeChart chart_;
  chart::ChartExtents extents_;
  chart::ChartExtents view_;
  chart::Rgb background_;
  chart::ChartPhotoCache photos_;
  PersonOpener opener_;
};

class CChartPersonTreeDlg : public QDialog {
  Q_OBJECT
 public:
  // kind: the command that opens it (Ancestors, Ancestors and their
  // families, Descendants, Relationship); person_b only for a relationship.
  // services: the main window's (a double click opens the person's
  // information window, the menu runs its commands); null: none.
  CChartPersonTreeDlg(family::Database& db, AppServices* services, QWidget* parent, int kind, int person_a,
                      int person_b = 0);
  ~CChartPersonTreeDlg() override;

  // Runs the window modally unless one is open already (then that one comes
  // to the front); the main window's sheets refer to its selected person
  // meanwhile.
  static void Run(family::Database& db, AppServices* services, QWidget* parent, int kind, int person_a,
                  int person_b = 0);
  // The window open at the moment, null when none.
  static CChartPersonTreeDlg* Current();

  CPersonTreeView* View() const { return view_; }
  int GetSelectedPersonId() const { return view_->GetSelectedPersonId(); }
  void BuildChart(bool repaint) { view_->BuildChart(repaint); }
  // "A :: Ancestors" or "A, B :: Relationship".
  QString PrintTitle() const;
  void PrintChart();
  // Prints on a printer set up already. Pages printed, 0 for an empty chart,
  // -1 on failure.
  int PrintTo(QPrinter& printer);
  // The tiles for the web site; an empty chart writes nothing and gives 0
  // tiles. False when a folder or tile could not be written.
  bool SaveChartTiles(const std::string& folder, int* tile_width, int* tile_height, int* rows, int* columns);

 private:
  void ShowContextMenu(QPoint global);
  family::Database& db_;
  AppServices* services_;
  CPersonTreeView* view_;
};
