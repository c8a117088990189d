// The person window over a generated database, offscreen, in the real main
// window: the time of opening a window (the working copies loaded, the
// pages filled, the window shown and painted) and of one edit's apply cycle
// (the page stored, the check, the commit with its save started, the open
// lists following, the working copies loaded again and the pages refilled),
// both in user-interface time: from the call until the event loop is idle
// again.
//
// The windows get the program's pages; while the program has none, a page
// that fills the Names and Families pages' rows stands in for them (the
// rows are what the real pages show).
//
//   person_window [folder [persons...]]   (default /tmp/quorvane-bench, 100000 1000000)
//   QV_BENCH_ROUNDS=N                     windows opened and edits applied per size (default 3)
//   QV_BENCH_MARKS=1                      prints when each open and apply ran (CLOCK_MONOTONIC seconds),
//                                         for `perf record -k CLOCK_MONOTONIC` and `perf report --time`
//
// Prints, per size, the median and the slowest open and apply, and the goals
// (open under 30 ms, an apply under 50 ms, a million persons at most three
// times a hundred thousand); then the Events page of a person with 200
// events filled (the median of the rounds; goal under 20 ms). Then the event window on the person's birth (or
// a new event): its open (the event copied, the window the person window
// keeps built the first time and filled, shown and painted) and the commit of one edit (Enter: the event stored, copied
// back into the person, the apply cycle run; the store alone, until the edit is in the working copy, beside it), goals
// under 50 ms each.
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/event_wait.h"
#include "bench/measure.h"
#include "bench/program_window.h"
#include "bench/pugixml_reference.h"
#include "bench/synthetic_family.h"
#include "editing/events_page_model.h"
#include "editing/person_page_models.h"
#include "editing/person_pages.h"
#include "editing/ui/event_data_dlg.h"
#include "editing/ui/person_data_dlg.h"
#include "editing/ui/person_event_pages_ui.h"
#include "editing/ui/person_pages_ui.h"
#include "model/family.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/small_controls.h"

namespace {

constexpr int kMaxRounds = 16;
struct Figures {
  int rounds = 0;
  double open[kMaxRounds] = {};
  double apply[kMaxRounds] = {};
  double event_open[kMaxRounds] = {};
  double event_commit[kMaxRounds] = {};
  double event_store[kMaxRounds] = {};
  double database_open = 0;
  double events_fill = 0;  // the Events page of 200 events filled
};

// Stands in for the program's pages while it has none: the Names and
// Families pages' rows, the main name shown.
class RowsPage : public CPDTabDlg {
 public:
  RowsPage(PersonPageOwner& owner, QWidget* parent)
      : CPDTabDlg(txt::kNames, owner, parent), names(owner.Session()), families(owner.Session()) {
    edit = new QLineEdit(this);
  }
  int store_page() override { return names.store_page() || families.store_page(); }
  void refill_page() override {
    names.refill_page();
    families.refill_page();
    edit->setText(names.names.empty() ? QString() : qtext::qs(names.names[0].name.full));
  }
  void Relocalise() override {}
  editing::NamesPageModel names;
  editing::FamiliesPageModel families;
  QLineEdit* edit = nullptr;
};

std::vector<CPDTabDlg*> pages(PersonPageOwner& owner, QWidget* parent) {
  std::vector<CPDTabDlg*> made = CreatePersonPages(owner, parent);
  if (made.empty()) made.push_back(new RowsPage(owner, parent));
  return made;
}

double seconds(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) * 1e-9; }

double monotonic() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The stretch a step ran in, for a profile of that step alone.
void mark(const char* step, double from) {
  if (std::getenv("QV_BENCH_MARKS")) std::fprintf(stderr, "%s %.6f,%.6f\n", step, from, monotonic());
}

// Persons with both parents, spread over the database: the windows users
// open most.
std::vector<int> sample_persons(int wanted) {
  std::vector<int> ids;
  const ChartGraph& graph = family::current().graph;
  const size_t n = graph.nodes.size();
  for (int k = 1; k <= wanted; ++k) {
    for (size_t i = n * static_cast<size_t>(k) / static_cast<size_t>(wanted + 1); i < n; ++i) {
      const ChartNode& node = graph.nodes[i];
      if (node.person_id > 0 && node.father >= 0 && node.mother >= 0) {
        ids.push_back(node.person_id);
        break;
      }
    }
  }
  return ids;
}

