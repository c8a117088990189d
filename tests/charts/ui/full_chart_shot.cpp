// The full chart of a generated family of about 300 persons with portraits,
// on screen (for screenshots; not a test):
//
//   full_chart_shot FOLDER [small|middle|large|photo] [aa] [roots] [drag] [lang=N] [--print FILE.pdf]
//
// The family and its pictures are made in FOLDER. With drag the chart is
// dragged up and left by the mouse a second after it is shown. With roots the roots of
// families window is shown too, in the language N (1033, 1038, 1031, 1049).
// With --print the chart is printed to the PDF file instead of being shown.
#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QRandomGenerator>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "charts/ui/full_chart_dlg.h"
#include "charts/ui/gen_roots_dlg.h"
#include "model/accessories.h"
#include "model/family.h"
#include "model/options.h"
#include "tests/model/family_builder.h"
#include "tests/support/app_database.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace {

// Fills the application's database with an invented family, saves portraits into its media folder,
// then shows the full chart in a window or prints it as a PDF. The command line is read first and
// goes into the global language and chart options, so the chart is built with them. After that a
// Generator adds founding couples and their descendants, the accessories are recomputed and the
// page is rebuilt from the finished document. The random numbers start from a fixed seed, so each
// run draws the same family.
const char* kGiven[2][8] = {{"Anna", "Borbala", "Cecilia", "Dora", "Eva", "Flora", "Gizella", "Ilona"},
                            {"Adam", "Bence", "Csaba", "Denes", "Ernő", "Ferenc", "Gyula", "Istvan"}};
// Random picks and the founders' loop use the literal 10 for this table, and 6 for the cities, so
// changing a table's length means changing those bounds too.
const char* kSurnames[] = {"Kovacs", "Szabo",  "Toth",   "Horvath", "Varga",
                           "Kiss",   "Molnar", "Nemeth", "Farkas",  "Balogh"};
const char16_t* kCities[] = {u"Pecs", u"Szeged", u"Gyor", u"Eger", u"Sopron", u"Debrecen"};

// A small portrait: a head and shoulders on a coloured ground.
QImage portrait(int seed, bool female) {
  QImage image(120, 160, QImage::Format_RGB32);
  const QColor ground = QColor::fromHsv((seed * 47) % 360, 60, 220);
  image.fill(ground);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromHsv((seed * 91) % 360, 120, 120));
  // The ellipse runs to y = 190 on a picture 160 high; the rest is clipped, which leaves only the
  // shoulders.
  p.drawEllipse(QRect(15, 100, 90, 90));
  p.setBrush(QColor(235, 200, 170));
  p.drawEllipse(QRect(35, 35, 50, 62));
  p.setBrush(female ? QColor(120, 60, 20) : QColor(60, 40, 30));
  // Angles are in sixteenths of a degree, counterclockwise from three o'clock, so 0 to 180 * 16 is
  // the upper half: a cap of hair.
  p.drawChord(QRect(32, 28, 56, 44), 0, 180 * 16);
  if (female) p.drawRect(QRect(30, 50, 8, 45)), p.drawRect(QRect(82, 50, 8, 45));
  return image;
}

struct Generator {
  FamilyBuilder& b;
  QString media;
  int count = 0;
  int pictures = 0;
  // Every draw moves this one sequence on, so adding, dropping or reordering a draw changes the
  // family from there on.
  QRandomGenerator rng{7};

  int person(bool male, const char* surname, int born) {
    // The flag is the row index: false picks the women's names, true the men's.
    const std::string name = std::string(kGiven[male][rng.bounded(8)]) + " " + surname;
    const int id = b.person(name.c_str(), male ? "male" : "female");
    ++count;
    const std::u16string year = QString::number(born).toStdU16String();
    b.birth(id, year.c_str(), {.city = kCities[rng.bounded(6)]});
    // Four in five of those born before 1950 get a death, one in eight of them at 3 and the others
    // at 40 to 89. Someone born in 1846 dies in 1849 or between 1886 and 1935.
    if (born < 1950 && rng.bounded(5) != 0) {
      const int died = born + (rng.bounded(8) == 0 ? 3 : 40 + static_cast<int>(rng.bounded(50)));
      const std::u16string dyear = QString::number(died).toStdU16String();
      b.death(id, dyear.c_str(), {.city = kCities[rng.bounded(6)]});
    }
    if (rng.bounded(3) == 0) b.event(id, "OCCU", nullptr, {});
    // Every third person has a portrait; the JPEG and PNG alternate.
    if (count % 3 == 0) {
      const QString file = QStringLiteral("pics/p%1.%2").arg(id).arg(pictures % 2 ? "png" : "jpg");
      portrait(id, !male).save(media + "/" + file, pictures % 2 ? "PNG" : "JPEG");
      ++pictures;
      // The document names files with backslashes, the disk with slashes: pics/p3.jpg is stored as
      // pics\p3.jpg.
      const QString stored = QString(file).replace('/', '\\');
      if (b.doc().set_text(0, xml::format_path("Family/persons/person[id=%d]/defpic/rname", id).c_str(),
                           stored.toUtf8().constData()))
        std::fprintf(stderr, "no picture for %d\n", id);
    }
    return id;
  }

