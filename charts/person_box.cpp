/*
 * Chooses the look of a person's box and paints it: flags become a style id, the id a colour set,
 * and frame, name and life data are drawn in those colours through the canvas. The option word
 * fixes the box size, which decides between one life span line and separate detail lines, and
 * whether room is kept for a picture. Frame and content are separate calls; the frame call fills
 * the box, so it has to come before the content.
 */
#include "charts/person_box.h"

#include <algorithm>

#include "charts/person_tree_layout.h"
#include "store/strutil.h"

namespace chart {

namespace {

constexpr Rgb kMaleText{28, 55, 185};
constexpr Rgb kFemaleText{222, 56, 56};
constexpr Rgb kOtherText{96, 96, 96};
constexpr size_t kMaxDetailChars = 333;

bool has_marker(int style) {
  return style == kMaleGradientMarker || style == kMaleFlatMarker || style == kFemaleGradientMarker ||
         style == kFemaleFlatMarker || style == kFemaleRootMarker;
}

// The order counts: a test such as size >= kLarge takes photo boxes for large ones too.
enum class Size { kSmall, kMiddle, kLarge, kPhoto };

// The same order as the metrics: the first size bit set, else the largest.
Size size_of(uint32_t options) {
  if (options & ChartOptions::kSmall) return Size::kSmall;
  if (options & ChartOptions::kMiddle) return Size::kMiddle;
  if (options & ChartOptions::kLarge) return Size::kLarge;
  return Size::kPhoto;
}

}  // namespace

// An id outside the list gets the grey set of the default case. Flat styles have top equal to
// bottom, so the frame's gradient loop paints them in one colour without a branch of its own.
BoxColors box_colors(int style, bool light) {
  const auto pick = [light](Rgb l, Rgb d) { return light ? l : d; };
  BoxColors c;
  c.has_marker = has_marker(style);
  switch (style) {
    case kMaleGradient:
    case kMaleGradientMarker:
      c.top = pick({207, 250, 255}, {201, 247, 255});
      c.bottom = pick({181, 229, 249}, {172, 218, 240});
      c.highlight = {206, 249, 255};
      break;
    case kMaleFlatMarker:
    case kMaleFlat:
      c.top = c.bottom = pick({225, 249, 254}, {202, 248, 255});
      c.highlight = {225, 249, 254};
      break;
    case kFemaleGradient:
    case kFemaleGradientMarker:
      c.top = pick({255, 224, 252}, {255, 222, 250});
      c.bottom = pick({255, 193, 251}, {246, 184, 239});
      c.highlight = {255, 231, 251};
      break;
    case kFemaleFlatMarker:
    case kFemaleFlat:
    case kFemaleRootMarker:
      c.top = c.bottom = pick({255, 236, 251}, {255, 223, 251});
      c.highlight = {255, 236, 251};
      break;
    default:
      c.top = {249, 249, 249};
      c.bottom = {226, 226, 226};
      c.highlight = {244, 244, 244};
      c.light_border = {208, 208, 208};
      c.dark_border = {153, 153, 153};
      c.text = kOtherText;
      return c;
  }
  // Works by number: the male ids, 28501 to 28504, come before the female ones, and kUnknownSex
  // has already returned. A male style numbered above kMaleFlat would get the female colours.
  const bool male = style <= kMaleFlat;
  c.light_border = male ? Rgb{147, 205, 234} : Rgb{251, 165, 232};
  c.dark_border = male ? Rgb{52, 120, 219} : Rgb{251, 75, 131};
  c.marker = male ? Rgb{52, 120, 219} : Rgb{253, 66, 67};
  c.text = male ? kMaleText : kFemaleText;
  return c;
}

// An alias outranks attached. An attached man with aliases takes the gradient style with marker,
// an attached woman with aliases the flat one, kFemaleRootMarker.
int node_box_style(const ChartNode& n) {
  const bool alias = n.flags & ChartNode::kAlias, attached = n.flags & ChartNode::kAttached;
  const bool repeats = !n.aliases.empty();
  if (n.flags & ChartNode::kMale) {
    if (alias) return kMaleFlatMarker;
    if (attached) return repeats ? kMaleGradientMarker : kMaleFlat;
    return repeats ? kMaleGradientMarker : kMaleGradient;
  }
  if (n.flags & ChartNode::kFemale) {
    if (alias) return kFemaleFlatMarker;
    if (attached) return repeats ? kFemaleRootMarker : kFemaleFlat;
    return repeats ? kFemaleGradientMarker : kFemaleGradient;
  }
  return kUnknownSex;
}

// The order of the tests ranks the flags: a repeat box is flat with a marker whatever else is set,
// and a partner who has repeats shows the marker. has_parent_box matters only for a woman with
// repeats.
int item_box_style(int32_t item_flags, uint32_t node_flags, bool has_parent_box) {
  if (node_flags & ChartNode::kMale) {
    if (item_flags & ChartItem::kRepeat) return kMaleFlatMarker;
    if (item_flags & ChartItem::kHasRepeats) return kMaleGradientMarker;
    if (item_flags & ChartItem::kPartner) return kMaleFlat;
    return kMaleGradient;
  }
  if (node_flags & ChartNode::kFemale) {
    if (item_flags & ChartItem::kRepeat) return kFemaleFlatMarker;
    if (item_flags & ChartItem::kHasRepeats) return has_parent_box ? kFemaleGradientMarker : kFemaleRootMarker;
    if (item_flags & ChartItem::kPartner) return kFemaleFlat;
    return kFemaleGradient;
  }
  return kUnknownSex;
}

void draw_person_box(ChartCanvas& canvas, int style, int left, int top, const ChartMetrics& m, uint32_t options) {
  const BoxColors c = box_colors(style, (options & ChartOptions::kLight) != 0);
  const int right = left + m.box_width - 1, bottom = top + m.box_height - 1;
  // The stripes end just above the bottom edge, and the rows left over at the top get the plain
  // top colour. A box 60 high gives stripe 4, n = 57 / 4 = 14 and first = 59 - 56 = 3: stripes on
  // rows 3 to 58, row 59 left to the frame.
  const int stripe = std::max(2, m.box_height * 667 / 10000);
  const int n = std::max(1, (m.box_height - 3) / stripe);
  const int first = m.box_height - 1 - n * stripe;
  canvas.fill_rect({left, top, right - 1, top + first - 1}, c.top);
  for (int j = 0; j < n; ++j) {
    // k falls from n to 1, so the first stripe is the pure top colour and the last still holds one
    // part of it. With n = 14, top 207 and bottom 181 it gets (207 + 181 * 13) / 14 = 182.
    const int k = n - j;
    const auto ch = [&](uint8_t t, uint8_t b) { return static_cast<uint8_t>((t * k + b * (n - k)) / n); };
    const Rgb band{ch(c.top.r, c.bottom.r), ch(c.top.g, c.bottom.g), ch(c.top.b, c.bottom.b)};
    const int y = top + first + j * stripe;
    canvas.fill_rect({left, y, right - 1, std::min(y + stripe - 1, bottom - 1)}, band);
  }
  const Pen highlight{c.highlight}, light_pen{c.light_border}, dark{c.dark_border};
  canvas.line({left + 1, bottom - 1}, {left + 1, top + 1}, highlight);
  canvas.line({left + 1, top + 1}, {right - 1, top + 1}, highlight);
  if (size_of(options) >= Size::kLarge) {
    canvas.line({left + 1, bottom - 1}, {right - 1, bottom - 1}, light_pen);
    canvas.line({right - 1, bottom - 1}, {right - 1, top}, light_pen);
    canvas.line({left + 1, top + 18}, {right - 1, top + 18}, light_pen);
  }
  canvas.line({left, bottom}, {left, top}, light_pen);
  canvas.line({left, top}, {right, top}, light_pen);
  canvas.line({right, top}, {right, bottom}, dark);
  canvas.line({right, bottom}, {left, bottom}, dark);
  if (c.has_marker && !canvas.printing()) {
    const Point tri[3] = {{left + m.marker_left, top + m.marker_top},
                          {left + m.marker_right, (2 * top + m.marker_top + m.marker_bottom) / 2},
                          {left + m.marker_left, top + m.marker_bottom}};
    canvas.fill_polygon(tri, c.marker);
    canvas.line({left + m.marker_left - 1, top + m.marker_top + 1}, {left + m.marker_left - 1, top + m.marker_bottom},
                light_pen);
  }
}

// Widths are added up per UTF-16 unit. With units 7 wide and max_width 20 two fit, the third would
// make 21, so the text is cut to two and 14 is returned. The string is changed in place, which is
// why the name is copied before it is measured.
int text_width(const TextMeasurer& measurer, const ChartFont& font, std::u16string& text, int max_width) {
  int width = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const int w = measurer.char_width(font, text[i]);
    if (width + w > max_width) {
      cut_text(text, i);
      break;
    }
    width += w;
  }
  return width;
}

