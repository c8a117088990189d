// Shows the pages of the person window for a person with two names, both
// parents, two spouses, four children, schools, occupations, residences,
// attributes, illnesses, files and a note, for looking at:
//   person_pages_shot LANGUAGE-ID [PAGE [WIDTH]]
// PAGE the page in tab order: 0 Names (default), 1 Families, 2 Jobs,
// 3 Address, 4 Bio facts, 5 Events, 6 Files, 7 Note; -1 Names and Families
// side by side; WIDTH of the window (a narrow one shows how the texts fit).
#include <QApplication>
#include <QHBoxLayout>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTimer>
#include <cstdlib>

#include "editing/person_pages.h"
#include "editing/ui/person_pages_ui.h"
#include "editing/ui/value_dialogs.h"
#include "model/accessories.h"
#include "model/family.h"
#include "shell/ui/qt_text.h"
#include "tests/model/family_builder.h"
#include "tests/model/test_documents.h"
#include "tests/support/app_database.h"
#include "texts/text_ids.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace {

class ShotOwner : public PersonPageOwner, public editing::PersonWindowHost {
 public:
  explicit ShotOwner(int id) : session(testdb::app(), id, *this), ledger(testdb::app()) {}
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
  ValueDialogs dialogs(testdb::app());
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

  // His working life, homes, looks, illnesses, files and note.
  xml& doc = testdb::app().doc;
  const std::string him = b.person_path(peter);
  const auto set = [&doc](const std::string& path, const char* value) {
    return doc.set_text(0, path.c_str(), value) == 0;
  };
  const auto append = [&doc](const std::string& list) {
    if (doc.append(0, list.c_str())) return std::string();
    return editing::entry_path(list, editing::entry_count(doc, list) - 1);
  };
  const int school = b.event(peter, "EDUC", u"1876..1884", {.placename = u"Zrínyi Gimnázium", .city = u"Pécs"});
  set(b.event_path(school) + "/qualification", "Érettségi");
  const int job = b.event(peter, "OCCU", u"1885..1930", {.placename = u"Zsolnay Manufaktúra", .city = u"Pécs"});
  set(b.event_path(job) + "/occupation", "Keramikus");
  set(b.event_path(job) + "/note", "Festő, később művezető");
  b.event(peter, "RESI", u"1870..1895", {.street = u"Király utca 12", .city = u"Pécs"});
  b.event(peter, "RESI", u"1895..1931", {.street = u"Kossuth tér 3", .city = u"Szeged"});
  const int ill = b.event(peter, "ILLN", u"1928");
  set(b.event_path(ill) + "/illness", "Tüdőgyulladás");
  set(b.event_path(ill) + "/agnc", "Szegedi Klinika");
  for (const auto& [type, value] : {std::pair{"NATI", "magyar"}, std::pair{"RELI", "római katolikus"}}) {
    const std::string a = append(him + "/attrs/attr");
    set(a, value);
    static_cast<void>(doc.set_attr(0, (a + "/type").c_str(), type));
  }
  const std::string own = append(him + "/attrs/attr");
  set(own, "Zsolnay-díj, 1910");
  static_cast<void>(doc.set_attr(0, (own + "/title").c_str(), "Kitüntetés"));
  for (const auto& [type, value] : {std::pair{"HEIG", "178 cm"}, std::pair{"EYEC", "kék"}}) {
    const std::string a = append(him + "/physds/physd");
    set(a, value);
    static_cast<void>(doc.set_attr(0, (a + "/type").c_str(), type));
  }
  const std::string f1 = append(him + "/files/file");
  set(f1 + "/rname", "l\\le\\let\\letter_1899.pdf");
  set(f1 + "/title", "Levél Annának");
  const std::string f2 = append(him + "/files/file");
  set(f2 + "/rname", "p\\pe\\pet\\Peter Kovacs (1870) - Childhood.story.html");
  set(f2 + "/title", "Gyermekkor");
  const std::string doc1 = append(b.event_path(job) + "/docs/doc");
  set(doc1 + "/rname", "z\\zs\\zso\\workshop.jpg");
  set(doc1 + "/title", "A műhely 1900-ban");
  set(him + "/note", "Pécsett született, a Zsolnay gyárban dolgozott negyvenöt évig.\nSzegeden halt meg.");

  // The names each event concerns, as a commit gives them: its first
  // person's main name.
  for (int e = 0, n = editing::entry_count(doc, "Family/events/event"); e < n; ++e) {
    const std::string event = editing::entry_path("Family/events/event", e);
    const std::string who = b.person_path(std::atoi(read_text(doc, event + "/plinks/plink").c_str()));
    static_cast<void>(doc.set_attr(0, (event + "/arg").c_str(), read_text(doc, who + "/names/name").c_str()));
  }

  // The derived data a commit would give (the relatives' birth dates).
  if (person::recompute_all_accessories(testdb::app().doc)) return 1;
  ShotOwner owner(peter);
  QWidget window;
  window.setWindowTitle(qtext::qs(owner.session.caption()));
  const std::vector<CPDTabDlg*> pages = CreatePersonPages(owner, nullptr);
  for (CPDTabDlg* p : pages) owner.session.add_page(p);
  auto* layout = new QHBoxLayout(&window);
  if (page < 0) {
    for (CPDTabDlg* p : {pages[0], pages[1]}) layout->addWidget(p);
    window.resize(1500, 620);
  } else {
    auto* tabs = new QTabWidget(&window);
    for (CPDTabDlg* p : pages) tabs->addTab(p, qtext::plain(p->CaptionId()));
    tabs->setCurrentIndex(page);
    pages[static_cast<size_t>(page)]->OnPageEnter();
    layout->addWidget(tabs);
    window.resize(argc > 3 ? std::atoi(argv[3]) : 760, 600);
  }
  window.move(20, 20);
  window.show();
  return app.exec();
}
