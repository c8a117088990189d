// The person tree charts and the chart of selected genera of a small
// family over four generations, on screen (for screenshots; not a test):
//
//   chart_windows_shot FOLDER ancestors|descendants|relationship|genera [small|middle|large] [lang=N]
//
// ancestors shows the youngest person's ancestors with their families,
// descendants the founder's descendants, relationship the two paths
// from the youngest to a brother of his grandmother (through her father and
// through her mother), genera three unrelated families
// with the query panel. The language N: 1033, 1038, 1031 or 1049.
#include <QApplication>
#include <QDir>
#include <cstdio>

#include "charts/ui/full_chart_dlg.h"
#include "charts/ui/person_tree_dlg.h"
#include "charts/ui/sel_chart_dlg.h"
#include "model/accessories.h"
#include "model/family.h"
#include "model/options.h"
#include "shell/ui/qt_text.h"
#include "tests/model/family_builder.h"
#include "tests/support/app_database.h"
#include "texts/command_ids.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace {

struct Family {
  FamilyBuilder& b;

  int person(const char* name, bool male, const char16_t* born, const char16_t* died = nullptr) {
    const int id = b.person(name, male ? "male" : "female");
    b.birth(id, born, {.city = u"Pécs"});
    if (died) b.death(id, died, {.city = u"Szeged"});
    return id;
  }
  void parents(int child, int father, int mother) {
    b.parent(child, father);
    b.parent(child, mother);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  const QString folder = args.value(1, QStringLiteral("/tmp/chart_windows_shot"));
  const QString what = args.value(2, QStringLiteral("ancestors"));
  int language = 1033;
  uint32_t size = ChartOptions::kMiddle;
  for (const QString& a : args) {
    if (a.startsWith(QStringLiteral("lang="))) language = a.mid(5).toInt();
    if (a == "small") size = ChartOptions::kSmall;
    if (a == "large") size = ChartOptions::kLarge;
  }
  uitext::set_user_language_source([language] { return language; });
  uitext::init(g_text_table, g_text_table_count);
  g_chart_options.set(size, ChartOptions::kBoxSizeMask);
  g_chart_options.set(ChartOptions::kAntiAliased, ChartOptions::kLinesMask);

  FamilyBuilder b;
  Family f{b};
  // The founders and their children.
  const int adam = f.person("Ádám Kovács", true, u"1820", u"1890");
  const int eva = f.person("Éva Szabó", false, u"1824", u"1899");
  b.couple(adam, eva);
  const int bela = f.person("Béla Kovács", true, u"1846", u"1917");
  const int cecilia = f.person("Cecília Kovács", false, u"1849", u"1920");
  const int denes = f.person("Dénes Kovács", true, u"1852", u"1855");
  for (int kid : {bela, cecilia, denes}) f.parents(kid, adam, eva);
  // Two families married in, with their own parents.
  const int tamas = f.person("Tamás Tóth", true, u"1818", u"1880");
  const int ursula = f.person("Orsolya Horváth", false, u"1821", u"1885");
  b.couple(tamas, ursula);
  const int ilona = f.person("Ilona Tóth", false, u"1848", u"1921");
  f.parents(ilona, tamas, ursula);
  b.couple(bela, ilona);
  const int viktor = f.person("Viktor Varga", true, u"1815", u"1877");
  const int zita = f.person("Zita Balogh", false, u"1819", u"1881");
  b.couple(viktor, zita);
  const int istvan = f.person("István Varga", true, u"1845", u"1910");
  f.parents(istvan, viktor, zita);
  b.couple(istvan, cecilia);
  // Grandchildren: two cousins marry.
  const int ferenc = f.person("Ferenc Kovács", true, u"1872", u"1944");
  const int gizella = f.person("Gizella Kovács", false, u"1875", u"1950");
  f.parents(ferenc, bela, ilona);
  f.parents(gizella, bela, ilona);
  const int janos = f.person("János Varga", true, u"1870", u"1939");
  const int kata = f.person("Katalin Varga", false, u"1873", u"1952");
  f.parents(janos, istvan, cecilia);
  f.parents(kata, istvan, cecilia);
  b.couple(ferenc, kata);
  const int rozsa = f.person("Rózsa Molnár", false, u"1874", u"1948");
  b.couple(janos, rozsa);
  // Great-grandchildren.
  const int mihaly = f.person("Mihály Kovács", true, u"1900", u"1975");
  const int nora = f.person("Nóra Kovács", false, u"1903", u"1990");
  f.parents(mihaly, ferenc, kata);
  f.parents(nora, ferenc, kata);
  const int sandor = f.person("Sándor Varga", true, u"1898", u"1960");
  f.parents(sandor, janos, rozsa);
  const int olga = f.person("Olga Németh", false, u"1905", u"1987");
  b.couple(mihaly, olga);
  const int peter = f.person("Péter Kovács", true, u"1930");
  f.parents(peter, mihaly, olga);
  // Two unrelated families for the genera chart.
  const int nagy = f.person("Gábor Nagy", true, u"1850", u"1920");
  const int nagyne = f.person("Hanna Fekete", false, u"1853", u"1931");
  b.couple(nagy, nagyne);
  for (const char* name : {"Imre Nagy", "Jolán Nagy", "Kornél Nagy"}) {
    const int kid = f.person(name, name[0] != 'J', u"1878", u"1950");
    f.parents(kid, nagy, nagyne);
  }
  const int feher = f.person("Lajos Fehér", true, u"1860", u"1930");
  const int feherne = f.person("Mária Kiss", false, u"1862", u"1935");
  b.couple(feher, feherne);
  for (const char* name : {"Nándor Fehér", "Ottó Fehér"}) {
    const int kid = f.person(name, true, u"1888", u"1960");
    f.parents(kid, feher, feherne);
  }

  family::Database& db = testdb::app();
  db.path = (folder + "/Kovacs.qvn").toStdU16String();
  db.mmfiles_dir = (folder + "/Kovacs.qvn_mmfiles").toStdU16String();
  QDir().mkpath(folder);
  if (person::recompute_all_accessories(db.doc)) std::fprintf(stderr, "accessories failed\n");

  // The full chart lays the person index out; it is not shown.
  CFullChartDlg full(testdb::app());
  full.resize(1200, 800);
  full.RebuildChart();

  if (what == "genera") {
    CSelChartDlg page(testdb::app());
    page.FollowFullChart(&full);
    page.setWindowTitle(qtext::plain(txt::kChartOfSelectedGenera));
    page.resize(1150, 720);
    page.move(20, 20);
    // A saved query of three genera, loaded as the title list does it.
    const std::vector<chart::QueryItem> items{
        {peter, chart::kGenusKind}, {nagy, chart::kGenusKind}, {feher, chart::kGenusKind}};
    if (chart::store_query(db.doc, u"Három család", items)) std::fprintf(stderr, "query not stored\n");
    page.LoadQuery(u"Három család");
    page.show();
    std::printf("%d boxes\n", page.Genera().boxes.count());
    return QApplication::exec();
  }
  int kind = cmd::kAncestorsAndTheirFamilies, a = peter, other = 0;
  if (what == "descendants") kind = cmd::kDescendants, a = adam;
  if (what == "relationship") kind = cmd::kRelationship, a = peter, other = janos;
  CChartPersonTreeDlg dialog(testdb::app(), nullptr, nullptr, kind, a, other);
  dialog.resize(1150, 720);
  dialog.move(20, 20);
  dialog.show();
  std::printf("%d boxes\n", dialog.View()->Chart().boxes().count());
  return QApplication::exec();
}
