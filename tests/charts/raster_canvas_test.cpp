// Pixel tables of the software raster: person boxes, the repeat marker,
// anti-aliased lines, name cutting and the placement of photos.
#include "charts/raster_canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "charts/person_box.h"
#include "charts/photo_cache.h"
#include "store/strutil.h"

namespace {

using chart::Point;
using chart::RasterCanvas;
using chart::RasterImage;
using chart::Rect;
using chart::Rgb;

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};

// Every character 7 pixels wide.
class FixedMeasurer final : public chart::TextMeasurer {
 public:
  int char_width(const chart::ChartFont&, char16_t) const override { return 7; }
};

// One drawn text, copied out of the run the canvas hands over. The run's clip is a pointer that
// may be null, so its presence and its value are kept apart.
struct Text {
  int x, top;
  std::string text;
  chart::ChartFont font;
  bool clipped;
  Rect clip;
};

// A canvas that keeps the text it is asked to draw.
struct Fixture {
  // The canvas is constructed from the image and the measurer. Members are initialised in the
  // order they are declared, so both must stay above it.
  FixedMeasurer measurer;
  RasterImage image;
  RasterCanvas canvas;
  std::vector<Text> texts;
  Fixture(int w, int h, bool anti_aliased = false, bool printing = false, Rgb fill = kBlack)
      : image(w, h, fill), canvas(image, measurer, anti_aliased, printing) {
    // The hook holds a pointer to this fixture, so a fixture must stay where it was made: a copy's
    // canvas would still write into the first one's texts.
    canvas.set_text_hook([this](const chart::TextRun& r) {
      texts.push_back(
          {r.x, r.top, strutil::wide_to_utf8(r.text), r.font, r.clip != nullptr, r.clip ? *r.clip : Rect{}});
    });
  }
  Rgb at(int x, int y) const { return image.get_pixel(x, y); }
};

constexpr uint32_t kSmallLight = ChartOptions::kSmall | ChartOptions::kLight | ChartOptions::kFastLines;

TEST(PersonBox, SmallMaleBoxGradientAndEdges) {
  const ChartMetrics m = ChartOptions::metrics_for(ChartOptions::kSmall);
  Fixture f(120, 40);
  chart::draw_person_box(f.canvas, chart::kMaleGradient, 0, 0, m, kSmallLight);
  const Rgb top{207, 250, 255};
  // Three rows of the top colour, then 13 bands of 2 rows, the last one
  // (top + bottom × 12) / 13 per channel.
  for (int y : {2, 3, 4}) EXPECT_EQ(f.at(50, y), top) << y;
  // At the rows checked the bottom colour has the weight (y - 3) / 2 out of 13, in whole numbers.
  // Row 5 has 1, which makes red (207 × 12 + 181) / 13 = 205; row 27 has 12, which makes it (207 +
  // 181 × 12) / 13 = 183.
  EXPECT_EQ(f.at(50, 27), (Rgb{(207 + 181 * 12) / 13, (250 + 229 * 12) / 13, (255 + 249 * 12) / 13}));
  EXPECT_EQ(f.at(50, 28), f.at(50, 27));
  EXPECT_EQ(f.at(50, 5), (Rgb{(207 * 12 + 181) / 13, (250 * 12 + 229) / 13, (255 * 12 + 249) / 13}));
  const Rgb light{147, 205, 234}, dark{52, 120, 219}, highlight{206, 249, 255};
  // The four ranges also settle the corners where light meets dark: the bottom left pixel is light
  // and the top right one dark.
  for (int y = 0; y < 30; ++y) EXPECT_EQ(f.at(0, y), light) << "left " << y;
  for (int x = 0; x < 109; ++x) EXPECT_EQ(f.at(x, 0), light) << "top " << x;
  for (int y = 0; y < 30; ++y) EXPECT_EQ(f.at(109, y), dark) << "right " << y;
  for (int x = 1; x < 110; ++x) EXPECT_EQ(f.at(x, 29), dark) << "bottom " << x;
  EXPECT_EQ(f.at(1, 1), highlight);
  EXPECT_EQ(f.at(1, 28), highlight);
  EXPECT_EQ(f.at(107, 1), highlight);
  EXPECT_EQ(f.at(108, 1), top);      // the highlight's end point is not drawn
  EXPECT_EQ(f.at(110, 10), kBlack);  // 110 × 30 pixels, nothing beyond
  EXPECT_EQ(f.at(10, 30), kBlack);
}

