// A multi-line tool tip: the text broken into lines near a point, kept on
// the screen, shown without taking the focus.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

class CToolTip2 : public QWidget {
  Q_OBJECT
 public:
  CToolTip2();
  // The tip belongs to the owner (anchors are in its coordinates).
  void Create(QWidget* owner);
  void SetText(const QString& text);
  // Shows the tip at the point, or at the mouse; false when the text is
  // empty or the tip is already shown.
  bool Show(std::optional<QPoint> anchor = std::nullopt);
  void Hide();
  bool IsShown() const { return shown_; }
  const QStringList& Lines() const { return lines_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Layout();

  QString text_;
  QPointer<QWidget> owner_;
  bool shown_ = false;
  QPoint anchor_;
  QStringList lines_;
};
