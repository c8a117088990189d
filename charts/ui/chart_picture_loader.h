// Decoding the pictures of photo boxes: BMP, JPEG, PNG, TIFF and the other
// formats Qt reads, recognised by their content, and JPEG 2000 (files and
// code streams) through OpenJPEG. Pictures are made small on loading: a
// photo box shows at most 48 × 68 pixels.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <optional>
#include <string>

#include "charts/chart_canvas.h"
#include "charts/photo_cache.h"

namespace family {
class Database;
}

namespace chartui {

// True when the bytes start like a JPEG 2000 file or code stream.
bool is_jpeg2000(const QByteArray& head);
// A JPEG 2000 picture from its bytes; null when it cannot be decoded.
QImage decode_jpeg2000(const QByteArray& bytes);
// Any supported picture from a file, by content; null when it cannot be
// read or has no size. With a size to show it in, a reader that can decode
// smaller (JPEG) decodes to about four times that size, so that a camera's
// photo does not hold up the paint that shows its box.
QImage load_picture_file(const QString& path, QSize shown_within = QSize());

// The picture of a photo box: decoded and scaled to fit within
// max_width × max_height, keeping its proportions. Nothing when the file
// cannot be decoded or the picture has no size.
std::optional<chart::ChartPicture> load_box_photo(const std::string& path, int max_width = 48, int max_height = 68);

// The chart windows' photos: the stored names read from the database's
// store (the database outlives the loader), and a cache with room for a screen of boxes.
chart::ChartPhotoCache::Loader box_photo_loader(const family::Database& db);
int photo_cache_capacity();

}  // namespace chartui
