// The full genealogical chart, the main window's second page: everyone in
// the database on one chart. It keeps the person index (builds and lays it
// out after a database opened and after the chart options changed, follows
// committed changes), keeps its scroll position in the Family document,
// offers its selection to the main window's commands, prints the chart and
// makes its picture tiles.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "charts/chart_spatial_index.h"
#include "charts/full_chart_drawing.h"
#include "charts/full_chart_page_rules.h"
#include "charts/photo_cache.h"
#include "charts/ui/chart_output.h"
#include "charts/ui/chart_view.h"
#include "shell/ui/child_view.h"
#include "shell/ui/commands.h"

class CGenRootsDlg;
struct FrameParts;
class QPrinter;

class CFullChartDlg : public chartui::ChartView, public CChildPage, public CommandPage {
  Q_OBJECT
 public:
  static constexpr int kPageIndex = 1;
  // The chart of the database given.
  explicit CFullChartDlg(family::Database& db, QWidget* parent = nullptr);
  ~CFullChartDlg() override;

  // The page, its print and roots commands, for the main window's parts.
  static void Register(FrameParts& parts);

  // --- The page's part in the life of the database ---
  // After a database opened: the index built for it is laid out, and the
  // saved scroll position read.
  void Refill() override;
  // The layout and its spatial index, made on the opening's worker.
  OpenedWork PrepareOpened() override;
  // Before the database closes.
  void StoreState() override;
  void Clear() override { ClearChart(); }
  void Relocalise() override {}
  bool RebuildPersonIndex() override;
  bool RefreshDisplay() override;
  std::function<void()> PrepareSettingsChange() override;
  bool PersonsChanged(const PersonChangeList& list) override;

  // --- Commands ---
  bool OnPageCommand(int id) override;
  int CurrentPersonId() const override { return GetSelectedPersonId(); }
  int CurrentNode() const override { return GetSelectedNode(); }
  bool CurrentIsAlias() const override { return (GetSelectedNodeFlags() & ChartNode::kAlias) != 0; }
  bool ShowPerson(int person_id) override;
  bool FindsNodes(uint32_t* flag) const override;

  void ForgetScrollPosition() { scroll_ = chart::kNoScrollPosition; }
  void SaveScrollPosition();
  void ClearChart();
  // Builds the person index (unless build is false: it was just built),
  // lays it out and restores the view: the person nearest the centre stays
  // there, the selection on the same person (a repeat beside the same
  // partner).
  void RebuildChart(bool build = true);
  // The boxes' texts read again after a change of the settings.
  void ReadTextsAgain();
  void OnPersonsChanged(const PersonChangeList& list);

  int GetSelectedNode() const;
  int GetSelectedPersonId() const;
  uint32_t GetSelectedNodeFlags() const;
  // Centres and selects the person's box; 0 when there is no chart.
  int SelectPerson(int person_id);
  void SelectNode(int node) override;

  const chart::PageExtents& Extents() const { return extents_; }
  chartui::ChartSheetSource SheetSource() const;
  void PrintChart();
  // Prints on a printer set up already (tests print to PDF). Pages printed,
  // 0 for an empty chart, -1 on failure.
  int PrintTo(QPrinter& printer);
  // The tiles for the web site; false when a folder or tile could not be
  // written. An empty chart writes nothing and gives 0 tiles.
  bool SaveChartTiles(const std::string& folder, int* tile_width, int* tile_height, int* rows, int* columns);

  void OpenRootsWindow();
  CGenRootsDlg* RootsWindow() const;

 signals:
  // The person index was laid out again or emptied: node indexes held
  // elsewhere are no longer valid.
  void chartRebuilt();

 protected:
  bool HasChart() const override;
  const ChartMetrics& Metrics() const override;
  uint32_t Options() const override;
  chart::ChartExtents ViewExtents() const override { return extents_.view; }
  chart::Point NodePosition(int node) const override;
  int NodeCount() const override;
  void DrawChart(chart::ChartCanvas& canvas, const chart::Rect& target, chart::ChartSelection* hits,
                 const chart::Rect* dirty) override;
  chart::Rgb Background() const override;
  void RenderOverview(chart::ChartCanvas& canvas, chart::Size2 size) override;
  int NextOccurrence(int node) const override;
  void OpenNode(int node) override;
  void Resized() override;
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // The main window's commands follow the selection.
  void TellFrame();

  // A layout made while the database was prepared, for the next Refill.
  struct PreparedLayout {
    ChartMetrics metrics;
    chart::ChartSpatialIndex index;
    bool done = false;
    // The view as it was before the graph was laid out again, if it was.
    chart::ViewMemory memory;
  };
  std::shared_ptr<PreparedLayout> prepared_;
  chart::ChartSpatialIndex index_;
  chart::DrawScratch scratch_;
  chart::PageExtents extents_;
  family::Database& db_;
  chart::ChartPhotoCache photos_;
  bool laid_out_ = false;
  ChartMetrics laid_out_metrics_;  // of the layout shown
  // A refresh of the boxes after a change of the settings is on its way.
  bool refresh_queued_ = false;
  // The state of the document and the settings the boxes' texts were last
  // read for: the notice's queued refresh and the settings dialog's own
  // read them once between them, whichever comes first.
  struct TextsRead {
    uint64_t edits = 0;
    uint32_t chart = 0, place = 0, date = 0;
    bool operator==(const TextsRead&) const = default;
  };
  std::optional<TextsRead> texts_read_;
  int reported_node_ = -1;
  // Where a rebuild put the view (its first place, or centred on a node),
  // while the user has not moved it: a page built while hidden has not had
  // its size yet, so the place is made again once it has.
  struct Placement {
    chart::ScrollPosition pos;
    int centre = -1;  // -1: the first place after opening
  };
  std::optional<Placement> placed_;
  void Place(int centre);
  QPointer<CGenRootsDlg> roots_;
};
