/*
 * Shows a small text window near a point without activating it. SetText only stores the text; Show
 * fixes the anchor, and Layout breaks the lines and sets the geometry that paintEvent draws into.
 * New text therefore appears only after Hide and another Show.
 */
#include "shell/ui/tool_tip2.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <algorithm>

#include "shell/popup_layout.h"
#include "shell/ui/qt_text.h"

namespace {
constexpr int kLineGap = 2;
}

CToolTip2::CToolTip2() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
}

void CToolTip2::Create(QWidget* owner) { owner_ = owner; }

void CToolTip2::SetText(const QString& text) { text_ = text; }

bool CToolTip2::Show(std::optional<QPoint> anchor) {
  if (text_.isEmpty() || shown_) return false;
  if (anchor) {
    anchor_ = *anchor;
  } else {
    // The mouse position is converted to the owner's coordinates, because Layout converts the
    // anchor back to global ones.
    anchor_ = owner_ ? owner_->mapFromGlobal(QCursor::pos()) : QCursor::pos();
  }
  shown_ = true;
  Layout();
  show();
  update();
  return true;
}

void CToolTip2::Hide() {
  hide();
  shown_ = false;
}

void CToolTip2::Layout() {
  const QPoint global = owner_ ? owner_->mapToGlobal(anchor_) : anchor_;
  const QScreen* screen = QGuiApplication::screenAt(global);
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect desk = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
  const popup::Area area{desk.x(), desk.y(), desk.width(), desk.height()};

  lines_.clear();
  for (const std::u16string& line : popup::break_tip_lines(qtext::us(text_), popup::tip_line_width(area, global.x())))
    lines_ << qtext::qs(line);
  const QFontMetrics metrics(font());
  int width = 0;
  for (const QString& line : lines_) width = std::max(width, metrics.horizontalAdvance(line));
  const int count = static_cast<int>(lines_.size());
  // Gaps lie only between lines: three lines of 15 pixels need 3 * 15 + 2 * 2 = 49.
  const int height = count * metrics.height() + std::max(0, count - 1) * kLineGap;
  const popup::Point at = popup::place_tip({global.x(), global.y()}, {width, height}, area);
  // The extra room matches paintEvent, which starts the text 3 pixels from the left and 1 from the
  // top.
  setGeometry(at.x, at.y, width + 7, height + 2);
}

void CToolTip2::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::ToolTipBase));
  p.setPen(Qt::black);
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  p.setPen(palette().color(QPalette::ToolTipText));
  const QFontMetrics metrics(font());
  int y = 1;
  for (const QString& line : lines_) {
    // drawText takes the baseline, hence the added ascent.
    p.drawText(3, y + metrics.ascent(), line);
    y += metrics.height() + kLineGap;
  }
}
