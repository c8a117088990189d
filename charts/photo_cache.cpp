/*
 * Keeps decoded pictures in a fixed set of entries searched by key. A paint starts with
 * release_unused, which empties entries left unmarked and clears the marks; draw and keep then
 * mark what is still needed.
 */
#include "charts/photo_cache.h"

#include <algorithm>

namespace chart {

std::string photo_path(const std::string& media_folder, const std::string& stored_name) {
  std::string name = stored_name;
  std::replace(name.begin(), name.end(), '\\', '/');
  if (media_folder.empty()) return name;
  // A leading slash in the name serves as the separator: "media" and "\a.jpg" give "media/a.jpg".
  if (media_folder.back() == '/' || (!name.empty() && name.front() == '/')) return media_folder + name;
  return media_folder + '/' + name;
}

int ChartPhotoCache::capacity_for(int screen_width, int screen_height) {
  // For 1920 by 1080: (5 + 2) * (15 + 2) + 1 = 120.
  return (std::max(0, screen_width) / 340 + 2) * (std::max(0, screen_height) / 72 + 2) + 1;
}

ChartPhotoCache::ChartPhotoCache(int capacity, Loader loader)
    : entries_(static_cast<size_t>(std::max(0, capacity))), loader_(std::move(loader)) {}

bool ChartPhotoCache::draw(ChartCanvas& canvas, const Rect& box, int key, const std::string& stored_name) {
  Entry* found = nullptr;
  Entry* free_entry = nullptr;
  for (Entry& e : entries_) {
    if (e.picture && e.key == key) {
      found = &e;
      break;
    }
    // The search goes on past a free entry, since the key may sit in a later one.
    if (!e.picture && !free_entry) free_entry = &e;
  }
  if (!found) {
    if (!free_entry || !loader_) return false;
    // The first load skips the clock test, so even a tiny budget lets one attempt through per
    // paint; failed attempts count too.
    if (budget_ && loads_ > 0 && std::chrono::steady_clock::now() - paint_start_ >= *budget_) {
      deferred_ = true;
      return false;
    }
    ++loads_;
    std::optional<ChartPicture> picture = loader_(stored_name);
    // A picture of no size would divide by zero below: a failed load.
    if (!picture || picture->width <= 0 || picture->height <= 0 ||
        picture->pixels.size() < static_cast<size_t>(picture->width) * static_cast<size_t>(picture->height))
      return false;
    // The entry is taken only after the checks, so a failed load leaves it free.
    found = free_entry;
    found->key = key;
    found->picture = std::make_unique<ChartPicture>(std::move(*picture));
  }
  canvas.picture(photo_rect(box, found->picture->width, found->picture->height, canvas.printing()), *found->picture);
  found->used = true;
  return true;
}

void ChartPhotoCache::keep(int key) {
  for (Entry& e : entries_) {
    if (e.picture && e.key == key) {
      e.used = true;
      return;
    }
  }
}

void ChartPhotoCache::release_unused() {
  paint_start_ = std::chrono::steady_clock::now();
  loads_ = 0;
  deferred_ = false;
  for (Entry& e : entries_) {
    if (!e.used && e.picture) {
      e.picture.reset();
      e.key = 0;
    }
    // Cleared on kept entries too, so a picture must be marked again before the next call to
    // survive it.
    e.used = false;
  }
}

int ChartPhotoCache::loaded() const {
  return static_cast<int>(
      std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.picture != nullptr; }));
}

}  // namespace chart
