/*
 * Paints small national flags with QPainter and hands them out as pixmaps and icons. flag_pixmap
 * checks the bitmap id against the table of flags, prepares a painter without a pen and lets draw
 * pick the picture; draw composes it from bands, crosses, stripes and shields. language_icon
 * starts from a language id instead and falls back on a blank picture. Shapes are given in logical
 * units of the 22 x 16 flag, and the pixmap's device pixel ratio turns them into real pixels.
 * Shapes count on Qt::NoPen, so a case that sets a pen for an outline puts Qt::NoPen back.
 */
#include "shell/ui/language_flags.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <initializer_list>
#include <vector>

#include "texts/language_tables.h"

namespace flags {

namespace {

// Held as qreal so that fractions of the flag are not cut to whole units: H * 4 / 7 is 9.14 here,
// where the integer constant would give 9.
constexpr qreal W = kWidth;
constexpr qreal H = kHeight;

// Bands of the given colours across the flag, with relative sizes (equal
// when none are given).
void bands(QPainter& p, bool horizontal, std::initializer_list<QColor> colors, std::vector<qreal> weights = {}) {
  // Without weights each band counts as 1. A list that is given needs one weight per colour,
  // because the loop below indexes it by the colour's position.
  if (weights.empty()) weights.assign(colors.size(), 1.0);
  qreal total = 0;
  for (qreal w : weights) total += w;
  qreal at = 0;
  size_t i = 0;
  for (const QColor& color : colors) {
    // A band gets its share of the total weight: weights 1, 2, 1 across a height of 16 give bands
    // of 4, 8 and 4.
    const qreal size = (horizontal ? H : W) * weights[i++] / total;
    p.fillRect(horizontal ? QRectF(0, at, W, size) : QRectF(at, 0, size, H), color);
    at += size;
  }
}

void rows(QPainter& p, std::initializer_list<QColor> colors, std::vector<qreal> weights = {}) {
  bands(p, true, colors, std::move(weights));
}

void columns(QPainter& p, std::initializer_list<QColor> colors) { bands(p, false, colors); }

// A Scandinavian cross, its upright nearer the hoist; an inner cross in a
// second colour when given.
void nordic(QPainter& p, const QColor& field, const QColor& cross, const QColor& inner = QColor()) {
  // The upright covers x 5 to 9 and the bar y 6 to 10, which leaves 5 units at the hoist, 13 at
  // the fly and 6 above and below the bar.
  p.fillRect(QRectF(0, 0, W, H), field);
  p.fillRect(QRectF(5, 0, 4, H), cross);
  p.fillRect(QRectF(0, 6, W, 4), cross);
  // A default QColor is invalid, which is how a flag without an inner cross is told apart. The
  // inner cross lies one unit inside the outer one on both sides, so it must be painted after it.
  if (inner.isValid()) {
    p.fillRect(QRectF(6, 0, 2, H), inner);
    p.fillRect(QRectF(0, 7, W, 2), inner);
  }
}

// Alternating stripes of two colours, the first colour first.
void stripes(QPainter& p, int count, const QColor& first, const QColor& second) {
  // The height need not divide evenly: 7 stripes are 2.29 units each. An odd count makes the first
  // colour the last one too, as both striped flags here need.
  const qreal h = H / count;
  for (int i = 0; i < count; ++i) p.fillRect(QRectF(0, i * h, W, h), i % 2 ? second : first);
}

// A small heater shield: a rectangle with a rounded point at the bottom.
QPainterPath shield(const QRectF& r) {
  // The sides run straight for 60 percent of the height, then two curves with the bottom corners
  // as control points meet in the middle of the lower edge. For the rectangle (8, 4, 6, 8) the
  // sides end at y 8.8 and the curves meet at (11, 12).
  QPainterPath path;
  path.moveTo(r.topLeft());
  path.lineTo(r.topRight());
  path.lineTo(r.right(), r.top() + r.height() * 0.6);
  path.quadTo(r.right(), r.bottom(), r.center().x(), r.bottom());
  path.quadTo(r.left(), r.bottom(), r.left(), r.top() + r.height() * 0.6);
  path.closeSubpath();
  return path;
}

// Expects a painter with no pen and a transparent pixmap. Later shapes cover earlier ones, so the
// order within a case matters; an id without a case paints nothing.
void draw(QPainter& p, int bitmap) {
  const QColor white(255, 255, 255);
  switch (bitmap) {
    case 21540:  // Armenian
      rows(p, {QColor(217, 0, 18), QColor(0, 51, 160), QColor(242, 168, 0)});
      break;
    case 21541:  // Bulgarian
      rows(p, {white, QColor(0, 150, 110), QColor(214, 38, 18)});
      break;
    case 21542: {  // Croatian: the chequered shield in the middle
      rows(p, {QColor(255, 0, 0), white, QColor(23, 23, 150)});
      const QRectF r(8, 4, 6, 8);
      // The clip cuts the squares to the shield's outline. Without the save and restore it would
      // stay on the painter and also cut off the rim that flag_pixmap draws afterwards.
      p.save();
      p.setClipPath(shield(r));
      for (int y = 0; y < 8; y += 2) {
        for (int x = 0; x < 6; x += 2) {
          // Squares of 2 x 2 units in three columns and four rows, coloured by whether column plus
          // row is even: (0, 0) is red, (1, 0) white, (1, 1) red again.
          const bool red = (x / 2 + y / 2) % 2 == 0;
          p.fillRect(QRectF(r.left() + x, r.top() + y, 2, 2), red ? QColor(255, 0, 0) : white);
        }
      }
      p.restore();
      break;
    }
    case 21543:  // Czech
      rows(p, {white, QColor(215, 20, 26)});
      p.setBrush(QColor(17, 69, 126));
      p.drawPolygon(QPolygonF({QPointF(0, 0), QPointF(11, H / 2), QPointF(0, H)}));
      break;
    case 21544:  // Danish
      nordic(p, QColor(200, 16, 46), white);
      break;
    case 21545: {  // English - United States
      stripes(p, 7, QColor(178, 34, 52), white);
      // The canton covers exactly four of the seven stripes, so its lower edge falls on a stripe's
      // border.
      p.fillRect(QRectF(0, 0, 10, H * 4 / 7), QColor(60, 59, 110));
      p.setBrush(white);
      for (int y = 0; y < 3; ++y) {
        // Small squares stand for the stars. The middle row is shifted by 1.1, which puts its last
        // square at x 9 to 10, just inside the canton's right edge.
        for (int x = 0; x < 4; ++x) p.drawRect(QRectF(1 + x * 2.3 + (y % 2) * 1.1, 1.3 + y * 2.6, 1, 1));
      }
      break;
    }
    case 21546:  // Spanish
      rows(p, {QColor(170, 21, 27), QColor(241, 191, 0), QColor(170, 21, 27)}, {1, 2, 1});
      p.setBrush(QColor(170, 21, 27));
      p.drawPath(shield(QRectF(5, 5.5, 3, 4.5)));
      break;
    case 21547:  // Estonian
      rows(p, {QColor(0, 114, 206), QColor(0, 0, 0), white});
      break;
    case 21548:  // Finnish
      nordic(p, white, QColor(0, 47, 108));
      break;
    case 21549:  // French
      columns(p, {QColor(0, 35, 149), white, QColor(237, 41, 57)});
      break;
    case 21550:  // German
      rows(p, {QColor(0, 0, 0), QColor(221, 0, 0), QColor(255, 206, 0)});
      break;
    case 21551: {  // Greek
      const QColor blue(13, 94, 175);
      stripes(p, 9, blue, white);
      // Five ninths of the height is 8.89, the lower border of the fifth stripe; the cross, 2
      // units wide, is centred in that square.
      const qreal side = H * 5 / 9;
      p.fillRect(QRectF(0, 0, side, side), blue);
      p.fillRect(QRectF(side / 2 - 1, 0, 2, side), white);
      p.fillRect(QRectF(0, side / 2 - 1, side, 2), white);
      break;
    }
    case 21552:  // Hungarian
      rows(p, {QColor(205, 42, 62), white, QColor(67, 111, 77)});
      break;
    case 21553:  // Italian
      columns(p, {QColor(0, 146, 70), white, QColor(206, 43, 55)});
      break;
    case 21554:  // Latvian
      rows(p, {QColor(158, 48, 57), white, QColor(158, 48, 57)}, {2, 1, 2});
      break;
    case 21555:  // Lithuanian
      rows(p, {QColor(253, 185, 19), QColor(0, 106, 68), QColor(193, 39, 45)});
      break;
    case 21556:  // Dutch
      rows(p, {QColor(174, 28, 40), white, QColor(33, 70, 139)});
      break;
    case 21557:  // Norwegian
      nordic(p, QColor(186, 12, 47), white, QColor(0, 32, 91));
      break;
    case 21558:  // Polish
      rows(p, {white, QColor(220, 20, 60)});
      break;
    case 21559:  // Portuguese: green and red with the yellow sphere on the border
      // Red fills the whole flag first and green then covers the left two fifths. The border at x
      // 8.8 is also the centre of the sphere and its shield.
      p.fillRect(QRectF(0, 0, W, H), QColor(255, 0, 0));
      p.fillRect(QRectF(0, 0, W * 2 / 5, H), QColor(0, 102, 0));
      p.setBrush(QColor(255, 204, 0));
      p.drawEllipse(QPointF(W * 2 / 5, H / 2), 3.6, 3.6);
      p.setBrush(QColor(255, 0, 0));
      p.drawPath(shield(QRectF(W * 2 / 5 - 1.5, H / 2 - 2, 3, 4)));
      break;
    case 21560:  // Romanian
      columns(p, {QColor(0, 43, 127), QColor(252, 209, 22), QColor(206, 17, 38)});
      break;
    case 21561:  // Russian
      rows(p, {white, QColor(0, 57, 166), QColor(213, 43, 30)});
      break;
    case 21562:  // Serbian: the red shield with its white cross towards the hoist
      rows(p, {QColor(198, 54, 60), QColor(12, 64, 118), white});
      p.setBrush(QColor(198, 54, 60));
      p.setPen(QPen(QColor(237, 185, 46), 0.8));
      p.drawPath(shield(QRectF(4.5, 3.5, 5, 7)));
      p.setPen(Qt::NoPen);
      p.fillRect(QRectF(6.5, 4.5, 1, 5), white);
      p.fillRect(QRectF(5.5, 6, 3, 1), white);
      break;
    case 21563:  // Slovenian: the blue shield with a white rim in the upper hoist
      rows(p, {white, QColor(0, 93, 164), QColor(237, 28, 36)});
      p.setBrush(QColor(0, 93, 164));
      p.setPen(QPen(QColor(237, 28, 36), 0.8));
      p.drawPath(shield(QRectF(4.5, 2.5, 4.5, 6)));
      // The pen was for the shield's rim; drawPolygon would outline the triangle with it too.
      p.setPen(Qt::NoPen);
      p.setBrush(white);
      p.drawPolygon(QPolygonF({QPointF(5.3, 7), QPointF(6.75, 4.8), QPointF(8.2, 7)}));
      break;
    case 21564:  // Slovak: the red shield with the white double cross on blue hills
      rows(p, {white, QColor(11, 78, 162), QColor(238, 28, 37)});
      p.setBrush(QColor(238, 28, 37));
      p.setPen(QPen(white, 0.9));
      p.drawPath(shield(QRectF(4.5, 3, 6, 9)));
      p.setPen(Qt::NoPen);
      p.fillRect(QRectF(7, 4.2, 1, 5.5), white);
      p.fillRect(QRectF(5.8, 5.5, 3.4, 0.9), white);
      p.fillRect(QRectF(6.2, 7.3, 2.6, 0.9), white);
      p.setBrush(QColor(11, 78, 162));
      p.drawEllipse(QPointF(7.5, 11.2), 2.2, 1.4);
      break;
    case 21565:  // Swedish
      nordic(p, QColor(0, 106, 167), QColor(254, 204, 0));
      break;
    case 21566:  // Ukrainian
      rows(p, {QColor(0, 87, 183), QColor(255, 215, 0)});
      break;
    default:
      break;
  }
}

}  // namespace

QPixmap flag_pixmap(int bitmap, qreal pixel_ratio) {
  const auto all = langtable::flags();
  // The first and last entries serve as the lowest and highest id, so the table must be in
  // ascending order and must not be empty.
  if (bitmap < all.front().bitmap || bitmap > all.back().bitmap) return QPixmap();
  // The size is in device pixels, rounded: ratio 1.25 gives 28 x 20. The ratio is set before the
  // painter is made, so that the drawing stays in logical units.
  QPixmap pixmap(qRound(W * pixel_ratio), qRound(H * pixel_ratio));
  pixmap.setDevicePixelRatio(pixel_ratio);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setPen(Qt::NoPen);
  p.setRenderHint(QPainter::Antialiasing, true);
  draw(p, bitmap);
  // A thin rim keeps white flags apart from a white list.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setBrush(Qt::NoBrush);
  // A pen of width 0 is cosmetic: it stays one device pixel wide at any ratio. The translucent
  // black darkens the flag's own edge.
  p.setPen(QPen(QColor(0, 0, 0, 90), 0));
  // Without antialiasing an outline reaches one pixel beyond the rectangle's right and bottom,
  // hence the size less one.
  p.drawRect(QRectF(0, 0, W - 1, H - 1));
  return pixmap;
}

QIcon language_icon(int language_id, qreal pixel_ratio) {
  QPixmap pixmap = flag_pixmap(langtable::flag_bitmap(language_id), pixel_ratio);
  // The blank picture repeats the size computation of flag_pixmap, rounding included, so both
  // kinds of icon take the same space.
  if (pixmap.isNull()) {
    pixmap = QPixmap(qRound(W * pixel_ratio), qRound(H * pixel_ratio));
    pixmap.setDevicePixelRatio(pixel_ratio);
    pixmap.fill(Qt::transparent);
  }
  // The same picture when selected: a flag is not tinted.
  QIcon icon(pixmap);
  icon.addPixmap(pixmap, QIcon::Selected);
  return icon;
}

}  // namespace flags
