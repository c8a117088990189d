// The sex icons that person sheets and info panes show before names: our own
// pictures written as "Male.bmp" and "Female.bmp" into the program's
// temporary folder, where the pages refer to them by absolute path.
#pragma once

#include <QImage>
#include <QString>

namespace reportui {

struct SexIconFiles {
  QString male;    // absolute paths; empty when the file could not be written
  QString female;
};

// The icon as it is written: 16 x 16 on white (BMP has no transparency that
// every viewer honours).
QImage sex_icon_image(bool male);

// Writes each file when it is missing or differs from our icon, in one piece.
SexIconFiles write_sex_icons();
// The same into a given folder.
SexIconFiles write_sex_icons(const QString& folder);

}  // namespace reportui
