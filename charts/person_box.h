// The box of one person on a chart: its style (colours, gradient or flat
// fill, repeat marker), its frame, and its content (picture, name, life
// span or detail lines), drawn through a ChartCanvas.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "charts/chart_canvas.h"
#include "model/chart_graph.h"
#include "model/options.h"

namespace chart {

// Box styles; the numbers are the ids the styles are known by.
enum BoxStyle : int {
  kMaleGradient = 28501,
  kMaleGradientMarker = 28502,
  kMaleFlatMarker = 28503,
  kMaleFlat = 28504,
  kFemaleGradient = 28505,
  kFemaleGradientMarker = 28506,
  kFemaleFlatMarker = 28507,
  kFemaleFlat = 28508,
  kFemaleRootMarker = 28509,  // flat, with marker
  kUnknownSex = 28510,
};

struct BoxColors {
  Rgb top;
  Rgb bottom;
  Rgb highlight;
  Rgb light_border;
  Rgb dark_border;
  Rgb marker;
  Rgb text;
  bool has_marker = false;
};

BoxColors box_colors(int style, bool light);

// The full chart's choice, by the node's own flags.
int node_box_style(const ChartNode& node);
// The tree and genera charts' choice, by the box's flags (ChartItem) and
// the node's sex; has_parent_box: the box has a father or a mother box.
int item_box_style(int32_t item_flags, uint32_t node_flags, bool has_parent_box);

// Box rectangle of a corner, edges included.
inline Rect box_rect(int left, int top, const ChartMetrics& m) {
  return {left, top, left + m.box_width - 1, top + m.box_height - 1};
}

// Frame, fill and marker of one box with its top-left corner at (left, top),
// in the brightness and box size of the option word.
void draw_person_box(ChartCanvas& canvas, int style, int left, int top, const ChartMetrics& m, uint32_t options);

// The width of the text in the font; when it is wider than max_width the
// text is cut before the first character that does not fit, and the width
// of what is left is given.
int text_width(const TextMeasurer& measurer, const ChartFont& font, std::u16string& text, int max_width);

// Cuts the text to at most n UTF-16 units, never inside a surrogate pair.
void cut_text(std::u16string& text, size_t n);

// "+" shown as a dagger.
std::u16string with_daggers(std::string_view utf8);

// Which chart draws: the full chart's names are larger in large boxes.
enum class ChartKind { kFull, kTreeOrGenera };

// The name font of a box size and chart; the detail font of large boxes.
ChartFont name_font(uint32_t options, ChartKind kind);
constexpr ChartFont kDetailFont{FontFace::kSans, 12};

// The picture area of a photo box for a picture of pw × ph pixels: the
// picture is scaled to the box's height, and narrowed to 47 pixels and
// centred when it would be wider than 48. Empty for a picture of no size.
Rect photo_rect(const Rect& box, int pw, int ph, bool printing);

// Where the box content's picture comes from (the photo cache); it draws
// the picture for the key into the box and says whether it did.
class PhotoSource {
 public:
  virtual ~PhotoSource() = default;
  virtual bool draw(ChartCanvas& canvas, const Rect& box, int key, const std::string& stored_name) = 0;
};

struct BoxContentOptions {
  uint32_t options = ChartOptions::kInitial;
  ChartKind kind = ChartKind::kFull;
  // Pictures drawn with the box (fast lines); with anti-aliased lines they
  // come in a pass of their own after the canvas.
  PhotoSource* photos = nullptr;
};

// The box content of one node in the box (algorithm of the charts' paint):
// picture, name, life span or detail lines. The colours are the style's.
void draw_box_content(ChartCanvas& canvas, const ChartNode& node, const Rect& box, const BoxColors& colors,
                      const ChartMetrics& m, const BoxContentOptions& o);

}  // namespace chart
