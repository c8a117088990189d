// Access keys for popups made of texts that carry none of their own (a grid
// row's commands, a column's name): each item gets one of its letters that no
// other item of its menu has taken.
#pragma once

class QMenu;

namespace qtext {

// Keeps the keys the labels have where they are unique in the menu; gives
// an item without one, or with one an earlier item took, the first of its
// letters or digits still free. Submenus get theirs the same way.
void give_access_keys(QMenu* menu);

}  // namespace qtext