  // A couple and their descendants down to the depth.
  void family(int father, int mother, const char* surname, int born, int depth) {
    b.couple(father, mother);
    // One to four children, but only one or two in the last generation. The loop checks the count
    // before each child, so every level of the recursion stops once 300 is reached.
    const int children = 1 + static_cast<int>(rng.bounded(depth > 0 ? 4 : 2));
    for (int k = 0; k < children && count < 300; ++k) {
      const bool male = rng.bounded(2) == 0;
      const int child = person(male, surname, born + 2 * k);
      b.parent(child, father);
      b.parent(child, mother);
      // Stopping marriages at 290 leaves room for the partner and at least one child of each
      // couple made here.
      if (depth > 0 && rng.bounded(4) != 0 && count < 290) {
        const char* other = kSurnames[rng.bounded(10)];
        const int partner = person(!male, other, born + static_cast<int>(rng.bounded(5)));
        // The father goes first and his surname passes on, so a daughter's children take her
        // partner's name. Grandchildren start at born + 26: a fourth child, born at born + 6, is
        // 20 by then.
        family(male ? child : partner, male ? partner : child, male ? surname : other, born + 26, depth - 1);
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  const QString folder = args.value(1, QStringLiteral("/tmp/full_chart_shot"));
  const QString size = args.value(2, QStringLiteral("photo"));
  const bool aa = args.contains(QStringLiteral("aa"));
  // indexOf gives -1 when the option is absent and index 0 is the program itself, hence the test
  // for > 0 below.
  const int print_at = static_cast<int>(args.indexOf(QStringLiteral("--print")));
  int language = 1033;
  for (const QString& a : args)
    if (a.startsWith(QStringLiteral("lang="))) language = a.mid(5).toInt();
  uitext::set_user_language_source([language] { return language; });
  uitext::init(g_text_table, g_text_table_count);
  uint32_t bits = ChartOptions::kPhotoBoxes;
  if (size == "small") bits = ChartOptions::kSmall;
  if (size == "middle") bits = ChartOptions::kMiddle;
  if (size == "large") bits = ChartOptions::kLarge;
  // Each call passes the mask of its own group of bits, so the box size and the line style are set
  // independently.
  g_chart_options.set(bits, ChartOptions::kBoxSizeMask);
  g_chart_options.set(aa ? ChartOptions::kAntiAliased : ChartOptions::kFastLines, ChartOptions::kLinesMask);

  FamilyBuilder b;
  family::Database& db = testdb::app();
  // The paths are set after the builder is made, because beginning a family forgets them.
  db.path = (folder + "/Kovacs.qvn").toStdU16String();
  db.mmfiles_dir = (folder + "/Kovacs.qvn_mmfiles").toStdU16String();
  const QString media = QString::fromStdU16String(db.mmfiles_dir);
  QDir().mkpath(media + "/pics");
  Generator g{b, media};
  for (int founders = 0; g.count < 300 && founders < 12; ++founders) {
    const char* surname = kSurnames[founders % 10];
    const int father = g.person(true, surname, 1820 + founders * 3);
    const int mother = g.person(false, kSurnames[(founders + 3) % 10], 1822 + founders * 3);
    // Depth 3 gives four generations of descendants; for the first couple they start in 1846,
    // 1872, 1898 and 1924.
    g.family(father, mother, surname, 1846 + founders * 3, 3);
  }
  if (person::recompute_all_accessories(db.doc)) std::fprintf(stderr, "accessories failed\n");

  CFullChartDlg page(testdb::app());
  page.setWindowTitle(QStringLiteral("Quorvane \u2014 full chart"));
  page.resize(1400, 900);
  page.RebuildChart();
  std::printf("%d persons, %d boxes, %d pictures\n", g.count, db.graph.node_count(), g.pictures);
  if (std::getenv("QV_SHOT_DEBUG")) {
    for (const ChartNode& n : db.graph.nodes) {
      if (n.aliases.empty()) continue;
      std::printf("%d flags %x partners %zu aliases %zu\n", n.person_id, n.flags, n.partners.size(), n.aliases.size());
    }
  }
  if (print_at > 0) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(args.value(print_at + 1));
    std::printf("%d pages\n", page.PrintTo(printer));
    return 0;
  }
  // Somewhere in the middle of the chart, with someone selected.
  page.SelectNode(db.graph.node_count() / 3);
  page.show();
  if (args.contains(QStringLiteral("roots"))) {
    page.OpenRootsWindow();
    if (QWidget* roots = page.RootsWindow()) roots->move(page.width() - 500, 40);
  }
  if (args.contains(QStringLiteral("drag"))) {
    // The timer fires only once the event loop runs, and having the page as its context keeps it
    // from firing after the page is gone.
    QTimer::singleShot(1000, &page, [&page] {
      const auto send = [&page](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QMouseEvent e(type, at, page.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                      Qt::NoModifier);
        QApplication::sendEvent(&page, &e);
      };
      QPoint at(700, 500);
      send(QEvent::MouseButtonPress, at, Qt::LeftButton);
      for (int i = 0; i < 12; ++i) {
        send(QEvent::MouseMove, at += QPoint(-14, -9), Qt::LeftButton);
        // Lets the window paint after each step; otherwise the twelve moves, 168 left and 108 up
        // in all, could show as a single jump.
        QApplication::processEvents();
      }
      send(QEvent::MouseButtonRelease, at, Qt::NoButton);
    });
  }
  return QApplication::exec();
}