TEST(PersonBox, DarkLargeBoxHasInnerBordersAndSeparator) {
  const uint32_t options = ChartOptions::kLarge | ChartOptions::kDark;
  const ChartMetrics m = ChartOptions::metrics_for(options);
  Fixture f(220, 80);
  // Drawn away from the origin, so that a coordinate not offset by the box's position would show.
  // The box is 200 by 62: its last column and row are 199 and 61, and the inner border lies one
  // pixel inside them.
  chart::draw_person_box(f.canvas, chart::kFemaleGradient, 5, 5, m, options);
  const Rgb light{251, 165, 232};
  EXPECT_EQ(f.at(5 + 50, 5 + 18), light);                // separator under the name
  EXPECT_EQ(f.at(5 + 50, 5 + 62 - 2), light);            // bottom - 1
  EXPECT_EQ(f.at(5 + 200 - 2, 5 + 30), light);           // right - 1
  EXPECT_EQ(f.at(5 + 50, 5 + 2), (Rgb{255, 222, 250}));  // dark top colour
}

TEST(PersonBox, RepeatMarkerCornersAndNotOnPrinters) {
  const ChartMetrics m = ChartOptions::metrics_for(ChartOptions::kMiddle);
  const uint32_t options = ChartOptions::kMiddle | ChartOptions::kLight;
  const Rgb red{253, 66, 67}, border{251, 165, 232};
  for (bool printing : {false, true}) {
    // A new image each time, as pixels of the marker left from the first pass would spoil the
    // printer's check.
    Fixture f(160, 40, false, printing);
    chart::draw_person_box(f.canvas, chart::kFemaleFlatMarker, 0, 0, m, options);
    const Rgb fill{255, 236, 251};
    // On a printer the places of the marker and of its border line both show the plain fill of the
    // box.
    if (printing) {
      EXPECT_EQ(f.at(145, 26), fill);
      EXPECT_EQ(f.at(138, 25), fill);
      continue;
    }
    // The marker is a triangle pointing right with its tip at (145, 26). In row y the last red
    // pixel is 145 - |y - 26|, so row 21 ends at 140 and row 20 at 139, which is why (140, 20) is
    // outside.
    for (Point p : {Point{139, 20}, Point{145, 26}, Point{139, 32}, Point{142, 26}, Point{140, 21}, Point{140, 31}})
      EXPECT_EQ(f.at(p.x, p.y), red) << p.x << "," << p.y;
    for (Point p : {Point{146, 26}, Point{140, 20}, Point{140, 32}, Point{145, 25}, Point{139, 33}, Point{139, 19}})
      EXPECT_NE(f.at(p.x, p.y), red) << p.x << "," << p.y;
    for (int y = 21; y <= 31; ++y) EXPECT_EQ(f.at(138, y), border) << y;
    EXPECT_NE(f.at(138, 32), border);  // the line's end point
    EXPECT_NE(f.at(138, 20), border);
  }
}

TEST(PersonBox, StylesByFlags) {
  ChartNode n;
  n.flags = ChartNode::kMale;
  EXPECT_EQ(chart::node_box_style(n), chart::kMaleGradient);
  // That the list is not empty is enough for the marker. The style is chosen from the node alone,
  // so the index 5 need not lead anywhere.
  n.aliases = {5};
  EXPECT_EQ(chart::node_box_style(n), chart::kMaleGradientMarker);
  n.flags |= ChartNode::kAlias;
  EXPECT_EQ(chart::node_box_style(n), chart::kMaleFlatMarker);
  // An attached node takes the root style only together with aliases; once they are cleared below,
  // it is a flat box.
  n.flags = ChartNode::kFemale | ChartNode::kAttached;
  EXPECT_EQ(chart::node_box_style(n), chart::kFemaleRootMarker);
  n.aliases.clear();
  EXPECT_EQ(chart::node_box_style(n), chart::kFemaleFlat);
  n.flags = 0;
  EXPECT_EQ(chart::node_box_style(n), chart::kUnknownSex);
  // With the same flags, the last argument alone decides between the root and the gradient style.
  EXPECT_EQ(chart::item_box_style(0x100, ChartNode::kFemale, false), chart::kFemaleRootMarker);
  EXPECT_EQ(chart::item_box_style(0x100, ChartNode::kFemale, true), chart::kFemaleGradientMarker);
  EXPECT_EQ(chart::item_box_style(0x80, ChartNode::kMale, true), chart::kMaleFlat);
  EXPECT_EQ(chart::item_box_style(0x40 | 0x100, ChartNode::kMale, true), chart::kMaleFlatMarker);
}

