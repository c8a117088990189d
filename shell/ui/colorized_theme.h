// The colour theme of the whole user interface: the Fusion style with a
// palette and bar backgrounds derived from a base and a highlight colour.
#pragma once

#include <QColor>

class CColorizedTheme2005 {
 public:
  // Stores the colours and applies them to the application.
  void SetColors(QColor base, QColor highlight);
  bool GetColors(QColor* base, QColor* highlight) const;
  // The background of the cells of a list's sort column.
  QColor SortColumnColor() const;

 private:
  QColor base_;
  QColor highlight_;
};
