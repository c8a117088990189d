#include "shell/ui/icons.h"

#include <QPainter>
#include <QStyle>
#include <QSvgRenderer>

#include "texts/command_ids.h"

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
    {cmd::kNewDatabase, "document-new", "new-database"},
    {cmd::kOpenDatabase, "document-open", "open-database"},
    {cmd::kDeleteDatabase, "edit-delete", "delete-database"},
    {cmd::kNewPerson, "contact-new", "new-person"},
    {cmd::kEditPerson, "document-properties", "edit-person"},
    {cmd::kViewPerson, nullptr, "view-person"},
    {cmd::kAncestors, nullptr, "ancestors"},
    {cmd::kAncestorsAndTheirFamilies, nullptr, "ancestors-families"},
    {cmd::kAncestorsAndTheirGenera, nullptr, "ancestors-genera"},
    {cmd::kDescendants, nullptr, "descendants"},
    {cmd::kRelationship, nullptr, "relationship"},
    {cmd::kGenus, nullptr, "genus"},
    {cmd::kCopy, "edit-copy", "copy"},
    {cmd::kShowClipboard, "edit-paste", "clipboard"},
    {cmd::kFind, "edit-find", "find"},
    {cmd::kAdvancedFind, "edit-find-replace", "advanced-find"},
    {cmd::kEditSettlement, nullptr, "city"},
    {cmd::kStatistics, nullptr, "statistics"},
    {cmd::kAuthors, nullptr, "authors"},
    {cmd::kHelpContents, "help-contents", "help-contents"},
    {cmd::kHelpSearch, "system-search", "help-search"},
    {cmd::kAbout, "help-about", "about"},
    {cmd::kExit, "application-exit", "exit"},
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
