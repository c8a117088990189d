/*
 * Shows a person's summary, either as a panel inside a window or in a small frameless popup that
 * wraps such a panel. The popup is placed and shown by its constructor; SetPerson can later point
 * it at another person, and change notices redraw the current one. The close button, lost
 * activation and the closing notice all go through close() to Leave, which stores the position
 * that NextPlace hands to the next popup. Presses on the text arrive through the event filter,
 * other presses through the mouse handlers, and both share StartDrag and its offset.
 */
#include "editing/ui/info_static.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include "editing/info_panel.h"
#include "shell/ui/main_frame.h"

namespace {

constexpr int kCloseSize = 13;
// The popup's size: room for the summary's name, dates, parents and picture.
constexpr int kPopupWidth = 380;
constexpr int kPopupHeight = 260;

// One place shared by all popups of the process: Leave writes it and NextPlace reads it.
editing::InfoWindowPlace& popup_place() {
  static editing::InfoWindowPlace place;
  return place;
}

}  // namespace

// --- The panel ---

CInfoStatic::CInfoStatic(family::Database& db, bool dialog_mode, QWidget* parent)
    : CDialogInfoStatic(db, parent), dialog_mode_(dialog_mode) {
  setObjectName(QStringLiteral("CInfoStatic"));
  if (!dialog_mode_) {
    close_ = new QToolButton(this);
    close_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    close_->setAutoRaise(true);
    close_->setFixedSize(kCloseSize, kCloseSize);
    close_->setIconSize(QSize(kCloseSize - 2, kCloseSize - 2));
    close_->setFocusPolicy(Qt::NoFocus);
    connect(close_, &QToolButton::clicked, this, &CInfoStatic::closeClicked);
  }
}

bool CInfoStatic::HitButton(const QPoint& global) const {
  const auto hit = [&global](const QWidget* button) {
    return button && button->isVisible() && button->rect().contains(button->mapFromGlobal(global));
  };
  if (!dialog_mode_ && hit(close_)) return true;
  return HasVerticalScroll() && (hit(UpButton()) || hit(DownButton()));
}

void CInfoStatic::resizeEvent(QResizeEvent* event) {
  CDialogInfoStatic::resizeEvent(event);
  // Null in dialog mode, where the constructor makes no button.
  if (!close_) return;
  // Above the scroll-up button, at the summary's top right corner.
  const QRect inner = View()->geometry();
  // QRect's right() is the last column inside the view, so + 1 puts the button just outside it: a
  // view at x 0 and 360 wide gives right() 359 and button x 360.
  close_->move(inner.right() + 1, inner.top() - kCloseSize);
  close_->raise();
}

// --- The popup ---

CPersonInfoWnd::CPersonInfoWnd(int person_id, CMainFrame* frame)
    : QWidget(frame, Qt::Tool | Qt::FramelessWindowHint), frame_(frame) {
  setObjectName(QStringLiteral("CPersonInfoWnd"));
  setAttribute(Qt::WA_DeleteOnClose);
  panel_ = new CInfoStatic(frame->Db(), false, this);
  setFixedSize(kPopupWidth, kPopupHeight);
  panel_->setGeometry(rect());
  connect(panel_, &CInfoStatic::closeClicked, this, &QWidget::close);
  // A press on the summary's text drags the window; presses on links open them.
  panel_->View()->viewport()->installEventFilter(this);
  // The handler reads person_id_ when the notice arrives, so it follows a later SetPerson and not
  // the constructor's argument.
  connect(&notices_, &ChangeNotices::personsChanged, this, [this](const PersonChangeList& list) {
    if (editing::info_panel_follows(list, person_id_)) panel_->ShowPerson(person_id_);
  });
  connect(&notices_, &ChangeNotices::closing, this, &QWidget::close);
  connect(&notices_, &ChangeNotices::settingsChanged, this, [this] { panel_->ShowPerson(person_id_); });
  move(NextPlace(size()));
  show();
  SetPerson(person_id);
}

CPersonInfoWnd::~CPersonInfoWnd() { Leave(); }

