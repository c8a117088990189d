// The real main window opening a generated database, offscreen, beside the
// core's open of the same file in the same run: from the Open command (the
// path chosen) to the first paint of the filled persons list. Each round
// runs the core's open and the program's opens in processes of their own,
// one after the other, so that a loaded machine weighs on both alike.
//
// The full chart page is there as in the program, so that its layout and
// spatial index run beside the list's rows as they do there.
//
// For each size it prints, as the median of the rounds: the core's open;
// the program's open from an empty window and again over the same database
// open (its close and final save included); when the full chart page had
// its chart, and its lead over the list's first paint (negative: after
// it); the program's processor time;
// the longest wait between two turns of the event loop and between two
// paints of the main window while it opened; the goal, 1.5 times the
// core's open plus 0.2 s; and four changes of the display settings as the
// settings dialog's OK makes them (large boxes, a place form with them, the
// boxes as they were, the place form as it was), each up to the next turn of
// the event loop, and the longest wait of the event loop during any of them.
//
//   program_open [folder [persons...]]   (default /tmp/quorvane-bench, 100000 1000000)
//   QV_BENCH_ROUNDS=N                    rounds (default 3)
//   QV_BENCH_SORTED=1                    the list sorted by name
//   QV_BENCH_GAPS=MS                     also prints every wait of the event loop from MS ms on
//
// The databases are written into the folder when they are not there yet;
// the program's settings go to a fresh folder below it.
#include <stdlib.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QStatusBar>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/event_wait.h"
#include "bench/measure.h"
#include "bench/program_window.h"
#include "bench/synthetic_family.h"
#include "charts/ui/full_chart_dlg.h"
#include "model/family.h"
#include "model/options.h"
#include "model/place_value.h"
#include "shell/persons_table.h"
#include "shell/ui/child_view.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/persons_grid.h"
#include "store/strutil.h"

namespace {

constexpr int kFigures = 22;
struct Figures {
  double v[kFigures] = {};
};

Figures in_child(const std::function<Figures()>& fn) { return bench::in_child(fn); }

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

Figures core_open(const std::string& path) {
  Figures f;
  const std::u16string wide = strutil::utf8_to_wide(path);
  QElapsedTimer t;
  t.start();
  if (family::open_database(family::current(), wide.c_str()).failed()) return f;
  f.v[0] = static_cast<double>(t.nsecsElapsed()) * 1e-9;
  return f;
}

// Watches the event loop and the paints of one window while an open runs.
class Watch : public QObject {
 public:
  Watch(QWidget* window, QAbstractItemView* list, int rows) : window_(window), list_(list), rows_(rows) {
    clock_.start();
    tick_.setTimerType(Qt::PreciseTimer);
    tick_.setInterval(5);
    connect(&tick_, &QTimer::timeout, this, [this] { Turn(); });
    // The list is filled once it was emptied (the close of the database
    // shown) and shows all its rows.
    connect(list->model(), &QAbstractItemModel::modelReset, this, [this] {
      if (list_->model()->rowCount() == 0) armed_ = true;
    });
    qApp->installEventFilter(this);
  }
  ~Watch() override { qApp->removeEventFilter(this); }

  void Start() {
    started_ = Now();
    last_turn_ = last_paint_ = started_;
    longest_turn_ = longest_paint_ = 0;
    filled_ = 0;
    charted_ = 0;
    steps_.clear();
    armed_ = list_->model()->rowCount() == 0;
    tick_.start();
  }
  double Now() const { return static_cast<double>(clock_.nsecsElapsed()) * 1e-9; }
  double started() const { return started_; }
  // When the list was first painted with all its rows; 0 while not yet.
  double filled() const { return filled_; }
  // When the full chart page last had its chart made; 0 while not yet.
  double charted() const { return charted_; }
  void Follow(CFullChartDlg* chart) {
    connect(chart, &CFullChartDlg::chartRebuilt, this, [this] { charted_ = Now(); });
  }
  double longest_turn() const { return longest_turn_; }
  // The steps the status bar named, with the seconds each took up to the
  // paint of the filled list (the last, unnamed: the list shown).
  std::string Steps() const {
    std::string out;
    for (size_t i = 0; i < steps_.size(); ++i) {
      const double end = i + 1 < steps_.size() ? steps_[i + 1].second : filled_;
      char line[200];
      std::snprintf(line, sizeof line, "%s\"%s\" %.3f s", out.empty() ? "" : ", ", steps_[i].first.toUtf8().constData(),
                    end - steps_[i].second);
      out += line;
    }
    return out;
  }
  void Follow(QStatusBar* bar) {
    connect(bar, &QStatusBar::messageChanged, this, [this](const QString& text) {
      if (filled_ == 0) steps_.emplace_back(text, Now());
    });
  }
  // What the status bar said when the longest wait ended.
  QString longest_step() const { return longest_step_; }
  std::function<QString()> step_;
  double report_ms_ = 0;
  double longest_paint() const { return longest_paint_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && filled_ == 0 && watched->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(watched);
      if (widget->window() == window_) {
        const double t = Now();
        longest_paint_ = std::max(longest_paint_, t - last_paint_);
        last_paint_ = t;
        if (armed_ && widget == list_->viewport() && list_->model()->rowCount() == rows_) Filled(t);
      }
    }
    return false;
  }