void cut_text(std::u16string& s, size_t n) {
  if (s.size() <= n) return;
  // A high surrogate just before the cut would lose its other half, so it goes too: a limit of 5
  // with such a unit at index 4 leaves 4 units.
  if (n > 0 && s[n - 1] >= 0xD800 && s[n - 1] <= 0xDBFF) --n;
  s.resize(n);
}

std::u16string with_daggers(std::string_view utf8) {
  std::u16string s = strutil::utf8_to_wide(utf8);
  std::replace(s.begin(), s.end(), u'+', u'\u2020');
  return s;
}

ChartFont name_font(uint32_t options, ChartKind kind) {
  const Size size = size_of(options);
  if (size == Size::kSmall) return {FontFace::kSans, 12};
  const bool large = size >= Size::kLarge;
  return {FontFace::kDialog, kind == ChartKind::kFull && large ? 14 : 12};
}

Rect photo_rect(const Rect& box, int pw, int ph, bool printing) {
  if (pw <= 0 || ph <= 0) return {};
  int x0 = box.left + 2, y0 = box.top + 2;
  int y1 = box.bottom - 2 + (printing ? 0 : 1);
  // x1 and y1 lie one past the end; the return takes one off. For a box at (0, 0) with bottom 59
  // on screen, y0 is 2 and y1 is 58. A picture of 100 x 200 gets s = 100 * 57 / 200 = 28, columns
  // 2 to 29. One of 200 x 100 gets s = 114, so it becomes 47 wide and 23 high, and half of the
  // spare 33 rows goes above it: rows 18 to 40.
  const int64_t s = int64_t{pw} * (y1 - y0 + 1) / ph;
  int x1 = x0 + static_cast<int>(std::min<int64_t>(s, 48));
  if (s > 48) {
    x1 = x0 + 47;
    const int h = static_cast<int>(int64_t{ph} * 47 / pw);
    const int o = y1 - h - y0;
    const int old_y0 = y0;
    y0 = old_y0 + o / 2;
    y1 = old_y0 + h + o / 2;
  }
  return {x0, y0, x1 - 1, y1 - 1};
}

