// The settlement window for a settlement with four names, coordinates, a
// tree of chapters, stories and files, and persons linked to it, for
// looking at (not a test):  city_window_shot LANGUAGE-ID [PAGE]
// PAGE 0 the settlement's data (default), 1 the persons linked to it.
#include <QApplication>
#include <QStyleFactory>
#include <QTabWidget>
#include <cstdlib>

#include "editing/settlement_session.h"
#include "editing/ui/city_data_dlg.h"
#include "editing/ui/value_dialogs.h"
#include "model/accessories.h"
#include "model/city.h"
#include "model/family.h"
#include "publishing/story_tree.h"
#include "publishing/ui/city_story_page.h"
#include "tests/model/family_builder.h"
#include "tests/support/app_database.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

// Builds a small family in the test database, derives its settlement from the places of their
// events, commits extra data to that settlement through a session, and then runs the real window
// on it until the event loop ends. The steps depend on each other: the settlement's id can be read
// only once the index is rebuilt, and the window opens only after the commit. Any setup step that
// fails ends the program with 1 before a window appears.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  const int language = argc > 1 ? std::atoi(argv[1]) : 1033;
  // atoi gives 0 for text that is no number, so a mistyped page falls back to the first tab.
  const int page = argc > 2 ? std::atoi(argv[2]) : 0;
  uitext::set_user_language_source([language] { return language; });
  uitext::init(g_text_table, g_text_table_count);
  // Lives in main's frame because only its address is installed; it has to last as long as the
  // event loop.
  ValueDialogs dialogs(testdb::app());
  InstallCellDialogs(&dialogs);
  RegisterCityStoryPage();

  FamilyBuilder b;
  // Every event shares these parts, so they all name one and the same place.
  const PlaceParts szeged{.city = u"Szeged", .region = u"Csongrád", .country = u"Magyarország"};
  const int father = b.person("János Kovács", "male");
  const int mother = b.person("Mária Tóth", "female");
  const int peter = b.person("Péter Kovács", "male");
  const int anna = b.person("Anna Kovács", "female");
  b.birth(father, u"1840-02-11", szeged);
  b.death(father, u"1901-06-30", szeged);
  b.birth(peter, u"1870-04-05", szeged);
  b.birth(anna, u"1873-09-14", szeged);
  b.death(mother, u"1910", szeged);
  for (int child : {peter, anna}) {
    b.parent(child, father);
    b.parent(child, mother);
  }
  xml& doc = testdb::app().doc;
  // Nonzero means failure, and || stops at the first one.
  if (person::recompute_all_accessories(doc) || city::rebuild_index(testdb::app()) || testdb::app().graph.build(doc))
    return 1;
  int id = 0;
  if (doc.get_attr_int(0, "Family/cities/city/id", &id)) return 1;

  // Its other names, coordinates and tree, as the window would commit them.
  {
    settlement::Session s(testdb::app(), id);
    if (s.load()) return 1;
    // Starts from the names already stored, so the three added below join the settlement's own
    // name instead of replacing it.
    std::vector<settlement::NameRow> names = s.names();
    const auto name = [](const char16_t* city, const char16_t* country, const char16_t* note) {
      settlement::NameRow row;
      row.value.set_part(PlaceValue::kCity, city);
      row.value.set_part(PlaceValue::kCountry, country);
      row.value.set_part(PlaceValue::kNote, note);
      return row;
    };
    names.push_back(name(u"Segedin", u"Österreich-Ungarn", u"German name, 1780-1918"));
    names.push_back(name(u"Сегедин", u"", u"Serbian name"));
    names.push_back(name(u"Seghedin", u"", u"Romanian name"));
    using story::ItemKind;
    // The second field is the path of parent ids: 104 under "/101/103" sits in folder 103, itself
    // inside 101. Folders carry no file.
    const std::vector<story::MemoItem> memo = {
        {101, "/", u"Templom és plébánia", ItemKind::kFolder, {}},
        {102, "/101", u"A harangok története", ItemKind::kLink, u"a\\ah\\aha\\harangok.story.html"},
        {103, "/101", u"Anyakönyvek", ItemKind::kFolder, {}},
        {104, "/101/103", u"Keresztelések 1850-1870", ItemKind::kLink, u"k\\ke\\ker\\kereszt.jpg"},
        {105, "/", u"Az árvíz 1879", ItemKind::kLink, u"a\\ar\\arv\\arviz.story.html"},
        {106, "/", u"Térkép 1890", ItemKind::kLink, u"t\\te\\ter\\terkep.png"},
        {107, "/", u"Városleírás", ItemKind::kLink, u"v\\va\\var\\varosleiras.pdf"}};
    // The commit comes last in the chain, so a failed store leaves nothing committed.
    if (s.store_names(names) || s.store_coordinates(u"46.253", u"20.1414") ||
        story::write_memo(s.working(), s.unchanged(), "city", memo) || s.commit())
      return 1;
  }

  auto* window = new CCityDataDlg(testdb::app(), id, 0, nullptr);
  // Qt ignores an index that has no tab.
  window->Tabs()->setCurrentIndex(page);
  window->move(20, 20);
  window->show();
  const int code = app.exec();
  delete window;
  return code;
}
