/*
 * Paints the two sex icons, encodes them as BMP and keeps them as files in a folder, handing back
 * the paths. The overload without a folder finds one first; the other encodes each picture once
 * and passes the bytes to ensure_file, which writes when the disk holds something different.
 * Failure travels as emptiness: no bytes, no folder or no path, never as an exception of this
 * code's own.
 */
#include "publishing/ui/sex_icons.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>

#include "shell/app_startup.h"
#include "shell/ui/icons.h"
#include "shell/ui/qt_text.h"
#include "store/fileutil.h"
#include "store/last_error.h"

namespace reportui {

namespace {

constexpr int kIconSize = 16;

QByteArray bmp_bytes(bool male) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !sex_icon_image(male).save(&buffer, "BMP")) return {};
  return bytes;
}

// Leaves an identical file alone; writes anything else whole or not at all.
QString ensure_file(const QString& path, const QByteArray& bytes) {
  if (bytes.isEmpty()) return {};
  QFile existing(path);
  // The size is compared first, so a file of another length is turned down without being read.
  if (existing.open(QIODevice::ReadOnly) && existing.size() == bytes.size() && existing.readAll() == bytes) return path;
  existing.close();
  const std::u16string target = qtext::us(path);
  KeepLastError keep;
  const bool failed = fileutil::write_all(target.c_str(), bytes.constData(), static_cast<size_t>(bytes.size())) != 0;
  return failed ? QString() : path;
}

QString program_temp_folder() {
  const std::string configured = appconfig::get(g_app_config, "program/temp_dir");
  if (!configured.empty()) return QString::fromStdString(configured);
  char16_t buffer[fileutil::kPathBuffer] = {};
  KeepLastError keep;
  const bool failed = fileutil::get_temp_dir(buffer, fileutil::kPathBuffer) != 0;
  return failed ? QString() : QString::fromUtf16(buffer);
}

}  // namespace

QImage sex_icon_image(bool male) {
  QImage image(kIconSize, kIconSize, QImage::Format_RGB32);
  // A new QImage has undefined pixels, so the background is filled before painting.
  image.fill(Qt::white);
  QPainter painter(&image);
  (male ? icons::male() : icons::female()).paint(&painter, image.rect());
  painter.end();
  return image;
}

SexIconFiles write_sex_icons() {
  const QString folder = program_temp_folder();
  if (folder.isEmpty()) return {};
  return write_sex_icons(folder);
}

SexIconFiles write_sex_icons(const QString& folder) {
  // Function statics: encoded on the first call and reused by later ones.
  static const QByteArray male = bmp_bytes(true);
  static const QByteArray female = bmp_bytes(false);
  return {ensure_file(folder + QStringLiteral("/Male.bmp"), male),
          ensure_file(folder + QStringLiteral("/Female.bmp"), female)};
}

}  // namespace reportui
