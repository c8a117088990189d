// The person's summary panel at the top of the person window, and the small
// frameless popup that shows a person outside a person window (at most one:
// the main frame's registry keeps it). The popup drags from anywhere but its
// links, closes with its close button or when another window becomes active,
// and opens again where the last one was left during the run.
#pragma once

#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include "editing/ui/dialog_info_static.h"
#include "shell/ui/change_notices.h"
#include "shell/window_registry.h"

class CMainFrame;
struct FrameParts;

class CInfoStatic : public CDialogInfoStatic {
  Q_OBJECT
 public:
  // dialog_mode: inside a window (no close button); else the popup's panel.
  CInfoStatic(family::Database& db, bool dialog_mode, QWidget* parent = nullptr);

  bool DialogMode() const { return dialog_mode_; }
  // A press at the global point hits a button of the panel: the close button
  // outside dialog mode, a scroll button while the summary overflows.
  bool HitButton(const QPoint& global) const;
  QToolButton* CloseButton() const { return close_; }

 signals:
  void closeClicked();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool dialog_mode_;
  QToolButton* close_ = nullptr;
};

class CPersonInfoWnd : public QWidget, public shellwin::RecordWindow {
  Q_OBJECT
 public:
  // frame may be null (tests): the window then tells nobody that it went.
  CPersonInfoWnd(int person_id, CMainFrame* frame);
  ~CPersonInfoWnd() override;

  // Shows the person and takes the focus.
  bool SetPerson(int person_id);
  CInfoStatic* Panel() const { return panel_; }

  // RecordWindow.
  bool close_window() override;
  void bring_to_front() override;
  void minimize() override {}
  int record_id() const override { return person_id_; }
  void show_record(int id) override { SetPerson(id); }

  // The popup's place for this run: where the last one was closed.
  static QPoint NextPlace(const QSize& size);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void StartDrag(const QPoint& global);
  void Leave();

  CInfoStatic* panel_ = nullptr;
  int person_id_ = 0;
  bool closing_ = false;
  QPointer<CMainFrame> frame_;
  ChangeNotices notices_;
  // A drag without the window system's move: the press point in the window.
  QPoint drag_offset_;
  bool dragging_ = false;
};

// The information window in the main frame's parts.
void RegisterPersonInfoWindow(FrameParts& parts);
