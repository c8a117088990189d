// Draws the full chart of a generated database into a PNG, to look at the
// layout: boxes with names (repeats grey), lines to the parents, the
// component outlines and the group separators. A tall chart is also saved
// in slices of 1500 pixels (out-1.png, out-2.png, ...).
//
//   chart_layout_picture out.png [persons] [seed]
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "bench/must.h"
#include "bench/synthetic_family.h"
#include "charts/full_chart_layout.h"
#include "model/accessories.h"
#include "model/chart_graph.h"
#include "model/database.h"

// Builds a synthetic family in memory, indexes and lays it out, then paints the result with
// QPainter into one image sized to fit every box. The steps depend on their order: the layout sets
// the coordinates from which the image size and the two mapping lambdas are worked out. Painting
// goes from back to front, outlines first and boxes last, so later shapes cover earlier ones. A
// wrong call returns 2, a failed build or save 1.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: chart_layout_picture out.png [persons] [seed]\n");
    return 2;
  }
  // Qt picks its platform plugin while the application object is constructed, so this must come
  // first; with it no display is needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int persons = argc > 2 ? std::atoi(argv[2]) : 300;
  const uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 7;
  xml doc;
  if (bench::build_synthetic_family(doc, {.persons = persons, .seed = seed})) return 1;
  bench::must(person::recompute_all_accessories(doc));
  ChartGraph& g = family::current().graph;
  bench::must(g.build(doc));
  chart::layout_full_chart(g, g_chart_metrics);
  const ChartMetrics& m = g_chart_metrics;

  int min_x = INT_MAX, max_x = INT_MIN, min_y = INT_MAX, max_y = INT_MIN;
  for (const ChartNode& n : g.nodes) {
    // A node's x and y are the centre of its box, hence half a box on each side.
    min_x = std::min(min_x, n.x - m.box_width / 2);
    max_x = std::max(max_x, n.x + m.box_width / 2);
    min_y = std::min(min_y, n.y - m.box_height / 2);
    max_y = std::max(max_y, n.y + m.box_height / 2);
  }
  const int margin = 20;
  QImage image(max_x - min_x + 2 * margin, max_y - min_y + 2 * margin, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Chart y grows upwards.
  const auto px = [&](int x) { return x - min_x + margin; };
  // With max_y 100, a chart y of 100 lands on row 20 and a y of 40 on row 80.
  const auto py = [&](int y) { return max_y - y + margin; };

  p.setPen(QPen(QColor(200, 220, 255), 1));
  p.setBrush(QColor(240, 246, 255));
  // The outlines lie end to end in one flat list, each led by its count of numbers, not of points:
  // 8 means four x, y pairs, and the next outline starts 9 entries on.
  for (size_t at = 0; at < g.outline.size();) {
    const int count = g.outline[at];
    QPolygon polygon;
    for (int k = 0; k < count; k += 2) polygon << QPoint(px(g.outline[at + 1 + k]), py(g.outline[at + 2 + k]));
    p.drawPolygon(polygon);
    at += 1 + static_cast<size_t>(count);
  }
  p.setPen(QPen(QColor(220, 80, 80), 1, Qt::DashLine));
  for (int y : g.separators) p.drawLine(0, py(y), image.width(), py(y));

  p.setPen(QPen(QColor(90, 90, 90), 1));
  for (const ChartNode& n : g.nodes) {
    // A negative index means no known parent. The line runs from the child's left edge to the
    // parent's right edge.
    for (int parent : {n.father, n.mother}) {
      if (parent < 0) continue;
      const ChartNode& q = g.nodes[parent];
      p.drawLine(px(n.x - m.box_width / 2), py(n.y), px(q.x + m.box_width / 2), py(q.y));
    }
  }
  QFont font = p.font();
  font.setPixelSize(11);
  p.setFont(font);
  for (const ChartNode& n : g.nodes) {
    // QRect takes the top left corner, which is the larger chart y because py flips the axis.
    const QRect box(px(n.x - m.box_width / 2), py(n.y + m.box_height / 2), m.box_width, m.box_height);
    const bool repeat = n.flags & ChartNode::kAlias;
    p.setPen(QPen(repeat ? QColor(150, 150, 150) : QColor(40, 40, 40), 1));
    // The repeat test comes first, so a repeated man or woman is grey too.
    p.setBrush(repeat                                ? QColor(235, 235, 235)
               : (n.flags & ChartNode::kMale)        ? QColor(207, 250, 255)
               : (n.flags & ChartNode::kFemale)      ? QColor(255, 220, 230)
                                                     : QColor(245, 245, 220));
    p.drawRect(box);
    p.drawText(box.adjusted(3, 1, -3, -1), Qt::AlignCenter | Qt::TextWordWrap,
               QString::fromStdU16String(n.name.str()) + "\n" + QString::fromStdString(n.life_span.str()));
  }
  p.end();
  const QString out = QString::fromLocal8Bit(argv[1]);
  // QImage takes the format from the file name's suffix, so an unknown suffix fails here.
  if (!image.save(out)) return 1;
  // Tall charts also in slices, easier to look at.
  const int slice = 1500;
  // A height of 3200 gives slices of 1500, 1500 and 200 rows; exactly 1500 gives none.
  for (int k = 0; image.height() > slice && k * slice < image.height(); ++k) {
    QString name = out;
    name.insert(name.lastIndexOf('.'), QString("-%1").arg(k + 1));
    image.copy(0, k * slice, image.width(), std::min(slice, image.height() - k * slice)).save(name);
  }
  std::printf("%d persons, %d nodes, %d components, %d generations, %dx%d px\n", persons, g.node_count(),
              g.roots_count, g.generation_count, image.width(), image.height());
  return 0;
}