TEST(ConnectionLine, WuBlendedPairsAndEndPoints) {
  Fixture f(20, 10, true, false, kWhite);
  f.canvas.connection_line({0, 0}, {10, 3}, {kBlack});
  EXPECT_EQ(f.at(0, 0), kBlack);
  // A blended line draws its end point, unlike the plain lines tested further down.
  EXPECT_EQ(f.at(10, 3), kBlack);
  // Step 1: fraction 0.3 → weight 76; a dark pen on white gives the first
  // pixel 76 and the second 255 - 76. Step 4: 1.2 → one row down, weight 51.
  EXPECT_EQ(f.at(1, 0), (Rgb{76, 76, 76}));
  EXPECT_EQ(f.at(1, 1), (Rgb{179, 179, 179}));
  EXPECT_EQ(f.at(4, 1), (Rgb{51, 51, 51}));
  EXPECT_EQ(f.at(4, 2), (Rgb{204, 204, 204}));
  int changed = 0;
  for (uint32_t p : f.image.pixels) changed += p != chart::pixel_of(kWhite);
  // The two ends, and two pixels for each of the nine steps between them. None of the nine
  // heights, 0.3 to 2.7, is a whole number, so no step leaves one of its pixels white.
  EXPECT_EQ(changed, 2 + 2 * 9);
  // The same line drawn upwards is the same line.
  Fixture g(20, 10, true, false, kWhite);
  // Equality in every pixel means that the blending must not depend on the direction in which the
  // line is given.
  g.canvas.connection_line({10, 3}, {0, 0}, {kBlack});
  EXPECT_EQ(g.image.pixels, f.image.pixels);
}

TEST(ConnectionLine, LightPenOnDarkGroundSwapsTheWeights) {
  Fixture f(20, 10, true, false, kBlack);
  f.canvas.connection_line({0, 0}, {10, 3}, {kWhite});
  // The pixel nearer to the line takes 179 of 255 parts of the pen, and the other one 76, on
  // either ground. With a white pen on black these shares are the pixel values themselves; with a
  // black pen on white they are what is taken away from 255.
  EXPECT_EQ(f.at(1, 0), (Rgb{179, 179, 179}));
  EXPECT_EQ(f.at(1, 1), (Rgb{76, 76, 76}));
}

TEST(ConnectionLine, PlainWhereNothingIsBlended) {
  struct Case {
    Point a, b;
    chart::PenStyle style;
    bool anti_aliased;
  };
  // The first three run exactly through pixels, so there is nothing to blend even with
  // anti-aliasing on. The next two have a broken pen, and the last one has anti-aliasing switched
  // off.
  const Case cases[] = {
      {{0, 0}, {10, 10}, chart::PenStyle::kSolid, true},  // exact diagonal
      {{0, 5}, {30, 5}, chart::PenStyle::kSolid, true},   // horizontal
      {{3, 0}, {3, 9}, chart::PenStyle::kSolid, true},    // vertical
      {{0, 0}, {30, 7}, chart::PenStyle::kDashed, true},  // dashed pen
      {{0, 0}, {30, 7}, chart::PenStyle::kDotted, true},  // dotted pen
      {{0, 0}, {30, 7}, chart::PenStyle::kSolid, false},  // fast lines
  };
  for (const Case& c : cases) {
    Fixture f(40, 12, c.anti_aliased, false, kWhite);
    f.canvas.connection_line(c.a, c.b, {kBlack, c.style});
    // A blended pixel would be some grey, so finding only pure black and pure white proves that
    // the plain walk was taken.
    for (uint32_t p : f.image.pixels) ASSERT_TRUE(p == 0 || p == 0xFFFFFF) << c.b.x << "," << c.b.y;
    EXPECT_EQ(f.at(c.a.x, c.a.y), kBlack);
    EXPECT_EQ(f.at(c.b.x, c.b.y), kWhite) << "the end point is not drawn";
  }
  Fixture diagonal(12, 12, true, false, kWhite);
  diagonal.canvas.connection_line({0, 0}, {10, 10}, {kBlack});
  for (int i = 0; i < 10; ++i) EXPECT_EQ(diagonal.at(i, i), kBlack);
  Fixture dashed(40, 3, false, false, kWhite);
  dashed.canvas.line({0, 1}, {40, 1}, {kBlack, chart::PenStyle::kDashed});
  // The first dash ends with pixel 17, the gap begins at 18, and by 24 the next dash has begun.
  EXPECT_EQ(dashed.at(17, 1), kBlack);
  EXPECT_EQ(dashed.at(18, 1), kWhite);
  EXPECT_EQ(dashed.at(24, 1), kBlack);
}