void draw_box_content(ChartCanvas& canvas, const ChartNode& node, const Rect& box, const BoxColors& colors,
                      const ChartMetrics& m, const BoxContentOptions& o) {
  const Size size = size_of(o.options);
  const bool large = size >= Size::kLarge;
  // Stays true when no source is given or the source draws nothing, so the text still leaves room
  // for a picture that comes in a later pass.
  const bool photo = size == Size::kPhoto && !node.photo().empty();
  const TextMeasurer& measure = canvas.measurer();
  const int left = box.left, top = box.top, right = box.right, bottom = box.bottom;
  if (photo && o.photos) o.photos->draw(canvas, box, node.person_id, node.photo());

  const ChartFont font = name_font(o.options, o.kind);
  std::u16string name = node.name.str();
  if (photo) {
    const int w = text_width(measure, font, name, right - left - 53);
    // Centres the name in the part right of the picture, from left + 52 on. With right - left =
    // 199 and w = 60 it starts at 44 + 52 = 96, leaving 44 on both sides.
    canvas.text({left + (right - left - w - 51) / 2 + 52, top + 3, name, font, colors.text});
  } else {
    const int w = text_width(measure, font, name, right - left - 1);
    canvas.text({left + (right - left - w + 1) / 2, top + 3, name, font, colors.text});
  }

  if (!large) {
    std::u16string span = u"(" + with_daggers(node.life_span) + u")";
    const int w = text_width(measure, font, span, right - left - 1);
    canvas.text({left + (right - left - w + 1) / 2, top + (size == Size::kSmall ? 13 : 17), span, font, colors.text});
    return;
  }

  const int text_left = left + (photo ? 58 : 6);
  // Detail lines are not measured like the name: they are capped in length and left to the clip
  // rectangle at the right edge given.
  const auto detail_line = [&](std::u16string text, int line_top, int right_edge) {
    cut_text(text, kMaxDetailChars);
    const Rect clip{text_left, line_top, right_edge - 1, bottom - 1};
    canvas.text({text_left, line_top, text, kDetailFont, colors.text, &clip});
  };
  const auto wide = [](const std::string& s) { return strutil::utf8_to_wide(s); };
  const std::string& born = node.detail(ChartNode::kBornDate);
  const std::string& born_place = node.detail(ChartNode::kBornPlace);
  const std::string& died = node.detail(ChartNode::kDeadDate);
  const std::string& died_place = node.detail(ChartNode::kDeadPlace);
  const std::string& occupations = node.detail(ChartNode::kOccupations);

  std::u16string line1 = u"* " + wide(born);
  if (!born_place.empty()) line1 += u"," + wide(born_place);
  detail_line(std::move(line1), top + 20, right - 6);
  if (!died.empty() || !died_place.empty()) {
    std::u16string line2 = u"\u2020 ";
    const std::u16string date = wide(died);
    if (date.size() >= 2) line2 += date;
    if (!died_place.empty()) line2 += u"," + wide(died_place);
    detail_line(std::move(line2), top + 33, right - 6);
  }
  if (!occupations.empty()) {
    // Ends 7 short of marker_left so that the text keeps off the marker triangle, whether or not
    // this style has one.
    detail_line(wide(occupations), top + 46, left + m.marker_left - 7);
  } else if (node.flags & ChartNode::kDiedYoung) {
    const int y = (top + 46 + bottom) / 2;
    canvas.line({text_left + 8, y}, {text_left + 18, y}, Pen{colors.dark_border});
  }
}

}  // namespace chart
