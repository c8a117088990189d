// Where the program's own record windows (settlement, story) first appear.
#pragma once

class QWidget;

namespace placement {

// Moves the window a third of the free room to the right of and below the
// work area's corner, 20 pixels further per cascade step, and shows it in
// front.
void show_cascaded(QWidget* window, int cascade);

}  // namespace placement