double events_page_fill(CMainFrame& frame, int person, int rounds);
// The event window over the person's birth (a new event when he has none):
// the open until the window is painted, and one edited note committed until
// the person window's cycle ran. False when the edit was not committed.
bool event_window(CPersonDataDlg& window, int id, int round, double* open, double* store, double* commit) {
  family::Database& db = family::current();
  const int birth = [&] {
    char text[32] = {};
    const std::string born = xml::format_path("Family/persons/person[id=%d]/born", id);
    return db.doc.get_text(0, born.c_str(), text, sizeof text) ? 0 : std::atoi(text);
  }();
  editing::EventsPageModel events(window.Session(), window.Ledger());
  const std::u16string note = u"event bench " + std::u16string(1, static_cast<char16_t>(u'0' + round % 10));
  const int cycles = window.Cycles();
  QElapsedTimer t;
  t.start();
  double from = monotonic();
  const int failed = events.edit_event(birth, [&](editing::EventWindowModel& model) {
    // The person window's own: made once, then kept by it.
    CEventDataDlg& dialog = *CEventDataDlg::Take(&window, nullptr, model);
    dialog.show();
    bench::settle();
    *open = seconds(t);
    mark("event open", from);
    dialog.NoteEdit()->setPlainText(QString::fromStdU16String(note));
    t.restart();
    from = monotonic();
    dialog.OnOK();
    const editing::EventWindowEnd end = dialog.End();
    dialog.Release();
    return end;
  });
  if (failed) return false;
  *store = seconds(t);
  bench::turn_until([&] { return window.Cycles() > cycles; }, 60000);
  bench::settle();
  *commit = seconds(t);
  mark("event commit", from);
  const int committed = birth > 0 ? birth : events.rows.empty() ? 0 : events.rows.back().id;
  char stored[32] = {};
  const std::string path = xml::format_path("Family/events/event[id=%d]/note", committed);
  if (db.doc.get_text(0, path.c_str(), stored, sizeof stored)) stored[0] = 0;
  return std::u16string(stored, stored + std::strlen(stored)) == note;
}

