// Scrolling a chart window by moving its pixels must leave on screen what a
// whole paint at the same position draws. The screen is read from the
// offscreen platform's backing store, where the moved pixels lie, not from a
// fresh rendering of the window.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <string>
#include <vector>

#include "charts/ui/chart_view.h"

namespace scrollcheck {

// The window's pixels as the paints and moves so far left them, after the
// paints already asked for.
inline QImage on_screen(QWidget* w) {
  QApplication::sendPostedEvents();
  QApplication::processEvents();
  const QPoint at = w->mapTo(w->window(), QPoint(0, 0));
  const QPixmap shot = w->screen()->grabWindow(w->window()->winId(), at.x(), at.y(), w->width(), w->height());
  return shot.toImage().convertToFormat(QImage::Format_RGB32);
}

// The first pixel where two pictures differ, or "" when they are the same.
inline std::string first_difference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return "sizes differ";
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y))
        return "at " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(a.pixel(x, y) & 0xFFFFFF) +
               " instead of " + std::to_string(b.pixel(x, y) & 0xFFFFFF);
  return {};
}

inline void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
  QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// One way to move the chart: a scroll by (a, b), or a drag of the mouse by
// these steps from a point without a box or the overview under it.
struct Move {
  std::vector<QPoint> steps;
  bool drag = false;
};

// The middle between the scroll clamps: room to move every way.
inline chart::ScrollPosition middle_position(chartui::ChartView* view) {
  view->SetScrollPosition({-1000000000, -1000000000});
  const chart::ScrollPosition low = view->ScrollPosition();
  view->SetScrollPosition({1000000000, 1000000000});
  const chart::ScrollPosition high = view->ScrollPosition();
  return {(low.dx + high.dx) / 2, (low.dy + high.dy) / 2};
}

// From the middle position, each move followed by what the window paints
// of itself must give the picture of a whole paint at the position reached.
inline void expect_moves_as_whole_paints(chartui::ChartView* view, const std::vector<Move>& moves) {
  const chart::ScrollPosition start = middle_position(view);
  for (size_t i = 0; i < moves.size(); ++i) {
    const Move& move = moves[i];
    SCOPED_TRACE("move " + std::to_string(i) + (move.drag ? " (drag)" : ""));
    view->SetScrollPosition(start);
    view->repaint();
    on_screen(view);
    if (move.drag) {
      QPoint at(8, 8);
      mouse(view, QEvent::MouseButtonPress, at, Qt::LeftButton);
      for (const QPoint& step : move.steps) mouse(view, QEvent::MouseMove, at += step, Qt::LeftButton);
      mouse(view, QEvent::MouseButtonRelease, at, Qt::NoButton);
    } else {
      for (const QPoint& step : move.steps) view->ScrollBy(step.x(), step.y());
    }
    ASSERT_NE(view->ScrollPosition(), start) << "the move should not be clamped away";
    const QImage moved = on_screen(view);
    view->repaint();
    const QImage whole = on_screen(view);
    EXPECT_EQ(first_difference(moved, whole), "");
  }
}

}  // namespace scrollcheck
