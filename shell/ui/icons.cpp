#include "shell/ui/icons.h"

#include <QPainter>
#include <QStyle>
#include <QSvgRenderer>

// The pictures are compiled into this static library; their registration
// must be asked for by name.
static void register_pictures() { Q_INIT_RESOURCE(icons); }

namespace icons {

namespace {

struct CommandIcon {
  int command;
  const char* theme;  // freedesktop name, or null: ours only
  const char* own;    // our picture in the resources
};

constexpr CommandIcon kCommandIcons[] = {
    {20201, "document-new", "new-database"},
    {20202, "document-open", "open-database"},
    {20203, "edit-delete", "delete-database"},
    {20205, "contact-new", "new-person"},
    {20206, "document-properties", "edit-person"},
    {20211, nullptr, "view-person"},
    {20212, nullptr, "ancestors"},
    {20238, nullptr, "ancestors-families"},
    {20245, nullptr, "ancestors-genera"},
    {20213, nullptr, "descendants"},
    {20214, nullptr, "relationship"},
    {20228, nullptr, "genus"},
    {20209, "edit-copy", "copy"},
    {20210, "edit-paste", "clipboard"},
    {20215, "edit-find", "find"},
    {20216, "edit-find-replace", "advanced-find"},
    {20208, nullptr, "city"},
    {20225, nullptr, "statistics"},
    {20224, nullptr, "authors"},
    {57667, "help-contents", "help-contents"},
    {27019, "system-search", "help-search"},
    {57664, "help-about", "about"},
    {57665, "application-exit", "exit"},
};

void ensure_pictures() {
  static const bool registered = (register_pictures(), true);
  (void)registered;
}

QIcon own(const char* name) {
  ensure_pictures();
  return QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name)));
}

}  // namespace

QIcon command_icon(int command) {
  for (const CommandIcon& entry : kCommandIcons) {
    if (entry.command != command) continue;
    const QIcon fallback = own(entry.own);
    return entry.theme ? QIcon::fromTheme(QLatin1String(entry.theme), fallback) : fallback;
  }
  return QIcon();
}

QIcon male() { return own("male"); }
QIcon female() { return own("female"); }
QIcon application() { return own("quorvane"); }
QIcon event() { return own("event"); }
QIcon story_tree() { return own("story-tree"); }
QIcon todo_note() { return own("todo-note"); }

std::vector<QIcon> file_type_pictures(const QStyle* style) {
  return {style->standardIcon(QStyle::SP_DirIcon),
          QIcon::fromTheme(QStringLiteral("text-html"), own("story")),
          style->standardIcon(QStyle::SP_FileIcon), style->standardIcon(QStyle::SP_FileLinkIcon)};
}

QPixmap splash_picture() {
  ensure_pictures();
  QSvgRenderer renderer(QStringLiteral(":/icons/splash.svg"));
  const QSize size = renderer.defaultSize().isValid() ? renderer.defaultSize() : QSize(520, 320);
  QPixmap picture(size);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  renderer.render(&painter);
  return picture;
}

}  // namespace icons