Figures run(const std::string& path, const std::string& home, int rounds) {
  Figures f;
  {
    bench::ProgramWindow program(home, "person_window", 1200, 800);
    CMainFrame& frame = program.frame();
    QElapsedTimer t;
    t.start();
    if (!frame.OpenDatabase(QString::fromStdString(path))) return f;
    bench::settle();
    f.database_open = seconds(t);
    frame.Registry().make_person = [&frame](int id, int slot) -> shellwin::RecordWindow* {
      return CPersonDataDlg::Open(frame, id, slot, pages);
    };
    const std::vector<int> persons = sample_persons(rounds);
    for (int id : persons) {
      // Open: from the call to the painted window.
      t.restart();
      double from = monotonic();
      auto* window = dynamic_cast<CPersonDataDlg*>(frame.OpenPersonWindow(id));
      bench::settle();
      const double open = seconds(t);
      mark("open", from);
      if (!window) break;
      // One edit: a note on the main name, applied.
      editing::NamesPageModel* names = nullptr;
      if (auto* real = dynamic_cast<CPDNamesDlg*>(window->Pages().front())) names = &real->Model();
      else if (auto* rows = dynamic_cast<RowsPage*>(window->Pages().front())) names = &rows->names;
      if (!names || names->names.empty()) break;
      names->names[0].note = u"bench " + std::u16string(1, static_cast<char16_t>(u'0' + f.rounds));
      const int cycles = window->Cycles();
      t.restart();
      from = monotonic();
      window->ApplyChanges();
      bench::turn_until([&] { return window->Cycles() > cycles; }, 60000);
      bench::settle();
      const double apply = seconds(t);
      mark("apply", from);
      {
        // The cycle must have committed the edit, or nothing was measured.
        char stored[32] = {};
        const std::string note = xml::format_path("Family/persons/person[id=%d]/names/name[0]/note", id);
        if (family::current().doc.get_attr(0, note.c_str(), stored, sizeof stored) &&
            family::current().doc.get_text(0, note.c_str(), stored, sizeof stored)) {
          stored[0] = 0;
        }
        if (std::string(stored).rfind("bench", 0) != 0) std::fprintf(stderr, "the edit was not committed\n");
      }
      if (!event_window(*window, id, f.rounds, &f.event_open[f.rounds], &f.event_store[f.rounds],
                        &f.event_commit[f.rounds])) {
        std::fprintf(stderr, "the event edit was not committed\n");
      }
      f.open[f.rounds] = open;
      f.apply[f.rounds] = apply;
      ++f.rounds;
      window->OnCloseWithoutCheck();
      bench::settle();
      family::wait_for_save();
    }
    if (!persons.empty()) f.events_fill = events_page_fill(frame, persons.front(), rounds);
    frame.CloseDatabase(0);
  }
  family::wait_for_save();
  return f;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The Events page of a person given 200 events of his own (types and dates
// mixed, so that the chronology has to order them): the page's refill, the
// rows built, ordered and shown, timed over the rounds. -1 when it failed.
double events_page_fill(CMainFrame& frame, int person, int rounds) {
  constexpr int kEvents = 200;
  family::Database& db = family::current();
  static const char* const kTypes[] = {"OCCU", "RESI", "CENS", "EVEN", "GRAD", "EMIG", "ILLN", "EDUC"};
  for (int i = 0; i < kEvents; ++i) {
    // The append leaves cursor 0 on the new event: a positional path would
    // count millions of events for each field.
    const std::string e = "Family/events/event";
    const std::string date = std::to_string(1850 + (i * 37) % 90) + "-" + std::to_string(1 + i % 12) + "-01";
    if (db.doc.append(0, "Family/events/event") || db.doc.set_attr_int(0, (e + "/id").c_str(), db.new_id()) ||
        db.doc.set_attr(0, (e + "/type").c_str(), kTypes[i % 8]) ||
        db.doc.set_attr_int(0, (e + "/pid").c_str(), person) ||
        db.doc.set_text(0, (e + "/date").c_str(), date.c_str()) ||
        db.doc.set_int(0, (e + "/plinks/plink").c_str(), person)) {
      return -1;
    }
  }
  auto* window = dynamic_cast<CPersonDataDlg*>(frame.OpenPersonWindow(person));
  bench::settle();
  CPDStoryDlg* events = nullptr;
  for (CPDTabDlg* page : window ? window->Pages() : std::vector<CPDTabDlg*>()) {
    if (auto* story = dynamic_cast<CPDStoryDlg*>(page)) events = story;
  }
  if (!events) return -1;
  std::vector<double> times;
  QElapsedTimer t;
  for (int r = 0; r < std::max(rounds, 3); ++r) {
    t.restart();
    events->refill_page();
    times.push_back(seconds(t));
  }
  const bool filled = events->Grid()->RowCount() >= kEvents;
  window->OnCloseWithoutCheck();
  bench::settle();
  return filled ? median(times) : -1;
}

// One size's line of the event window's figures.
std::string event_window_line(int persons, const Figures& f) {
  const std::vector<double> open(f.event_open, f.event_open + f.rounds);
  const std::vector<double> commit(f.event_commit, f.event_commit + f.rounds);
  const std::vector<double> store(f.event_store, f.event_store + f.rounds);
  char line[160];
  std::snprintf(line, sizeof line, "%-9d %9.1f %9.1f %9.1f %9.1f %9.1f\n", persons, median(open) * 1e3,
                *std::max_element(open.begin(), open.end()) * 1e3, median(store) * 1e3, median(commit) * 1e3,
                *std::max_element(commit.begin(), commit.end()) * 1e3);
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Args args = bench::parse_args(argc, argv, {100000, 1000000});
  const int rounds = std::min(args.rounds, kMaxRounds);
  std::printf("%-9s %9s %8s %9s %9s %9s %9s\n", "persons", "pugixml s", "db open s", "open ms", "max ms", "apply ms",
              "max ms");
  std::vector<double> opens, applies;
  std::vector<std::string> event_lines;
  for (int persons : args.sizes) {
    const std::string path = args.folder + "/persons_" + std::to_string(persons) + ".qvn";
    bench::ensure_synthetic_family(path, persons);
    const bench::PugixmlParse reference = bench::pugixml_parse(path);
    std::string home = args.folder + "/person_window_home_XXXXXX";
    if (!mkdtemp(home.data())) return 1;
    // A copy: the edits are committed and saved.
    const std::string copy = home + "/family.qvn";
    const std::string cp = "cp '" + path + "' '" + copy + "'";
    if (std::system(cp.c_str()) != 0) return 1;
    const Figures f = bench::in_child(std::function<Figures()>([&] { return run(copy, home, rounds); }));
    const std::string rm = "rm -rf '" + home + "'";
    if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", home.c_str());
    if (f.rounds == 0) {
      std::printf("%-9d failed\n", persons);
      return 1;
    }
    const std::vector<double> open(f.open, f.open + f.rounds), apply(f.apply, f.apply + f.rounds);
    opens.push_back(median(open));
    applies.push_back(median(apply));
    std::printf("%-9d %9.2f %8.2f %9.1f %9.1f %9.1f %9.1f\n", persons, reference.seconds, f.database_open,
                median(open) * 1e3, *std::max_element(open.begin(), open.end()) * 1e3, median(apply) * 1e3,
                *std::max_element(apply.begin(), apply.end()) * 1e3);
    std::printf("          Events page of a person with 200 events filled: %.2f ms (goal < 20 ms)\n",
                f.events_fill * 1e3);
    event_lines.push_back(event_window_line(persons, f));
    std::fflush(stdout);
  }
  std::printf("goals: open < 30 ms, apply < 50 ms at 1,000,000; the largest size at most 3x the smallest\n");
  std::printf(
      "\nevent window (store: from Enter until the edit is in the person's working copy; commit: until\n"
      "the person window's cycle committed it):\n%-9s %9s %9s %9s %9s %9s\n",
      "persons", "open ms", "max ms", "store ms", "commit ms", "max ms");
  for (const std::string& line : event_lines) std::printf("%s", line.c_str());
  std::printf("goals: open the event window < 50 ms, commit an event edit < 50 ms at 1,000,000\n");
  if (opens.size() > 1 && opens.front() > 0 && applies.front() > 0) {
    std::printf("largest / smallest: open %.2fx, apply %.2fx\n", opens.back() / opens.front(),
                applies.back() / applies.front());
  }
  return 0;
}
