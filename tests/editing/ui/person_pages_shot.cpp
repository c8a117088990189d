// Shows the Names and Families pages of a person with two names, both
// parents, two spouses and four children, for looking at:
//   person_pages_shot LANGUAGE-ID [PAGE [WIDTH]]
// PAGE 0 the Names page (default), 1 the Families page, 2 both side by side;
// WIDTH of the window (a narrow one shows how the texts fit).
#include <QApplication>
#include <QHBoxLayout>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTimer>
#include <cstdlib>

#include "editing/ui/person_pages_ui.h"
#include "editing/ui/value_dialogs.h"
#include "model/accessories.h"
#include "model/family.h"
#include "shell/ui/qt_text.h"
#include "tests/model/family_builder.h"
#include "texts/text_ids.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace {

class ShotOwner : public PersonPageOwner, public editing::PersonWindowHost {
 public:
  explicit ShotOwner(int id) : session(family::current(), id, *this), ledger(family::current()) {}
  editing::PersonEditSession& Session() override { return session; }
  editing::FileLedger& Ledger() override { return ledger; }
  void ApplyChanges() override {
    QTimer::singleShot(0, [this] { session.apply_changes(); });
  }
  void OpenPerson(int) override {}
  editing::PersonEditSession session;
  editing::FileLedger ledger;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  const int language = argc > 1 ? std::atoi(argv[1]) : 1033;
  const int page = argc > 2 ? std::atoi(argv[2]) : 0;
  uitext::set_user_language_source([language] { return language; });
  uitext::init(g_text_table, g_text_table_count);
  ValueDialogs dialogs;
  InstallCellDialogs(&dialogs);

  FamilyBuilder b;
  const int peter = b.person("Péter Kovács", "male");
  b.add_name(peter, "Peti Kovács");
  b.birth(peter, u"1870-04-05", {.city = u"Pécs", .country = u"Hungary"});
  b.death(peter, u"1931-11-20", {.city = u"Szeged"});
  const int father = b.person("János Kovács", "male");
  const int mother = b.person("Mária Tóth", "female");
  b.birth(father, u"1841");
  b.birth(mother, u"1846-08-02");
  b.parent(peter, father);
  b.parent(peter, mother, "adopted");
  const int anna = b.person("Anna Szabó", "female");
  const int eva = b.person("Éva Kiss", "female");
  const int first = b.couple(peter, anna);
  b.couple_event(first, "MARR", u"1895-06-01", {.city = u"Pécs"});
  b.couple_event(first, "DIV", u"1902");
  const int second = b.couple(eva, peter);
  b.couple_event(second, "MARR", u"1905-09-14", {.city = u"Budapest"});
  const char* kids[] = {"Béla Kovács", "Cecília Kovács", "Dóra Kovács", "Ede Kovács"};
  const char16_t* born[] = {u"1896-03-02", u"1898", u"1906-12-24", u"1909"};
  for (int i = 0; i < 4; ++i) {
    const int kid = b.person(kids[i], i == 0 || i == 3 ? "male" : "female");
    b.birth(kid, born[i]);
    b.parent(kid, peter, i == 2 ? "step" : "");
  }

  // The derived data a commit would give (the relatives' birth dates).
  if (person::recompute_all_accessories(family::current().doc)) return 1;
  ShotOwner owner(peter);
  QWidget window;
  window.setWindowTitle(qtext::qs(owner.session.caption()));
  const std::vector<CPDTabDlg*> pages = CreatePersonPages(owner, nullptr);
  for (CPDTabDlg* p : pages) owner.session.add_page(p);
  auto* layout = new QHBoxLayout(&window);
  if (page == 2) {
    for (CPDTabDlg* p : pages) layout->addWidget(p);
    window.resize(1500, 620);
  } else {
    auto* tabs = new QTabWidget(&window);
    for (CPDTabDlg* p : pages) tabs->addTab(p, qtext::plain(p->CaptionId()));
    tabs->setCurrentIndex(page);
    layout->addWidget(tabs);
    window.resize(argc > 3 ? std::atoi(argv[3]) : 760, 600);
  }
  window.move(20, 20);
  window.show();
  return app.exec();
}
