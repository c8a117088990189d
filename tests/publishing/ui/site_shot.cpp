// Publishes a generated database of 300 persons with the full chart's tiles
// into a folder, for looking at the site in a browser (not a test):
// site_shot FOLDER. Writes FOLDER/index.html (the whole site),
// FOLDER/chart.html (the chart alone) and FOLDER/genera.html (the genera of a
// person's ancestors with the chart of selected genera, as the genera page
// publishes them).
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>

#include "bench/synthetic_family.h"
#include "charts/ui/full_chart_dlg.h"
#include "charts/ui/sel_chart_dlg.h"
#include "model/accessories.h"
#include "model/family.h"
#include "publishing/ui/chart_tiles.h"
#include "publishing/ui/sex_icons.h"
#include "shell/ui/qt_text.h"
#include "tests/shell/ui/ui_test_env.h"
#include "tests/support/app_database.h"
#include "texts/command_ids.h"

namespace {

html::SitePicture picture(bool male) {
  const QImage image = reportui::sex_icon_image(male).convertToFormat(QImage::Format_RGB32);
  html::SitePicture p{image.width(), image.height(), {}};
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) p.pixels.push_back(image.pixel(x, y));
  }
  return p;
}

int publish(family::Database& db, const QString& index, html::TileProvider* tiles, int flags,
            const QString& selection) {
  html::PublishOptions options;
  options.index_path = qtext::us(index);
  options.flags |= flags;
  options.chart = tiles;
  options.male_icon = picture(true);
  options.female_icon = picture(false);
  options.selection_title = qtext::us(selection);
  html::PublishResult result;
  if (html::publish_site(db, options, &result).ok()) return 0;
  std::fprintf(stderr, "cannot publish: %s\n", qtext::qs(result.path).toUtf8().constData());
  return 1;
}

// The person of the last node with a father and a mother: one with ancestors.
int person_with_ancestors(const ChartGraph& graph) {
  for (auto it = graph.nodes.rbegin(); it != graph.nodes.rend(); ++it) {
    if (it->person_id > 0 && it->father >= 0 && it->mother >= 0) return it->person_id;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "site_shot FOLDER\n");
    return 2;
  }
  QTemporaryDir home;
  uitest::use_private_home(home.path());
  const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  family::Database& db = testdb::app();
  if (bench::build_synthetic_family(db.doc, {.persons = 300, .seed = 41}) ||
      person::recompute_all_accessories(db.doc) || event::compute_display_attributes(db.doc) || db.graph.build(db.doc))
    return 1;
  db.path = qtext::us(home.filePath(QStringLiteral("Generated family.qvn")));
  db.mmfiles_dir = db.path + u"_mmfiles";
  CFullChartDlg page(testdb::app());
  page.resize(800, 600);
  page.RebuildChart();
  reportui::ChartTileSource tiles = reportui::ChartTileSource::of(page);
  if (publish(db, out + QStringLiteral("/index.html"), &tiles, 0, {}) ||
      publish(db, out + QStringLiteral("/chart.html"), &tiles, html::kChartOnly, {}))
    return 1;
  CSelChartDlg genera(testdb::app());
  genera.FollowFullChart(&page);
  genera.resize(800, 600);
  genera.NewQuery(u"");
  genera.SetSingleItem(person_with_ancestors(db.graph), cmd::kAncestorsAndTheirGenera);
  genera.RebuildChart();
  reportui::ChartTileSource genera_tiles = reportui::ChartTileSource::of(genera.SheetSource());
  return publish(db, out + QStringLiteral("/genera.html"), &genera_tiles, dbexchange::kOnlySelected,
                 QStringLiteral("Generated family - Quorvane"));
}
