// The HTML pane as the person windows use it: up to 16 open at once, each
// with an info page. Prints the time and the resident memory per pane, and
// with "--webengine" the same for Qt WebEngine views (with their helper
// processes), which the pane could have been built on.
//   html_panes [--webengine] [PANES]
#include <QApplication>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/event_wait.h"
#include "bench/measure.h"
#include "shell/ui/html_ctrl.h"
#ifdef QV_BENCH_WEBENGINE
#include <QWebEngineView>
#endif

namespace {

// An info page of a person with many relatives.
QString info_page() {
  QString html = QStringLiteral(
      "<HTML><HEAD><META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
      "</HEAD><BODY><B>Kovács Anna</B> (1901 - 1977)<DL><DT>Children</DT>");
  for (int i = 0; i < 40; ++i)
    html += QStringLiteral("<DD><A href=\"app:%1\">Nagy Péter %1</A> (1930 - 1990)</DD>").arg(i);
  return html + QStringLiteral("</DL></BODY></HTML>");
}

void wait_ms(int ms) {
  bench::turn_until([] { return false; }, ms, ms);
}

void report(const char* what, int panes, const bench::Step& step, long tree_growth_kb) {
  std::printf("%-16s %2d panes: %7.1f ms per pane, %7ld kB kept per pane (all processes: %ld kB per pane)\n", what,
              panes, step.seconds * 1000 / panes, step.kept_kb / panes, tree_growth_kb / panes);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  bool webengine = false;
  int panes = 16;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--webengine") {
      webengine = true;
    } else {
      panes = std::max(1, std::atoi(argv[i]));
    }
  }
  const QString page = info_page();
  const std::string self = std::to_string(QCoreApplication::applicationPid());

  std::vector<std::unique_ptr<QWidget>> windows;
  long before = bench::process_tree_kb(self);
  const bench::Step light = bench::measure([&] {
    for (int i = 0; i < panes; ++i) {
      auto window = std::make_unique<QWidget>();
      window->resize(320, 400);
      auto* pane = new CHTMLCtrl(window.get());
      pane->setGeometry(12, 15, 294, 370);
      window->show();
      pane->Navigate();
      (void)pane->SetHtml(page);
      bench::turn_until([pane] { return pane->IsDocumentReady(); });
      windows.push_back(std::move(window));
    }
  });
  report("CHTMLCtrl", panes, light, bench::process_tree_kb(self) - before);
  windows.clear();

#ifdef QV_BENCH_WEBENGINE
  if (webengine) {
    before = bench::process_tree_kb(self);
    const bench::Step heavy = bench::measure([&] {
      for (int i = 0; i < panes; ++i) {
        auto view = std::make_unique<QWebEngineView>();
        view->resize(294, 370);
        bool loaded = false;
        QObject::connect(view.get(), &QWebEngineView::loadFinished, [&loaded] { loaded = true; });
        view->setHtml(page);
        view->show();
        bench::turn_until([&loaded] { return loaded; });
        windows.push_back(std::move(view));
      }
    });
    wait_ms(2000);  // the renderer processes settle
    report("QWebEngineView", panes, heavy, bench::process_tree_kb(self) - before);
    windows.clear();
  }
#else
  if (webengine) std::printf("built without Qt WebEngine\n");
#endif
  return 0;
}
