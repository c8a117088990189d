#include "shell/ui/page_pictures.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>

namespace htmlpane {

namespace {

// A person's picture or our icon; anything larger is not one.
constexpr qint64 kMaxPictureBytes = 64 * 1024 * 1024;

}  // namespace

QVariant load_page_picture(const QUrl& name) {
  QString path;
  if (name.scheme().isEmpty()) {
    path = name.path();
  } else if (name.isLocalFile()) {
    path = name.toLocalFile();
  }
  const QFileInfo info(path);
  if (path.isEmpty() || !info.isAbsolute() || !info.isFile() || info.size() > kMaxPictureBytes) return QVariant();
  QImageReader reader(path);
  reader.setAutoTransform(true);
  const QImage image = reader.read();
  if (image.isNull()) return QVariant();
  return image;
}

}  // namespace htmlpane
