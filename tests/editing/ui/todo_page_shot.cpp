// Shows the to-do page with three notes, one of them open, for looking at:
// todo_page_shot LANGUAGE-ID.
#include <QApplication>
#include <QStyleFactory>
#include <QTimer>
#include <cstdlib>

#include "editing/ui/todo_list_wnd.h"
#include "model/family.h"
#include "tests/support/app_database.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

// Shows the page over a document parsed from a string, so no database file is needed. Without an
// argument the language is 1033, and a failed parse ends the program with 1 before any window
// exists.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  const int language = argc > 1 ? std::atoi(argv[1]) : 1033;
  uitext::set_user_language_source([language] { return language; });
  uitext::init(g_text_table, g_text_table_count);
  XmlCursorHandle c = xml::kNoCursor;
  if (testdb::app().doc.parse(&c,
                              "<Family version=\"2.5.0\"><todos>"
                              "<todo id=\"5\" lastmod=\"2026-11-03T09:15:00Z\" x=\"40\" y=\"30\">Ask the Pécs archive "
                              "about the 1890 census\nThey open on Tuesdays.</todo>"
                              "<todo id=\"6\" lastmod=\"2026-11-20T17:42:00Z\" x=\"260\" y=\"60\">Scan grandmother's "
                              "letters</todo>"
                              "<todo id=\"7\" lastmod=\"2026-12-01T08:05:00Z\">Birth date of Mária?\nCheck the parish "
                              "register of Szeged, 1901-1903.</todo>"
                              "</todos></Family>"))
    return 1;
  // Kept above the ids 5, 6 and 7 in the parsed document, so that a note added by hand in the open
  // window does not take one of theirs.
  testdb::app().next_inner_id = 100;
  CToDoListWnd page(testdb::app());
  page.resize(700, 420);
  page.move(20, 20);
  page.show();
  // The icons come from the document here, so this has to run before ItemOf(7) is asked for below.
  page.Refill();
  page.List()->setCurrentItem(page.ItemOf(7));
  page.OpenNote(7);
  return app.exec();
}
