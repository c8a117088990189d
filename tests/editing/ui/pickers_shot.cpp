// Shows a person picker over a database, for looking at:
//   pickers_shot DATABASE LANGUAGE-ID KIND [PERSON-ROW]
// KIND 1: the one-person picker with a person focused and a word typed;
// KIND 2: the two-person chooser with both panels filled.
#include <QApplication>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <cstdlib>

#include "editing/ui/select2_person_dlg.h"
#include "editing/ui/value_dialogs.h"
#include "model/family.h"
#include "shell/persons_table.h"
#include "shell/text_table.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/select_person_dlg.h"
#include "shell/uitext.h"
#include "store/strutil.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  if (argc < 4) return 2;
  const int language = std::atoi(argv[2]);
  uitext::shutdown();
  uitext::set_user_language_source([language] { return language; });
  uitext::init(g_text_table, g_text_table_count);
  if (family::open_database(strutil::utf8_to_wide(argv[1]).c_str())) return 1;
  ValueDialogs dialogs;
  InstallCellDialogs(&dialogs);

  // Persons by row of the document's order.
  persons::PersonsTable table;
  table.fill(g_family_doc);
  const int row = argc > 4 ? std::atoi(argv[4]) : table.row_count() / 2;
  const int first = table.person_id(row);
  const int second = table.person_id(row + 1);
  table.clear();

  if (std::atoi(argv[3]) == 2) {
    auto* dialog = new CSelect2PersonDlg(nullptr, qtext::plain(20239), first);
    dialog->SetPicker([second](QWidget*) { return second; });
    dialog->OnSelectSecond();
    if (qEnvironmentVariableIsSet("PICKERS_DUMP")) qDebug("%s", qPrintable(dialog->FirstPanel()->Html()));
    dialog->show();
  } else {
    auto* dialog = new CSelectPersonDlg(nullptr, first, 0, 21380, true);
    dialog->show();
  }
  return app.exec();
}
