// The program's icons: freedesktop theme names where the desktop has them,
// our own pictures (compiled in) otherwise; the sex icons, the application
// icon and the splash picture are always our own.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace icons {

// The icon of a command; a null icon for commands without one.
QIcon command_icon(int command);
QIcon male();
QIcon female();
QIcon application();
// The splash picture at its own size.
QPixmap splash_picture();

}  // namespace icons