TEST(ConnectionLine, ClippedLinesMatchTheWholeLine) {
  // A long line seen through a small image is the same as the part of the
  // whole line drawn into a large one: the walk skips to the visible part.
  // Also short flat and steep lines that cross an edge of the image inside
  // it: the row or column of pixels at the edge is whole.
  const std::pair<Point, Point> lines[] = {{{-1000, -30}, {40, 30}}, {{-1000, -600}, {40, 30}}, {{45, -900}, {40, 30}},
                                           {{-5, -2}, {49, 8}},      {{0, 45}, {49, 53}},       {{40, -1}, {-10, 6}},
                                           {{-3, 0}, {10, 49}},      {{45, 3}, {52, 40}}};
  for (bool anti_aliased : {true, false}) {
    for (const auto& [from, to] : lines) {
      Fixture part(50, 50, anti_aliased, false, kWhite);
      part.canvas.connection_line(from, to, {kBlack});
      // The shift that brings both ends of the line to coordinates of zero or more. For the line
      // from (-1000, -30) to (40, 30) it is 1000 and 30, and the large image becomes 1050 by 80,
      // so nothing of that line is clipped.
      const int ox = std::max(0, -std::min(from.x, to.x)), oy = std::max(0, -std::min(from.y, to.y));
      Fixture whole(ox + std::max({50, from.x + 1, to.x + 1}), oy + std::max({50, from.y + 1, to.y + 1}), anti_aliased,
                    false, kWhite);
      whole.canvas.connection_line({from.x + ox, from.y + oy}, {to.x + ox, to.y + oy}, {kBlack});
      for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 50; ++x) {
          // Pixel (x, y) of the small image is pixel (x + ox, y + oy) of the large one. Any
          // difference means that skipping to the visible part has changed the rounding along the
          // line.
          ASSERT_EQ(part.at(x, y), whole.at(x + ox, y + oy))
              << x << "," << y << " aa " << anti_aliased << " from " << from.x << "," << from.y;
        }
      }
    }
  }
  Fixture plain(50, 50, false, false, kWhite);
  // The ends are 200,000 pixels apart and both far outside; the visible part of the row must still
  // be filled from edge to edge.
  plain.canvas.line({-100000, 25}, {100000, 25}, {kBlack});
  for (int x = 0; x < 50; ++x) EXPECT_EQ(plain.at(x, 25), kBlack);
}

TEST(BoxContent, NameCutToTheLastWholeCharacter) {
  const uint32_t options = kSmallLight;
  const ChartMetrics m = ChartOptions::metrics_for(options);
  Fixture f(120, 40);
  ChartNode n;
  n.flags = ChartNode::kMale;
  n.name = u"Abcdefghijklmnopqrstu";
  n.life_span = "1850 - +";
  const Rect box = chart::box_rect(0, 0, m);
  chart::draw_box_content(f.canvas, n, box, chart::box_colors(chart::kMaleGradient, true), m, {options});
  ASSERT_EQ(f.texts.size(), 2u);
  // Limit 108: 15 characters of 7 pixels fit, the 16th does not.
  EXPECT_EQ(f.texts[0].text, "Abcdefghijklmno");
  // Centred in the box, whose last column is 109: (109 - 105 + 1) / 2 = 2 in whole numbers.
  EXPECT_EQ(f.texts[0].x, (109 - 105 + 1) / 2);
  EXPECT_EQ(f.texts[0].top, 3);
  EXPECT_EQ(f.texts[0].font, (chart::ChartFont{chart::FontFace::kSans, 12}));
  EXPECT_EQ(n.name, u"Abcdefghijklmnopqrstu");  // only the drawn copy is cut
  // The life span is put in brackets, and its plus sign is drawn as a dagger.
  EXPECT_EQ(f.texts[1].text, "(1850 - \u2020)");
  EXPECT_EQ(f.texts[1].top, 13);
  EXPECT_FALSE(f.texts[1].clipped);
}

TEST(BoxContent, TextWidthNeverSplitsASurrogatePair) {
  FixedMeasurer m;
  std::u16string s = u"ab\U0001F600c";
  // text_width shortens the string it is given and returns the width of what is left. Two
  // characters take 14 and a third would take 21, over the limit of 20.
  EXPECT_EQ(chart::text_width(m, {}, s, 20), 14);
  EXPECT_EQ(s, u"ab");
  std::u16string whole = u"abc";
  // The limit itself still fits: three characters of 7 are exactly 21, so nothing is cut.
  EXPECT_EQ(chart::text_width(m, {}, whole, 21), 21);
  EXPECT_EQ(whole, u"abc");
}

