// Pictures of generated pages: read only from local files given by absolute
// path, and only when they really are pictures.
#pragma once

#include <QUrl>
#include <QVariant>

namespace htmlpane {

// The picture as a QImage, or an invalid value.
QVariant load_page_picture(const QUrl& name);

}  // namespace htmlpane