 private:
  void Turn() {
    const double t = Now();
    if (filled_ == 0 && report_ms_ > 0 && (t - last_turn_) * 1e3 >= report_ms_) {
      std::fprintf(stderr, "  wait of %.0f ms at %.3f s in \"%s\"\n", (t - last_turn_) * 1e3, t - started_,
                   step_ ? step_().toUtf8().constData() : "");
    }
    if (filled_ == 0 && t - last_turn_ > longest_turn_) {
      longest_turn_ = t - last_turn_;
      longest_step_ = step_ ? step_() : QString();
    }
    last_turn_ = t;
  }
  void Filled(double t) {
    filled_ = t;
    longest_turn_ = std::max(longest_turn_, t - last_turn_);
    tick_.stop();
  }

  QWidget* window_;
  QAbstractItemView* list_;
  int rows_;
  QElapsedTimer clock_;
  QTimer tick_;
  double started_ = 0, last_turn_ = 0, last_paint_ = 0, filled_ = 0, charted_ = 0;
  double longest_turn_ = 0, longest_paint_ = 0;
  bool armed_ = false;
  QString longest_step_;
  std::vector<std::pair<QString, double>> steps_;
};

// The program's open from an empty main window, then again over the open
// database: seconds, longest loop wait, longest paint wait, processor time.
Figures program_open(const std::string& path, const std::string& home, int persons) {
  Figures f;
  FrameParts parts;
  CFullChartDlg::Register(parts);
  {
    bench::ProgramWindow program(home, "program_open", 1400, 900, parts);
    CMainFrame& frame = program.frame();
    bench::turn_until([] { return false; }, 300, 50);

    CPersonsLargeGridWnd* list = frame.ChildView()->Persons();
    // A list sorted by name, as a user may have left it.
    if (std::getenv("QV_BENCH_SORTED")) list->sortByColumn(persons::column_index(persons::kName), Qt::AscendingOrder);
    Watch watch(&frame, list, persons);
    watch.step_ = [&frame] { return frame.statusBar()->currentMessage(); };
    watch.Follow(frame.statusBar());
    auto* chart = qobject_cast<CFullChartDlg*>(frame.ChildView()->widget(CFullChartDlg::kPageIndex));
    if (chart) watch.Follow(chart);
    if (const char* gaps = std::getenv("QV_BENCH_GAPS")) watch.report_ms_ = std::atof(gaps);
    const QString file = QString::fromStdString(path);
    for (int pass = 0; pass < 2; ++pass) {
      const double cpu = bench::cpu_now();
      bool opened = false;
      watch.Start();
      QTimer::singleShot(0, &frame, [&] { opened = frame.OpenDatabase(file); });
      // Asked every 5 ms: a wait that asked at every turn would keep the
      // event loop spinning on a processor the open's threads want.
      bench::turn_until([&watch] { return watch.filled() != 0; }, 600000, 5);
      if (!opened || watch.filled() == 0) {
        std::fprintf(stderr, "the program did not open %s\n", path.c_str());
        return {};
      }
      f.v[pass * 4 + 0] = watch.filled() - watch.started();
      f.v[pass * 4 + 1] = watch.longest_turn();
      f.v[pass * 4 + 2] = watch.longest_paint();
      f.v[pass * 4 + 3] = bench::cpu_now() - cpu;
      if (pass == 0 && chart) {
        // The chart is made once the index is prepared, before the list's
        // paint or, while it is not, afterwards.
        bench::turn_until([&watch] { return watch.charted() != 0; }, 600000, 5);
        f.v[12] = watch.charted() - watch.started();
        f.v[13] = watch.filled() - watch.charted();
      }
      std::fprintf(stderr, "%d persons, %s: %s; the longest wait of the event loop (%.0f ms) ended in \"%s\"\n",
                   persons, pass ? "reopen" : "open", watch.Steps().c_str(), watch.longest_turn() * 1e3,
                   watch.longest_step().toUtf8().constData());
    }
    // Changes of the display settings as OK in the settings dialog makes
    // them, up to the next turn of the event loop: large boxes, a new place
    // form with them, the boxes as they were, the place form as it was.
    const uint32_t chart_options = g_chart_options.value(), place_options = g_place_options.value;
    for (int change = 0; change < 4; ++change) {
      const bool box = change % 2 == 0;
      if (box) {
        g_chart_options.set(change == 0 ? ChartOptions::kLarge : chart_options, ChartOptions::kBoxSizeMask);
      } else {
        g_place_options = change == 1 ? place_options ^ place::kEventRegion : place_options;
      }
      const double start = watch.Now();
      bench::LoopGaps gaps;
      frame.ApplySettingsChange({.charts = true, .display = true, .box_size_only = box});
      bench::turn_until([] { return true; }, 1000);
      f.v[14 + change] = watch.Now() - start;
      f.v[18 + change] = gaps.Longest();
    }
    g_place_options = place_options;
    frame.CloseDatabase(0);
  }
  family::wait_for_save();
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Args args = bench::parse_args(argc, argv, {100000, 1000000});
  std::printf("%-9s %9s %9s %9s %7s %9s %9s %9s %9s %9s %9s %9s %9s %9s %9s %9s %11s\n", "persons", "core s",
              "program s", "ratio", "goal s", "chart s", "lead s", "loop ms", "paint ms", "cpu s", "reopen s",
              "loop ms", "large s", "place L s", "back s", "place s", "set loop ms");
  for (int persons : args.sizes) {
    const std::string path = args.folder + "/persons_" + std::to_string(persons) + ".qvn";
    bench::ensure_synthetic_family(path, persons);
    std::vector<double> core, open, loop, paint, cpu, reopen, reloop, chart, lead, large, place_large, back, place,
        settings_loop;
    for (int r = 0; r < args.rounds; ++r) {
      const Figures c = in_child([&] { return core_open(path); });
      std::string home = args.folder + "/program_open_home_XXXXXX";
      if (!mkdtemp(home.data())) return 1;
      const Figures p = in_child([&] { return program_open(path, home, persons); });
      const std::string rm = "rm -rf '" + home + "'";
      if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", home.c_str());
      if (c.v[0] == 0 || p.v[0] == 0) {
        std::printf("%-9d failed\n", persons);
        return 1;
      }
      core.push_back(c.v[0]);
      open.push_back(p.v[0]);
      loop.push_back(p.v[1] * 1e3);
      paint.push_back(p.v[2] * 1e3);
      cpu.push_back(p.v[3]);
      reopen.push_back(p.v[4]);
      reloop.push_back(p.v[5] * 1e3);
      chart.push_back(p.v[12]);
      lead.push_back(p.v[13]);
      large.push_back(p.v[14]);
      place_large.push_back(p.v[15]);
      back.push_back(p.v[16]);
      place.push_back(p.v[17]);
      settings_loop.push_back(*std::max_element(&p.v[18], &p.v[22]) * 1e3);
    }
    const double c = median(core), o = median(open);
    std::printf(
        "%-9d %9.3f %9.3f %9.2f %7.3f %9.3f %9.3f %9.0f %9.0f %9.2f %9.3f %9.0f %9.3f %9.3f %9.3f %9.3f %11.0f\n",
        persons, c, o, o / c, 1.5 * c + 0.2, median(chart), median(lead), median(loop), median(paint), median(cpu),
        median(reopen), median(reloop), median(large), median(place_large), median(back), median(place),
        median(settings_loop));
    std::fflush(stdout);
  }
  return 0;
}
