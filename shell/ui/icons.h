// The program's icons: freedesktop theme names where the desktop has them,
// our own pictures (compiled in) otherwise; the sex icons, the application
// icon and the splash picture are always our own.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QStyle>
#include <vector>

namespace icons {

// The icon of a command; a null icon for commands without one.
QIcon command_icon(int command);
// The icon of a row command beside a page grid, by its text id (Add,
// Remove, Edit field, Edit full record, Copy, Paste, Move up, Move down); a
// null icon for other ids.
QIcon row_command(int text_id);
QIcon male();
QIcon female();
QIcon application();
// The list pictures of an event, a story tree and a to-do note.
QIcon event();
QIcon story_tree();
QIcon todo_note();
// The settlement window's web-map button.
QIcon web_map();
// The desktop theme's icon of that name, else the style's picture.
QIcon themed(const char* theme, const QStyle* style, QStyle::StandardPixmap fallback);
// The fixed pictures of file types: folder, story, unknown type, link (the
// order of FileIconList's fixed entries).
std::vector<QIcon> file_type_pictures(const QStyle* style);
// The splash picture at its own size.
QPixmap splash_picture();

}  // namespace icons
