/*
 * Colours the whole application from two colours by mixing them with white in different amounts.
 * SetColors stores them, switches to the Fusion style, and sets first a palette and then a style
 * sheet for the menu, tool and status bars. The stored colours also serve GetColors and the shade
 * of a list's sort column.
 */
#include "shell/ui/colorized_theme.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace {

QColor mix(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                          a.blueF() + (b.blueF() - a.blueF()) * t);
}

}  // namespace

void CColorizedTheme2005::SetColors(QColor base, QColor highlight) {
  base_ = base;
  highlight_ = highlight;
  // Without a QApplication there is nothing to style, but the colours are already stored, so the
  // getters work.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0) {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  }
  const QColor white(Qt::white);
  const QColor window = mix(base, white, 0.55);
  const QColor button = mix(base, white, 0.7);
  // Starting from the style's own palette keeps sensible values for the roles not set below.
  QPalette p = QApplication::style()->standardPalette();
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::Button, button);
  p.setColor(QPalette::Base, white);
  p.setColor(QPalette::AlternateBase, mix(base, white, 0.88));
  p.setColor(QPalette::Highlight, mix(highlight, white, 0.35));
  p.setColor(QPalette::HighlightedText, Qt::black);
  // darker(130) divides the brightness by 1.3, and darker(160) by 1.6.
  p.setColor(QPalette::Mid, base.darker(130));
  p.setColor(QPalette::Dark, base.darker(160));
  p.setColor(QPalette::Light, mix(base, white, 0.85));
  p.setColor(QPalette::Midlight, mix(base, white, 0.7));
  p.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
  p.setColor(QPalette::ToolTipText, Qt::black);
  QApplication::setPalette(p);

  // The bars: a gradient between two shades of the base colour, one colour
  // on screens of 256 colours or fewer.
  const QScreen* screen = QGuiApplication::primaryScreen();
  // With no primary screen the gradient is used.
  const bool few_colours = screen && screen->depth() <= 8;
  // The top is the lighter end: a base channel of 0.2 gives 0.8 at the top and 0.4 at the bottom.
  const QColor top = mix(base, white, 0.75);
  const QColor bottom = mix(base, white, 0.25);
  const QString fill = few_colours ? window.name()
                                   : QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2)")
                                         .arg(top.name(), bottom.name());
  qApp->setStyleSheet(QStringLiteral("QMenuBar, QToolBar { background: %1; border: none; }"
                                     "QToolBar { padding: 2px; spacing: 2px; }"
                                     "QMenuBar::item { background: transparent; padding: 4px 8px; }"
                                     "QMenuBar::item:selected { background: %2; border-radius: 3px; }"
                                     "QStatusBar { background: %1; }")
                          .arg(fill, mix(highlight, white, 0.45).name()));
  for (QWidget* w : QApplication::topLevelWidgets()) w->update();
}

bool CColorizedTheme2005::GetColors(QColor* base, QColor* highlight) const {
  if (base) *base = base_;
  if (highlight) *highlight = highlight_;
  return true;
}

// Before SetColors the base is an invalid QColor, and a light grey stands in.
QColor CColorizedTheme2005::SortColumnColor() const {
  return base_.isValid() ? mix(base_, Qt::white, 0.8) : QColor(240, 240, 240);
}