TEST(BoxContent, LargeBoxDetailLines) {
  const uint32_t options = ChartOptions::kLarge | ChartOptions::kLight;
  const ChartMetrics m = ChartOptions::metrics_for(options);
  struct Case {
    std::vector<std::string> details;
    uint32_t flags;
    std::vector<std::string> lines;
    bool short_line;
  };
  // The first two details make the line with the star, the next two the line with the dagger, and
  // the fifth a line of its own. A comma is written only before a second part that is not empty. A
  // question mark alone gives a bare dagger, and where both parts are empty, as in the second
  // case, there is no dagger line.
  const Case cases[] = {
      {{"1850", "Budapest", "?", "", ""}, 0, {"* 1850,Budapest", "\u2020 "}, true},
      {{"", "", "", "", ""}, ChartNode::kDiedYoung, {"* "}, true},
      {{"1850", "", "1901", "Pest", "smith"}, ChartNode::kDiedYoung, {"* 1850", "\u2020 1901,Pest", "smith"}, false},
      {{"", "Eger", "", "Vác", ""}, 0, {"* ,Eger", "\u2020 ,Vác"}, false},
  };
  for (const Case& c : cases) {
    Fixture f(220, 80, false, false, kWhite);
    ChartNode n;
    n.flags = ChartNode::kFemale | c.flags;
    n.name = u"Anna";
    n.set_details(c.details);
    const Rect box = chart::box_rect(0, 0, m);
    const chart::BoxColors colors = chart::box_colors(chart::kFemaleGradient, true);
    chart::draw_box_content(f.canvas, n, box, colors, m, {options});
    // One text more than the detail lines, as the name comes first. The loop below reads the texts
    // by index, so a wrong count must end the test here.
    ASSERT_EQ(f.texts.size(), c.lines.size() + 1) << c.lines[0];
    EXPECT_EQ(f.texts[0].font, (chart::ChartFont{chart::FontFace::kDialog, 14}));  // the full chart's name
    for (size_t i = 0; i < c.lines.size(); ++i) {
      const Text& t = f.texts[i + 1];
      EXPECT_EQ(t.text, c.lines[i]);
      // The lines are 13 pixels apart from row 20 on, so the third one starts at 46.
      EXPECT_EQ(t.top, 20 + 13 * static_cast<int>(i));
      EXPECT_EQ(t.x, 6);
      EXPECT_TRUE(t.clipped);
      // The third line reaches down to where the repeat marker is drawn, so its clip ends 8 pixels
      // before the marker's left edge. The others may run to 200 - 1 - 6 - 1 = 192.
      EXPECT_EQ(t.clip.right, i == 2 ? m.marker_left - 7 - 1 : 200 - 1 - 6 - 1);
      EXPECT_EQ(t.clip.bottom, 60);
    }
    // Died young without occupations: a short line in the dark border colour.
    const int y = (46 + 61) / 2;
    // The short line takes the place of the fifth detail, so the third case, flagged but with an
    // occupation, has none.
    const bool drawn = c.flags & ChartNode::kDiedYoung && c.details[4].empty();
    EXPECT_EQ(f.at(14, y) == colors.dark_border, drawn);
    EXPECT_EQ(f.at(23, y) == colors.dark_border, drawn);
    // The line ends before column 24, so this pixel keeps another colour in every case.
    EXPECT_NE(f.at(24, y), colors.dark_border);
    (void)c.short_line;
  }
}

TEST(PhotoPlacement, ScaledToTheBoxHeightAndNarrowedWhenWide) {
  const ChartMetrics m = ChartOptions::metrics_for(ChartOptions::kPhotoBoxes);
  const Rect box = chart::box_rect(0, 0, m);
  struct Case {
    int w, h;
    bool printing;
    Rect expect;
  };
  // The rectangles include their right and bottom edges: 2 to 48 is 47 columns and 19 to 49 is 31
  // rows. Rows 19 to 49 have the same middle, 34, as the full height from 2 to 67. On a printer
  // the picture at full height ends one row sooner, while the narrowed one stays the same.
  const Case cases[] = {
      {300, 200, false, {2, 19, 48, 49}},  // 100 wide at full height: 47 × 31, centred
      {300, 200, true, {2, 19, 48, 49}},
      {40, 100, false, {2, 2, 27, 67}},  // narrow: 26 wide, full height
      {40, 100, true, {2, 2, 27, 66}},
      {48, 67, false, {2, 2, 49, 67}},  // exactly 48 wide stays 48
      {0, 10, false, {}},               // no size: nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chart::photo_rect(box, c.w, c.h, c.printing), c.expect) << c.w << "x" << c.h << " " << c.printing;
  }
}

