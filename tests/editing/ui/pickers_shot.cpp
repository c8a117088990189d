// Shows a person picker over a database, for looking at:
//   pickers_shot DATABASE LANGUAGE-ID KIND [PERSON-ROW]
// KIND 1: the one-person picker with a person focused and a word typed;
// KIND 2: the two-person chooser with both panels filled; KIND 3: the picker
// with a new row being made; KIND 4: the chooser with a long sample page in
// the first panel (its scroll buttons).
#include <QApplication>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>

#include "editing/ui/select2_person_dlg.h"
#include "editing/ui/value_dialogs.h"
#include "model/family.h"
#include "shell/persons_table.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/select_person_dlg.h"
#include "store/strutil.h"
#include "tests/support/app_database.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  if (argc < 4) return 2;
  const int language = std::atoi(argv[2]);
  uitext::shutdown();
  uitext::set_user_language_source([language] { return language; });
  uitext::init(g_text_table, g_text_table_count);
  if (family::open_database(testdb::app(), strutil::utf8_to_wide(argv[1]).c_str()).failed()) return 1;
  ValueDialogs dialogs(testdb::app());
  InstallCellDialogs(&dialogs);

  // Persons by row of the document's order.
  persons::PersonsTable table;
  table.fill(testdb::app().doc);
  const int row = argc > 4 ? std::atoi(argv[4]) : table.row_count() / 2;
  const int first = table.person_id(row);
  const int second = table.person_id(row + 1);
  table.clear();

  const int kind = std::atoi(argv[3]);
  if (kind == 2 || kind == 4) {
    auto* dialog = new CSelect2PersonDlg(testdb::app(), nullptr, qtext::plain(20239), first);
    dialog->SetPicker([second](QWidget*) { return second; });
    dialog->OnSelectSecond();
    if (kind == 4) {
      QString page = QStringLiteral("<p><b>Sample</b></p>");
      for (int i = 1; i <= 30; ++i) page += QStringLiteral("<p>Line %1 of a long summary</p>").arg(i);
      dialog->FirstPanel()->SetPage(page);
    }
    dialog->show();
  } else {
    auto* dialog = new CSelectPersonDlg(testdb::app(), nullptr, first, 0, 21380, true);
    dialog->show();
    if (kind == 3) {
      QTimer::singleShot(500, dialog, [dialog] {
        dialog->OnNewPerson();
        editing::NameParts name{u"Kovács Anna", u"", u"Anna", u"Kovács", u"", true};
        dialog->Grid()->Model().SetNewName(name);
      });
      // The sex chosen: the list closes and the row shows the choice.
      if (argc > 5) QTimer::singleShot(1500, dialog, [dialog] { dialog->Grid()->setCurrentIndex(dialog->Grid()->currentIndex().siblingAtColumn(dialog->Grid()->Column(persons::kName))); });
    }
  }
  return app.exec();
}
