// The chart of selected genera, the main window's third page: the genera
// that a query chooses, with their full chart positions stacked closer
// together. The query is edited in a floating panel over the page and saved
// in the Family document; the persons shown are marked in the person index
// for the export and Find, which step through them here. Leaving the page
// remembers the view, coming back restores it.
#pragma once

#include <QPointer>
#include <functional>
#include <string>
#include <string_view>

#include "charts/genera_layout.h"
#include "charts/genera_query.h"
#include "charts/item_chart_drawing.h"
#include "charts/photo_cache.h"
#include "charts/ui/chart_output.h"
#include "charts/ui/chart_view.h"
#include "charts/ui/sel_query_wnd.h"
#include "shell/ui/child_view.h"
#include "shell/ui/commands.h"

class CFullChartDlg;
class QPrinter;

class CSelChartDlg : public chartui::ChartView, public CChildPage, public CommandPage, public SelQueryOwner {
  Q_OBJECT
 public:
  static constexpr int kPageIndex = 2;
  // The genera of the database given.
  explicit CSelChartDlg(family::Database& db, QWidget* parent = nullptr);
  ~CSelChartDlg() override;

  // Rebuilds whenever the full chart lays the person index out again (the
  // node indexes change), while the page is shown.
  void FollowFullChart(CFullChartDlg* full);

  // --- The page's part in the life of the database ---
  void Refill() override { InitFromFullChart(); }
  void StoreState() override { CloseQuery(); }
  void Clear() override { ClearChart(); }
  void Relocalise() override;

  // --- Commands ---
  bool OnPageCommand(int id) override;
  int CurrentPersonId() const override { return GetSelectedPersonId(); }
  int CurrentNode() const override { return GetSelectedNode(); }
  bool CurrentIsAlias() const override { return (GetSelectedNodeFlags() & ChartNode::kAlias) != 0; }
  bool ShowPerson(int person_id) override;
  bool FindsNodes(uint32_t* flag) const override;

  // After a database opened: nothing of an earlier query is offered for
  // saving.
  void InitFromFullChart();
  // Lays the query's genera out and restores the view (the person nearest
  // the centre and the selection, else the first item's person).
  void RebuildChart() override;
  // The page is left: the view is remembered, the boxes and the panel go.
  void ClearChart();
  // Before the database closes: a changed query is offered for saving.
  void CloseQuery();
  // Offers to save a changed query, then an empty one of that title.
  void NewQuery(std::u16string_view title) override;
  // The untitled query's persons take the title.
  void NameQuery(std::u16string_view title) override { query_.name(title); }
  // The query becomes that one item (the main window's Genus commands).
  void SetSingleItem(int person_id, int kind);

  int GetSelectedNode() const;
  uint32_t GetSelectedNodeFlags() const;
  int GetSelectedPersonId() const;
  // Centres the person's box and selects it; without one, box 0 is centred
  // and nothing selected. False when he has no box.
  bool SelectPerson(int person_id);
  void SelectNode(int node) override;
  int FirstMarkedNode() const;
  int LastMarkedNode() const;
  int NextMarkedNode(int from) const;
  int PrevMarkedNode(int from) const;
  // The box of the selected hit, -1 none.
  int SelectedBox() const;
  const chart::GeneraChart& Genera() const { return chart_; }

  // --- The query, as the panel changes it ---
  QWidget* ChartWidget() override { return this; }
  const chart::GeneraQuery& Query() const override { return query_; }
  void SaveQuery(std::u16string_view title) override;
  void LoadQuery(std::u16string_view title) override;
  void AddItem() override;
  void EditItem(int row) override;
  void RemoveItem(int row) override;
  // Keeps the panel inside the page: moved to the nearer corner.
  void PositionQueryWnd();
  CSelQueryWnd* QueryWnd() const { return panel_.data(); }
  // The question whether to save a changed query; the host's message box
  // unless tests set another.
  void SetSaveQuestion(std::function<bool()> ask) { ask_ = std::move(ask); }

  // --- Printing and tiles ---
  std::u16string PrintTitle() const;
  chartui::ChartSheetSource SheetSource() const;
  void PrintChart();
  // Prints on a printer set up already. Pages printed, 0 when nothing is
  // printed, -1 on failure.
  int PrintTo(QPrinter& printer);
  bool SaveChartTiles(const std::string& folder, int* tile_width, int* tile_height, int* rows, int* columns);

 protected:
  bool HasChart() const override;
  const ChartMetrics& Metrics() const override;
  uint32_t Options() const override;
  chart::ChartExtents ViewExtents() const override { return extents_.view; }
  chart::Point NodePosition(int box) const override;
  int NodeCount() const override { return chart_.boxes.count(); }
  void DrawChart(chart::ChartCanvas& canvas, const chart::Rect& target, chart::ChartSelection* hits,
                 const chart::Rect* dirty) override;
  chart::Rgb Background() const override;
  void RenderOverview(chart::ChartCanvas& canvas, chart::Size2 size) override;
  int NextOccurrence(int box) const override;
  void OpenNode(int box) override;
  void Resized() override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // What the drawing needs, as the page stands now.
  chart::ItemChartView ItemView() const;
  // Empties the chart without remembering the view (the index it named is
  // gone).
  void DropBoxes();
  void TellFrame();
  // The item dialog; false when it was not ended with OK.
  bool AskItem(int* person_id, int* kind);
  chart::GeneraView SelectView(int node) const;
  void ApplySelection(const chart::GeneraView& view);

  chart::GeneraQuery query_;
  chart::GeneraChart chart_;
  chart::GeneraExtents extents_;
  family::Database& db_;
  chart::ChartPhotoCache photos_;
  QPointer<CSelQueryWnd> panel_;
  QPointer<QWidget> watched_window_;
  std::function<bool()> ask_;
  int reported_node_ = -1;
  bool repaint_queued_ = false;
};
