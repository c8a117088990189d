/*
 * Places a new window on the primary screen and brings it to the front.
 */
#include "shell/ui/window_placement.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace placement {

void show_cascaded(QWidget* window, int cascade) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
  // Inside the work area wherever it starts.
  const int x = area.x() + std::max(0, (area.width() - window->width()) / 3) + 20 * cascade;
  // With 800 of height, a window 500 high at step 2 gets 300 / 3 + 40 = 140; one taller than the
  // area starts from 0.
  const int y = area.y() + std::max(0, (area.height() - window->height()) / 3) + 20 * cascade;
  window->move(x, y);
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace placement
