// The person window over a main frame with a small generated family and one
// person whose second "father" is a woman, for looking at:
//   person_jump_shot check|own|page LANGUAGE-ID FOLDER
// check: the database check's error list and the jump from it; own: the
// window's own error list and its Jump to error; page: the window as it
// opens.
#include <QApplication>
#include <QPushButton>
#include <QStyleFactory>
#include <QTableWidget>
#include <QTimer>
#include <cstdlib>

#include "editing/database_check.h"
#include "editing/ui/check_database_dlg.h"
#include "editing/ui/person_data_dlg.h"
#include "editing/ui/person_pages_ui.h"
#include "shell/person_picker.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/qt_host.h"
#include "tests/editing/ui/frame_family.h"
#include "tests/support/app_database.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace {

int made(const char16_t* name, int sex) {
  picker::NewPerson p;
  p.name.full = name;
  p.sex_text_id = sex;
  int id = 0;
  return picker::commit_new_person(testdb::app(), p, &id, nullptr) == 0 ? id : 0;
}

// A child with an adoptive father and a natural "father" who is a woman.
int person_with_a_problem() {
  const int child = made(u"Kovács Tamás", txt::kSexMale);
  const int adopter = made(u"Kovács Ádám", txt::kSexMale);
  const int woman = made(u"Szabó Fanni", txt::kSexFemale);
  xml& doc = testdb::app().doc;
  const std::string fathers = xml::format_path("Family/persons/person[id=%d]/fathers", child);
  (void)doc.append(0, fathers.c_str());
  for (int father : {adopter, woman}) {
    (void)doc.append(0, (fathers + "/father").c_str());
    (void)doc.set_int(0, (fathers + xml::format_path("/father[%d]", father == adopter ? 0 : 1)).c_str(), father);
  }
  (void)doc.set_attr(0, (fathers + "/father[0]/type").c_str(), "adopted");
  return child;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  const QString which = argc > 1 ? QString::fromUtf8(argv[1]) : QStringLiteral("check");
  const int language = argc > 2 ? std::atoi(argv[2]) : 1033;
  const QString folder = argc > 3 ? QString::fromUtf8(argv[3]) : QStringLiteral("/tmp");
  uitext::set_user_language_source([language] { return language; });
  uitext::init(g_text_table, g_text_table_count);
  FrameParts parts;
  RegisterPersonWindow(parts);
  QtHost host;
  CMainFrame frame(testdb::app(), parts);
  frame.OnCreate();
  host.set_main_window(&frame);
  frame.resize(700, 500);
  frame.move(0, 0);
  frame.show();
  if (!frametest::open_family(frame, folder + QStringLiteral("/jump.qvn"))) return 1;
  const int child = person_with_a_problem();
  static xml errors;
  QTimer::singleShot(500, &frame, [&frame, child, which] {
    if (which == QLatin1String("check")) {
      (void)dbcheck::check_persons(testdb::app(), errors, [](int) { return false; });
      auto* list = new CErrorListDlg(
          &errors,
          [&frame](int person, int page, int control, int row) {
            checkcmd::JumpToProblem(frame, person, page, control, row);
          },
          &frame);
      list->move(0, 520);
      list->show();
      for (int row = 0; row < dbcheck::error_count(errors); ++row) {
        if (dbcheck::problem_at(errors, row).person == child) list->Grid()->setCurrentCell(row, 1);
      }
      QTimer::singleShot(500, list, [list] { list->JumpButton()->click(); });
      return;
    }
    auto* w = dynamic_cast<CPersonDataDlg*>(frame.OpenPersonWindow(child));
    if (!w || which != QLatin1String("own")) return;
    auto* names = static_cast<CPDNamesDlg*>(w->Pages().at(0));
    names->Model().names.at(0).note = u"Anyakönyv, 1850";
    w->ApplyChanges();
    QTimer::singleShot(500, w, [w] {
      w->ShowPage(txt::kFamilies);
      if (CErrorListDlg* list = w->ProblemsWindow()) list->JumpButton()->click();
    });
  });
  return app.exec();
}
