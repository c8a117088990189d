// The story window on screen with a story holding a heading, a table, a
// picture and a link, for looking at (not a test):
//   story_window_shot LANGUAGE-ID [tables | color]
// "tables" opens the Tables menu with the caret in a cell; "color" opens the
// font colour button's menu.
#include <QApplication>
#include <QMenuBar>
#include <QStyleFactory>
#include <QTimer>
#include <QToolButton>
#include <cstdlib>
#include <cstring>

#include "publishing/ui/html_edit_view.h"
#include "publishing/ui/story_dlg.h"
#include "tests/publishing/ui/story_shot_story.h"
#include "texts/text_ids.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  const int language = argc > 1 ? std::atoi(argv[1]) : 1033;
  const char* show = argc > 2 ? argv[2] : "";
  uitext::set_user_language_source([language] { return language; });
  uitext::init(g_text_table, g_text_table_count);
  const storyshot::Words& w = storyshot::words(language);
  storyshot::ShotStore store;
  if (!store.make(w)) return 1;

  CStoryDlg window(store.db, qtext::us(QString::fromUtf8(w.title)), store.story, nullptr);
  window.move(0, 0);
  window.show();
  QObject::connect(&window, &CStoryDlg::storyLoaded, &window, [&window, show] {
    CHtmlEditor& editor = *window.Editor();
    // The caret in the table's second row, in bold text.
    editor.Evaluate(
        QStringLiteral("(function () { var r = document.createRange();"
                       " r.selectNodeContents(document.querySelectorAll('td b')[0]); r.collapse(true);"
                       " getSelection().removeAllRanges(); getSelection().addRange(r); })()"));
    editor.FocusDocument();
    QTimer::singleShot(400, &window, [&window, show] {
      if (std::strcmp(show, "tables") == 0) {
        QMenuBar* bar = window.menuBar();
        QAction* tables = bar->actions().value(3);
        if (tables && tables->menu()) tables->menu()->popup(bar->mapToGlobal(bar->actionGeometry(tables).bottomLeft()));
      } else if (std::strcmp(show, "color") == 0) {
        if (QToolButton* b = window.ColorButton(txt::kFontColor)) b->showMenu();
      }
    });
  });
  if (!window.Load()) return 1;
  return app.exec();
}
