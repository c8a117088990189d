#include "charts/raster_canvas.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "charts/int_math.h"

namespace chart {

namespace {

// Cosmetic pen patterns in pixels: on, off.
constexpr int kDashOn = 18;
constexpr int kDashOff = 6;
constexpr int kDotOn = 3;
constexpr int kDotOff = 3;

int luma(Rgb c) { return 299 * c.r + 587 * c.g + 114 * c.b; }

// A run of one pixel. std::fill stores 32-bit words one by one at -O2 (a
// tile's background is millions of them); copying the run's own beginning
// doubles it with the library's wide stores.
void fill_run(uint32_t* run, size_t n, uint32_t p) {
  constexpr size_t kSeed = 16;
  const size_t seed = std::min(n, kSeed);
  for (size_t i = 0; i < seed; ++i) run[i] = p;
  for (size_t done = seed; done < n;) {
    const size_t more = std::min(done, n - done);
    std::memcpy(run + done, run, more * sizeof(uint32_t));
    done += more;
  }
}

}  // namespace

void RasterImage::reset(int w, int h, Rgb fill) {
  width = std::max(0, w);
  height = std::max(0, h);
  pixels.assign(static_cast<size_t>(width) * height, pixel_of(fill));
}

RasterCanvas::RasterCanvas(RasterImage& image, const TextMeasurer& measurer, bool anti_aliased, bool printing)
    : image_(image), measurer_(measurer), anti_aliased_(anti_aliased && !printing),
      printing_(printing), clip_{0, 0, image.width - 1, image.height - 1} {}

void RasterCanvas::set_clip(const Rect& clip) {
  clip_ = {std::max(0, clip.left), std::max(0, clip.top), std::min(image_.width - 1, clip.right),
           std::min(image_.height - 1, clip.bottom)};
}

void RasterCanvas::fill_rect(const Rect& r, Rgb color) {
  const int l = std::max(r.left, clip_.left), t = std::max(r.top, clip_.top);
  const int rt = std::min(r.right, clip_.right), b = std::min(r.bottom, clip_.bottom);
  if (rt < l || b < t) return;
  const size_t n = static_cast<size_t>(rt - l + 1);
  uint32_t* first = image_.pixels.data() + static_cast<size_t>(t) * image_.width + l;
  fill_run(first, n, pixel_of(color));
  for (int y = t + 1; y <= b; ++y)
    std::memcpy(image_.pixels.data() + static_cast<size_t>(y) * image_.width + l, first, n * sizeof(uint32_t));
}

void RasterCanvas::line(Point a, Point b, const Pen& pen) {
  const int64_t dx = std::abs(int64_t{b.x} - a.x), dy = std::abs(int64_t{b.y} - a.y);
  const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  const bool x_major = dx >= dy;
  const int64_t steps = x_major ? dx : dy;  // pixels drawn: the end point is left out
  const int64_t minor = x_major ? dy : dx;
  if (steps == 0) return;
  const uint32_t p = pixel_of(pen.color);
  const int on = pen.style == PenStyle::kDashed ? kDashOn : kDotOn;
  const int period = on + (pen.style == PenStyle::kDashed ? kDashOff : kDotOff);
  // Only the steps that can fall into the clip are walked, so that a long
  // line costs what it shows; each pixel is found from its step alone.
  int64_t first = 0, last = steps - 1;
  const auto limit = [&](int64_t start, int dir, int lo, int hi, int64_t scale_num, int64_t scale_den) {
    // Steps i with lo <= start + dir * i * num / den <= hi, widened by one.
    int64_t i0 = dir > 0 ? lo - start : start - hi;
    int64_t i1 = dir > 0 ? hi - start : start - lo;
    if (scale_num != scale_den) {
      if (scale_num == 0) {
        if (i0 > 0 || i1 < 0) last = -1;  // the line stays beside the clip
        return;
      }
      // The minor axis is rounded: the pixels of the row at an edge reach
      // half a minor step beyond where the line crosses it.
      i0 = (2 * i0 - 1) * scale_den / (2 * scale_num) - 1;
      i1 = (2 * i1 + 1) * scale_den / (2 * scale_num) + 1;
    }
    first = std::max(first, i0);
    last = std::min(last, i1);
  };
  if (x_major) {
    limit(a.x, sx, clip_.left, clip_.right, 1, 1);
    limit(a.y, sy, clip_.top, clip_.bottom, dy, dx);
  } else {
    limit(a.y, sy, clip_.top, clip_.bottom, 1, 1);
    limit(a.x, sx, clip_.left, clip_.right, dx, dy);
  }
  for (int64_t i = first; i <= last; ++i) {
    if (pen.style != PenStyle::kSolid && i % period >= on) continue;
    const int64_t j = (2 * i * minor + steps) / (2 * steps);  // the minor axis, rounded
    const int64_t x = x_major ? a.x + sx * i : a.x + sx * j;
    const int64_t y = x_major ? a.y + sy * j : a.y + sy * i;
    if (x >= clip_.left && x <= clip_.right && y >= clip_.top && y <= clip_.bottom)
      put(static_cast<int>(x), static_cast<int>(y), p);
  }
}

void RasterCanvas::connection_line(Point a, Point b, const Pen& pen) {
  if (!anti_aliased_ || pen.style != PenStyle::kSolid) return line(a, b, pen);
  Point p0 = a, p1 = b;
  if (p1.y < p0.y) std::swap(p0, p1);
  const int dx = std::abs(p1.x - p0.x), dy = p1.y - p0.y;
  if (dx == 0 || dy == 0 || dx == dy) return line(a, b, pen);
  wu_line(p0, p1, pen.color);
}

void RasterCanvas::wu_line(Point p0, Point p1, Rgb c) {
  const int xdir = p1.x >= p0.x ? 1 : -1;
  const int64_t dx = std::abs(int64_t{p1.x} - p0.x), dy = int64_t{p1.y} - p0.y;
  const bool steep = dy > dx;
  const int64_t steps = steep ? dy : dx;
  // 24-bit fraction of the minor axis per step; the accumulator after i
  // steps is i × adj, its whole part the minor axis' advance.
  const uint64_t adj = (static_cast<uint64_t>(steep ? dx : dy) << 24) / static_cast<uint64_t>(steps);
  const int lc = luma(c);
  put(p0.x, p0.y, pixel_of(c));
  // Steps that can meet the clip (a step's pixels lie within one of the
  // straight line on the minor axis).
  int64_t first = 1, last = steps - 1;
  if (steep) {
    first = std::max<int64_t>(first, int64_t{clip_.top} - p0.y);
    last = std::min<int64_t>(last, int64_t{clip_.bottom} - p0.y);
  } else {
    const int64_t lo = xdir > 0 ? int64_t{clip_.left} - p0.x : p0.x - int64_t{clip_.right};
    const int64_t hi = xdir > 0 ? int64_t{clip_.right} - p0.x : p0.x - int64_t{clip_.left};
    first = std::max(first, lo);
    last = std::min(last, hi);
    if (dy > 0) {
      first = std::max(first, (int64_t{clip_.top} - 1 - p0.y) * dx / dy - 1);
      last = std::min(last, (int64_t{clip_.bottom} - p0.y + 1) * dx / dy + 1);
    }
  }
  for (int64_t i = first; i <= last; ++i) {
    const uint64_t total = static_cast<uint64_t>(i) * adj;
    const int64_t advance = static_cast<int64_t>(total >> 24);
    const int w = static_cast<int>((total & 0xFFFFFFu) >> 16);
    if (steep) {
      const int x = static_cast<int>(p0.x + xdir * advance), y = static_cast<int>(p0.y + i);
      blend(x, y, c, w, true, lc);
      blend(x + xdir, y, c, w, false, lc);
    } else {
      const int x = static_cast<int>(p0.x + xdir * i), y = static_cast<int>(p0.y + advance);
      blend(x, y, c, w, true, lc);
      blend(x, y + 1, c, w, false, lc);
    }
  }
  put(p1.x, p1.y, pixel_of(c));
}

void RasterCanvas::blend(int x, int y, Rgb c, int w, bool first, int pen_luma) {
  if (!clip_.contains(x, y)) return;
  uint32_t& px = image_.pixels[static_cast<size_t>(y) * image_.width + x];
  const Rgb b = rgb_of(px);
  const int a = (pen_luma < luma(b)) == first ? w : 255 - w;
  const auto mix = [a](int bc, int cc) {
    return static_cast<uint8_t>(bc > cc ? cc + (bc - cc) * a / 255 : bc + (cc - bc) * a / 255);
  };
  px = pixel_of({mix(b.r, c.r), mix(b.g, c.g), mix(b.b, c.b)});
}

void RasterCanvas::fill_polygon(std::span<const Point> pts, Rgb color) {
  const size_t n = pts.size();
  if (n == 0) return;
  int top = pts[0].y, bottom = pts[0].y;
  for (const Point& p : pts) {
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  top = std::max(top, clip_.top);
  bottom = std::min(bottom, clip_.bottom);
  if (top > bottom) return;
  const uint32_t p = pixel_of(color);
  const auto span = [&](int64_t l, int64_t r, int y) {
    l = std::max<int64_t>(l, clip_.left);
    r = std::min<int64_t>(r, clip_.right);
    if (l > r) return;
    fill_run(image_.pixels.data() + static_cast<size_t>(y) * image_.width + l, static_cast<size_t>(r - l + 1), p);
  };
  // A pixel is inside when an odd number of crossings of its row lie left
  // of it (or it lies on the outline). An edge wholly left of the clip only
  // turns that parity in the rows it spans, one wholly right of it changes
  // nothing inside: only the edges over the clip are walked row by row, so
  // that a long outline costs what it shows.
  std::vector<uint8_t> turns(static_cast<size_t>(bottom - top) + 2, 0);
  struct Edge {
    Point a, b;  // a above b, unless horizontal
  };
  std::vector<Edge> over;
  for (size_t i = 0; i < n; ++i) {
    Point a = pts[i], b = pts[(i + 1) % n];
    if (std::max(a.x, b.x) < clip_.left) {
      if (a.y == b.y) continue;
      if (a.y > b.y) std::swap(a, b);
      const int from = std::max(a.y, top), to = std::min(b.y, bottom + 1);  // half-open, as below
      if (from < to) {
        turns[static_cast<size_t>(from - top)] ^= 1;
        turns[static_cast<size_t>(to - top)] ^= 1;
      }
    } else if (std::min(a.x, b.x) <= clip_.right) {
      if (a.y > b.y) std::swap(a, b);
      over.push_back({a, b});
    }
  }
  struct Crossing {
    double at;
    int64_t lo;  // first pixel at or right of the crossing
    int64_t hi;  // last pixel at or left of it
  };
  constexpr int64_t kFar = int64_t{1} << 40;
  std::vector<Crossing> xs;
  bool left_odd = false;
  for (int y = top; y <= bottom; ++y) {
    left_odd ^= turns[static_cast<size_t>(y - top)] != 0;
    xs.clear();
    if (left_odd) xs.push_back({-1e300, -kFar, -kFar});
    for (const Edge& e : over) {
      const Point a = e.a, b = e.b;
      if (a.y == b.y) {
        if (a.y == y) span(std::min(a.x, b.x), std::max(a.x, b.x), y);  // edges belong to the polygon
        continue;
      }
      if (y == a.y) span(a.x, a.x, y);  // corners too
      if (y == b.y) span(b.x, b.x, y);
      if (y < a.y || y >= b.y) continue;  // half-open, so that a corner counts once
      const int64_t den = int64_t{b.y} - a.y;
      const int64_t num = int64_t{a.x} * den + (int64_t{y} - a.y) * (int64_t{b.x} - a.x);
      xs.push_back({static_cast<double>(num) / static_cast<double>(den), ceil_div(num, den), floor_div(num, den)});
    }
    std::sort(xs.begin(), xs.end(), [](const Crossing& u, const Crossing& v) { return u.at < v.at; });
    for (size_t i = 0; i + 1 < xs.size(); i += 2) span(xs[i].lo, xs[i + 1].hi, y);
    // Its closing crossing lies right of the clip.
    if (xs.size() % 2 == 1) span(xs.back().lo, kFar, y);
  }
}

void RasterCanvas::text(const TextRun& run) {
  if (text_hook_) text_hook_(run);
}

void RasterCanvas::picture(const Rect& to, const ChartPicture& pic) {
  const int64_t w = int64_t{to.right} - to.left + 1, h = int64_t{to.bottom} - to.top + 1;
  if (w <= 0 || h <= 0 || pic.width <= 0 || pic.height <= 0 ||
      pic.pixels.size() < static_cast<size_t>(pic.width) * static_cast<size_t>(pic.height))
    return;
  const int l = std::max(to.left, clip_.left), t = std::max(to.top, clip_.top);
  const int r = std::min(to.right, clip_.right), b = std::min(to.bottom, clip_.bottom);
  for (int y = t; y <= b; ++y) {
    const int64_t sy = (y - int64_t{to.top}) * pic.height / h;
    const uint32_t* src = pic.pixels.data() + sy * pic.width;
    uint32_t* row = image_.pixels.data() + static_cast<size_t>(y) * image_.width;
    for (int x = l; x <= r; ++x) row[x] = src[(x - int64_t{to.left}) * pic.width / w] & 0xFFFFFFu;
  }
}

}  // namespace chart