// Every row against every edge: the rule the fill keeps, walked in full.
void fill_every_edge(RasterImage& image, const Rect& clip, const std::vector<Point>& pts, Rgb color) {
  const auto put = [&](int64_t l, int64_t r, int y) {
    for (int64_t x = std::max<int64_t>(l, clip.left); x <= std::min<int64_t>(r, clip.right); ++x)
      image.set_pixel(static_cast<int>(x), y, color);
  };
  // Rounds down for negative values too, where the built-in division rounds towards zero: -7 / 2
  // gives -3 with a remainder, the signs differ, and the result becomes -4.
  const auto floor_div = [](int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
  for (int y = clip.top; y <= clip.bottom; ++y) {
    std::vector<std::pair<double, std::pair<int64_t, int64_t>>> xs;
    for (size_t i = 0; i < pts.size(); ++i) {
      // The modulo joins the last point to the first, which closes the outline.
      Point a = pts[i], b = pts[(i + 1) % pts.size()];
      // A horizontal edge has no single crossing with its row, so it is drawn whole and left out
      // of the pairs.
      if (a.y == b.y) {
        if (a.y == y) put(std::min(a.x, b.x), std::max(a.x, b.x), y);
        continue;
      }
      // From here on a is the end with the smaller y, so den below is positive.
      if (a.y > b.y) std::swap(a, b);
      if (y == a.y) put(a.x, a.x, y);
      if (y == b.y) put(b.x, b.x, y);
      // An edge counts from its first row up to but not including its last. A corner between two
      // edges that go on in the same direction is then counted once, which keeps the number of
      // crossings in a row even.
      if (y < a.y || y >= b.y) continue;
      const int64_t den = int64_t{b.y} - a.y;
      // The crossing's x multiplied by den, kept as a whole number so that the rounding below is
      // exact.
      const int64_t num = int64_t{a.x} * den + (int64_t{y} - a.y) * (int64_t{b.x} - a.x);
      // The crossing itself serves for sorting. With it go its value rounded up, used when it
      // opens a span, and rounded down, used when it closes one: a crossing at 2.5 starts a span
      // at 3 or ends one at 2, so only pixels within the outline are filled.
      xs.push_back({static_cast<double>(num) / static_cast<double>(den), {-floor_div(-num, den), floor_div(num, den)}});
    }
    std::sort(xs.begin(), xs.end());
    // The first crossing opens a span and the second closes it, then the third and the fourth, and
    // so on. The part between two spans stays empty.
    for (size_t i = 0; i + 1 < xs.size(); i += 2) put(xs[i].second.first, xs[i + 1].second.second, y);
  }
}

// Outlines far larger than the clip, zigzagging across it and beside it
// (as a family of a thousand generations does in a window of eight): the
// same pixels as a walk of every edge in every row.
// Fills of every width up to beyond the copied runs, clipped and not: each
// pixel of the rectangle within the clip takes the colour, no other changes.
TEST(RasterFill, EveryPixelOfTheRectangleWithinTheClipAndNoOther) {
  FixedMeasurer measurer;
  const Rect clips[] = {{0, 0, 199, 9}, {3, 2, 150, 7}};
  for (const Rect& clip : clips) {
    // The widths run past the right edge of the second clip, which is 150.
    for (int width = 1; width <= 170; ++width) {
      RasterImage image(200, 10, {1, 2, 3});
      RasterCanvas canvas(image, measurer, false);
      canvas.set_clip(clip);
      // The left edge moves with the width from -2 to 4, so the rectangle starts outside the
      // image, at its edge or inside. Width 9, for example, covers columns 0 to 8, as 9 % 7 is 2.
      const Rect r{-2 + width % 7, 1, -2 + width % 7 + width - 1, 8};
      canvas.fill_rect(r, {9, 9, 9});
      for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
          // The rule is worked out anew for every pixel, so one written too many is caught as well
          // as one left out.
          const bool in = r.contains(x, y) && clip.contains(x, y);
          const Rgb want = in ? Rgb{9, 9, 9} : Rgb{1, 2, 3};
          ASSERT_EQ(image.get_pixel(x, y), want) << width << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(RasterPolygon, FillOfALongOutlineMatchesEveryEdgeInEveryRow) {
  // A fixed seed: the generator gives the same numbers in each run, so a round that fails can be
  // repeated.
  std::mt19937 rng(5);
  int filled = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<Point> pts;
    const int steps = 2 + static_cast<int>(rng() % 60);
    const int x0 = -400 + static_cast<int>(rng() % 300), step = 5 + static_cast<int>(rng() % 40);
    // Heights from -300 to 299, far above and below the image of 150 rows.
    const auto y_at = [&] { return -300 + static_cast<int>(rng() % 600); };
    // Along the high edges to the right, back along the low ones.
    std::vector<int> high(steps), low(steps);
    for (int k = 0; k < steps; ++k) {
      high[k] = y_at();
      // The low edge is always 1 to 200 below the high one at the same step, so the outline has
      // some height at each of its steps.
      low[k] = high[k] - 1 - static_cast<int>(rng() % 200);
    }
    for (int k = 0; k < steps; ++k)
      pts.insert(pts.end(), {{x0 + k * step, high[k]}, {x0 + k * step + step / 2, high[k]}});
    for (int k = steps - 1; k >= 0; --k)
      pts.insert(pts.end(), {{x0 + k * step + step / 2, low[k]}, {x0 + k * step, low[k]}});
    if (round % 3 == 0) pts.push_back({x0 + static_cast<int>(rng() % 700), y_at()});  // a diagonal or two
    // The clip starts within 0 to 59 by 0 to 39 and ends within 60 to 159 by 40 to 119. It is
    // never empty and stays inside the image of 200 by 150, so the model never sets a pixel
    // outside it.
    const Rect clip{static_cast<int>(rng() % 60), static_cast<int>(rng() % 40), 60 + static_cast<int>(rng() % 100),
                    40 + static_cast<int>(rng() % 80)};
    RasterImage expect(200, 150), got(200, 150);
    fill_every_edge(expect, clip, pts, {9, 9, 9});
    FixedMeasurer measurer;
    RasterCanvas canvas(got, measurer, false);
    canvas.set_clip(clip);
    canvas.fill_polygon(pts, {9, 9, 9});
    // The whole images are compared, so pixels outside the clip must be unchanged too.
    ASSERT_EQ(got.pixels, expect.pixels) << "round " << round;
    filled += static_cast<int>(std::count(got.pixels.begin(), got.pixels.end(), chart::pixel_of({9, 9, 9})));
  }
  // Without this the test would also pass if every outline missed its clip and both images stayed
  // empty.
  EXPECT_GT(filled, 100000);  // the outlines do cross the clip
}

TEST(PhotoCache, LoadsOnDemandKeepsWhatIsDrawnAndRetriesFailures) {
  const uint32_t options = ChartOptions::kPhotoBoxes | ChartOptions::kLight;
  const ChartMetrics m = ChartOptions::metrics_for(options);
  std::vector<std::string> loads;
  // The loader records each call, so the sizes checked below count attempts, failed ones included.
  chart::ChartPhotoCache cache(2, [&](const std::string& name) -> std::optional<chart::ChartPicture> {
    loads.push_back(name);
    if (name == "empty") return chart::ChartPicture{0, 10, {}};
    if (name == "missing") return std::nullopt;
    return chart::ChartPicture{300, 200, std::vector<uint32_t>(300 * 200, 0x0A141E)};
  });
  Fixture f(240, 80);
  const Rect box = chart::box_rect(0, 0, m);
  EXPECT_TRUE(cache.draw(f.canvas, box, 7, "a.jpg"));
  // The picture of 300 by 200 lands on columns 2 to 48 and rows 19 to 49, as in the placement
  // table. Two opposite corners are checked, then a pixel just outside each.
  EXPECT_EQ(f.at(2, 19), (Rgb{10, 20, 30}));
  EXPECT_EQ(f.at(48, 49), (Rgb{10, 20, 30}));
  EXPECT_EQ(f.at(49, 49), kBlack);
  EXPECT_EQ(f.at(2, 18), kBlack);
  EXPECT_TRUE(cache.draw(f.canvas, box, 7, "a.jpg"));
  EXPECT_EQ(loads.size(), 1u);                          // held
  EXPECT_FALSE(cache.draw(f.canvas, box, 8, "empty"));  // a picture of no size is a failed load
  EXPECT_FALSE(cache.draw(f.canvas, box, 8, "empty"));
  // One load for the first picture and two for the failed one: a failure is not remembered, so a
  // file that turns up later can still be shown.
  EXPECT_EQ(loads.size(), 3u);  // tried again
  EXPECT_FALSE(cache.draw(f.canvas, box, 9, "missing"));
  // There is still room, as the failed loads took none of the two places. This picture takes the
  // last one.
  EXPECT_TRUE(cache.draw(f.canvas, box, 10, "b.jpg"));
  EXPECT_FALSE(cache.draw(f.canvas, box, 11, "c.jpg"));  // full
  EXPECT_EQ(cache.loaded(), 2);
  cache.release_unused();  // both were drawn since the start
  EXPECT_EQ(cache.loaded(), 2);
  // Only key 10 is drawn between the two releases, so key 7 is the one let go, and its place is
  // free for key 11.
  EXPECT_TRUE(cache.draw(f.canvas, box, 10, "b.jpg"));
  cache.release_unused();  // 7 was not drawn in this round
  EXPECT_EQ(cache.loaded(), 1);
  EXPECT_TRUE(cache.draw(f.canvas, box, 11, "c.jpg"));
}

TEST(PhotoCache, APaintWithABudgetDecodesOneAndLeavesTheRestForTheNext) {
  const ChartMetrics m = ChartOptions::metrics_for(ChartOptions::kPhotoBoxes);
  int loads = 0;
  chart::ChartPhotoCache cache(4, [&loads](const std::string&) -> std::optional<chart::ChartPicture> {
    ++loads;
    return chart::ChartPicture{2, 2, std::vector<uint32_t>(4, 0x0A141E)};
  });
  // A budget of zero is used up by the first load. That one load is still allowed, so every paint
  // gets at least one new picture on the screen.
  cache.set_load_budget(std::chrono::steady_clock::duration::zero());
  Fixture f(240, 80);
  const Rect box = chart::box_rect(0, 0, m);
  cache.release_unused();  // a paint begins
  EXPECT_TRUE(cache.draw(f.canvas, box, 1, "a.jpg"));
  EXPECT_FALSE(cache.deferred());
  // The second picture of the same paint is put off rather than failed. deferred() tells the
  // caller that another paint is needed to finish.
  EXPECT_FALSE(cache.draw(f.canvas, box, 2, "b.jpg"));
  EXPECT_TRUE(cache.deferred());
  EXPECT_TRUE(cache.draw(f.canvas, box, 1, "a.jpg"));  // a held one is drawn
  cache.release_unused();
  // A new paint clears the mark and allows a load again. It goes to the second picture, as the
  // first is still held, and that makes two loads in all.
  EXPECT_FALSE(cache.deferred());
  EXPECT_TRUE(cache.draw(f.canvas, box, 2, "b.jpg"));
  EXPECT_TRUE(cache.draw(f.canvas, box, 1, "a.jpg"));
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(cache.loaded(), 2);
}

TEST(PhotoCache, CapacityAndPaths) {
  // Worked out: (5 + 2) × (15 + 2) + 1 = 120.
  EXPECT_EQ(chart::ChartPhotoCache::capacity_for(1920, 1080), (1920 / 340 + 2) * (1080 / 72 + 2) + 1);
  // Backslashes in the stored name become slashes, and the folder gets a slash only where it has
  // none.
  EXPECT_EQ(chart::photo_path("/media/", "defpic\\p1.jpg"), "/media/defpic/p1.jpg");
  EXPECT_EQ(chart::photo_path("/media", "defpic\\p1.jpg"), "/media/defpic/p1.jpg");
}

TEST(BoxContent, PhotoBoxNameMovesBesideThePicture) {
  const uint32_t options = ChartOptions::kPhotoBoxes | ChartOptions::kLight;
  const ChartMetrics m = ChartOptions::metrics_for(options);
  Fixture f(240, 80);
  int drawn = 0;
  struct Source final : chart::PhotoSource {
    // A local struct cannot use the variables of the function around it, so the counter is reached
    // through a pointer.
    int* drawn;
    // Counts only calls that pass the person's id as the key and the photo name as it was stored,
    // backslash included. Returning true reports the picture as drawn.
    bool draw(chart::ChartCanvas&, const Rect&, int key, const std::string& name) override {
      *drawn += key == 42 && name == "defpic\\a.png";
      return true;
    }
  } source;
  source.drawn = &drawn;
  ChartNode n;
  n.flags = ChartNode::kMale;
  n.person_id = 42;
  n.set_photo("defpic\\a.png");
  n.name = std::u16string(40, u'x');
  chart::draw_box_content(f.canvas, n, chart::box_rect(0, 0, m), chart::box_colors(chart::kMaleGradient, true), m,
                          {options, chart::ChartKind::kTreeOrGenera, &source});
  EXPECT_EQ(drawn, 1);
  // Limit 229 - 53 = 176: 25 characters.
  EXPECT_EQ(f.texts[0].text, std::string(25, 'x'));
  // The picture takes its room from the width before centring: (229 - 175 - 51) / 2 = 1, and 52
  // more make 53.
  EXPECT_EQ(f.texts[0].x, (229 - 175 - 51) / 2 + 52);
  EXPECT_EQ(f.texts[0].font, (chart::ChartFont{chart::FontFace::kDialog, 12}));
  // The details of a large box without a picture start at 6; here they are 52 further to the
  // right.
  EXPECT_EQ(f.texts[1].x, 58);  // details beside the picture
}

}  // namespace
