// The pictures of photo boxes, decoded while their boxes are in view: a
// fixed number of entries, as many as boxes of the largest size fit on the
// screen, each holding one person's picture. Each paint first drops what the
// previous paint did not draw, so the decoded pictures follow the view.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "charts/chart_canvas.h"
#include "charts/person_box.h"

namespace chart {

// The file of a stored picture name: the multimedia folder joined with the
// name, whose "\" separators become "/".
std::string photo_path(const std::string& media_folder, const std::string& stored_name);

class ChartPhotoCache final : public PhotoSource {
 public:
  // Decodes the picture of a stored name (by content: BMP, JPEG, PNG, TIFF,
  // JPEG 2000); nothing when it cannot.
  using Loader = std::function<std::optional<ChartPicture>(const std::string& stored_name)>;

  // Entries for a screen of that size: (w / 340 + 2) × (h / 72 + 2) + 1.
  static int capacity_for(int screen_width, int screen_height);

  ChartPhotoCache(int capacity, Loader loader);

  // A window's paint decodes pictures for at most about this long (at least
  // one picture); the boxes of the others stay without one until a later
  // paint. Unbounded unless set: a printed page or a tile needs them all.
  void set_load_budget(std::chrono::steady_clock::duration budget) { budget_ = budget; }
  // Pictures were left for a later paint by the last one.
  bool deferred() const { return deferred_; }

  // Draws the person's picture into the photo area of the box, loading it
  // when it is not held; false when it is not drawn: the cache is full, or
  // the picture cannot be loaded or has no size (tried again next time).
  bool draw(ChartCanvas& canvas, const Rect& box, int key, const std::string& stored_name) override;
  // Keeps the person's picture, when held, past the next release: its box
  // is in view but lies outside what this paint draws (a scroll's strip).
  void keep(int key);
  // Drops the pictures that were neither drawn nor kept since the last call,
  // and starts a paint's budget.
  void release_unused();

  int capacity() const { return static_cast<int>(entries_.size()); }
  int loaded() const;

 private:
  struct Entry {
    bool used = false;
    int key = 0;
    std::unique_ptr<ChartPicture> picture;
  };
  std::vector<Entry> entries_;
  Loader loader_;
  std::optional<std::chrono::steady_clock::duration> budget_;
  std::chrono::steady_clock::time_point paint_start_;
  int loads_ = 0;  // in this paint
  bool deferred_ = false;
};

}  // namespace chart