QPoint CPersonInfoWnd::NextPlace(const QSize& size) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
  // right() and bottom() are inclusive, so + 1 gives the far edges: the fallback area has 1279 and
  // 799, and place gets 1280 and 800.
  const auto at =
      popup_place().place(area.left(), area.top(), area.right() + 1, area.bottom() + 1, size.width(), size.height());
  return {at.x, at.y};
}

bool CPersonInfoWnd::SetPerson(int person_id) {
  // Set before the panel is filled, so that record_id() and the notice handlers already name the
  // new person.
  person_id_ = person_id;
  panel_->ShowPerson(person_id);
  bring_to_front();
  return true;
}

bool CPersonInfoWnd::close_window() {
  close();
  return true;
}

void CPersonInfoWnd::bring_to_front() {
  show();
  raise();
  activateWindow();
}

// Reached from closeEvent and again from the destructor, as WA_DeleteOnClose deletes the closed
// window. The destructor's call alone serves a popup deleted without being closed.
void CPersonInfoWnd::Leave() {
  // Once: the place is kept for the next popup and the frame forgets it.
  if (closing_) return;
  closing_ = true;
  popup_place().remember(pos().x(), pos().y());
  // The frame has to drop its pointer here because the popup is deleted after closing. frame_ is a
  // QPointer and reads null once the frame itself is gone.
  if (frame_) frame_->UnregisterInfoWindow(this);
}

void CPersonInfoWnd::closeEvent(QCloseEvent* event) {
  Leave();
  event->accept();
}

void CPersonInfoWnd::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow() && !closing_) {
    // Another window became active: the popup goes, after the switch.
    QTimer::singleShot(0, this, [this] {
      // Asked again because the activation may have come back before the timer fires. With this as
      // the timer's context, nothing runs if the popup was deleted meanwhile.
      if (!isActiveWindow()) close();
    });
  } else if (event->type() == QEvent::LanguageChange) {
    panel_->ShowPerson(person_id_);
  }
}

void CPersonInfoWnd::StartDrag(const QPoint& global) {
  // The window system moves it where it can; else the window follows the
  // mouse itself.
  if (QWindow* handle = windowHandle(); handle && handle->startSystemMove()) return;
  dragging_ = true;
  // The press point relative to the window. A press at (500, 300) on a window at (480, 250) stores
  // (20, 50); with the mouse at (510, 320) the window moves to (490, 270).
  drag_offset_ = global - pos();
}

bool CPersonInfoWnd::eventFilter(QObject* watched, QEvent* event) {
  if (watched == panel_->View()->viewport()) {
    // Only mouse events are cast: the viewport sees every other kind too.
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (type == QEvent::MouseButtonPress) {
        // Returning true keeps the press from the text view, so no text selection starts. A press
        // on a link or with another button goes on to the view.
        if (mouse->button() == Qt::LeftButton && panel_->View()->anchorAt(mouse->position().toPoint()).isEmpty()) {
          StartDrag(mouse->globalPosition().toPoint());
          return true;
        }
      } else if (dragging_) {
        if (type == QEvent::MouseMove) move(mouse->globalPosition().toPoint() - drag_offset_);
        if (type == QEvent::MouseButtonRelease) dragging_ = false;
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void CPersonInfoWnd::mousePressEvent(QMouseEvent* event) {
  // The panel's buttons are excluded so that a press on one does not start a drag.
  if (event->button() == Qt::LeftButton && !panel_->HitButton(event->globalPosition().toPoint())) {
    StartDrag(event->globalPosition().toPoint());
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void CPersonInfoWnd::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_) {
    move(event->globalPosition().toPoint() - drag_offset_);
    return;
  }
  QWidget::mouseMoveEvent(event);
}

void CPersonInfoWnd::mouseReleaseEvent(QMouseEvent* event) {
  dragging_ = false;
  QWidget::mouseReleaseEvent(event);
}

void RegisterPersonInfoWindow(FrameParts& parts) {
  parts.info_window = [](CMainFrame& frame, int id) -> shellwin::RecordWindow* {
    // The popup is a child of the frame and deletes itself on close, so the pointer is valid only
    // until UnregisterInfoWindow is called.
    return new CPersonInfoWnd(id, &frame);
  };
}
