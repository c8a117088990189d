// The story editor on screen with a story holding a table, a picture and a
// link, for looking at (not a test):  html_edit_shot LANGUAGE-ID [table]
// With "table" the table properties dialog opens for the story's table.
#include <QApplication>
#include <QStyleFactory>
#include <QTimer>
#include <cstdlib>
#include <cstring>

#include "publishing/ui/html_edit_view.h"
#include "publishing/ui/story_dialogs.h"
#include "tests/publishing/ui/story_shot_story.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  const int language = argc > 1 ? std::atoi(argv[1]) : 1033;
  const bool table = argc > 2 && std::strcmp(argv[2], "table") == 0;
  uitext::set_user_language_source([language] { return language; });
  uitext::init(g_text_table, g_text_table_count);
  const storyshot::Words& w = storyshot::words(language);
  storyshot::ShotStore store;
  if (!store.make(w)) return 1;

  CHtmlEditor editor(store.db, nullptr);
  editor.setWindowTitle(QString::fromUtf8(w.title));
  editor.resize(800, 550);
  editor.show();
  QObject::connect(&editor, &CHtmlEditor::documentReady, &editor, [&editor, table] {
    if (!table) return;
    editor.Evaluate(
        QStringLiteral("(function () { var r = document.createRange();"
                       " r.selectNodeContents(document.querySelectorAll('td')[2]); r.collapse(true);"
                       " getSelection().removeAllRanges(); getSelection().addRange(r); })()"));
    const auto attributes = editor.TableAttributes();
    if (!attributes) return;
    QTimer::singleShot(0, &editor, [&editor, stored = *attributes] {
      CTableProperties dialog(&editor, stored);
      if (dialog.exec() == QDialog::Accepted) static_cast<void>(editor.SetTableAttributes(dialog.Change()));
    });
  });
  if (!editor.OpenStory(store.story)) return 1;
  return app.exec();
}
