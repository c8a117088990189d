// The flags shown beside the languages, drawn by the program itself.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace flags {

constexpr int kWidth = 22;
constexpr int kHeight = 16;

// The flag picture of a bitmap id (21540 to 21566), 22 x 16 pixels at the
// given pixel ratio; a null pixmap for any other id.
QPixmap flag_pixmap(int bitmap, qreal pixel_ratio = 1.0);

// The flag of a Windows language id; a transparent picture of the same size
// when the language has none, so that names stay aligned.
QIcon language_icon(int language_id, qreal pixel_ratio = 1.0);

}  // namespace flags
