#include "shell/ui/quorvane_app.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include "model/date_value.h"
#include "model/family.h"
#include "model/place_value.h"
#include "platform/end_signals.h"
#include "platform/host.h"
#include "platform/regstore.h"
#include "shell/frame_settings.h"
#include "shell/settings_form.h"
#include "shell/ui/keeps_work_at_end.h"
#include "shell/ui/kept_work.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/qt_host.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/splash.h"
#include "shell/ui/standard_dialogs.h"
#include "store/fileutil.h"
#include "store/trace.h"
#include "store/xml.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace {

// The editor of a grid cell that has the window's focus gives the cell its
// text and closes. (A focus widget that is no editor is left alone: a view
// knows no cell for it.)
void FinishCellEdit(QWidget* window) {
  for (QWidget* w = window->focusWidget(); w && w != window; w = w->parentWidget()) {
    QWidget* viewport = w->parentWidget();
    auto* view = viewport ? qobject_cast<QAbstractItemView*>(viewport->parentWidget()) : nullptr;
    if (!view || view->viewport() != viewport) continue;
    QMetaObject::invokeMethod(view, "commitData", Qt::DirectConnection, Q_ARG(QWidget*, w));
    QMetaObject::invokeMethod(view, "closeEditor", Qt::DirectConnection, Q_ARG(QWidget*, w),
                              Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    return;
  }
}

}  // namespace

CQuorvaneApp::CQuorvaneApp(const appstart::Folders& folders, family::Database& db) : folders_(folders), db_(db) {}

CQuorvaneApp::~CQuorvaneApp() {
  if (host_) host_->city_window_open = nullptr;
  frame_.reset();
  host_.reset();
}

bool CQuorvaneApp::InitInstance(const QString& file_to_open, FrameParts parts) {
  file_to_open_ = file_to_open;
  CatchEndSignals();
  uitext::init(g_text_table, g_text_table_count);
  regstore::set_location(u"Merrowby", u"Quorvane");
  appconfig::init(g_app_config, "Quorvane", "Quorvane");
  // Before any database opens: its derived data take the user's place and
  // date forms.
  if (settingsdlg::load_live_options({g_chart_options, g_place_options, g_date_format_options}))
    trace::error("settings", "cannot note the default display options");
  host_ = std::make_unique<QtHost>();
  if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    stddialogs::install_file_dialog_sizing(*application);
  }

  frame_ = std::make_unique<CMainFrame>(db_, std::move(parts));
  frame_->OnCreate();
  host_->set_main_window(frame_.get());
  // The rebuild of the settlements keeps the records their windows show.
  host_->city_window_open = [frame = frame_.get()](int id) { return frame->Registry().is_city_window_open(id); };

  auto* splash = new CSplashWnd();
  if (splash->Create(frame_.get())) {
    splash_ = splash;
  } else {
    delete splash;
  }
  frame_->show();
  // Over the main window even where no window manager keeps it on top.
  if (splash_) splash_->raise();
  // The database opens from the event loop, so that the window and the
  // splash are painted first.
  QTimer::singleShot(0, this, &CQuorvaneApp::OpenFirstDatabase);
  return true;
}

bool CQuorvaneApp::OpenDocumentFile(const QString& path) {
  if (frame_) frame_->OpenDatabase(path);
  return true;
}

void CQuorvaneApp::OpenFirstDatabase() {
  bool opened = false;
  if (!file_to_open_.isEmpty()) {
    opened = frame_->OpenDatabase(QFileInfo(file_to_open_).absoluteFilePath());
  } else {
    const std::u16string last = frame::last_database();
    if (!last.empty() && fileutil::exists(last.c_str())) opened = frame_->OpenDatabase(qtext::qs(last));
  }
  const qint64 wait = splash_ ? splash_->RemainingMs(splash_minimum_) : 0;
  QTimer::singleShot(static_cast<int>(wait), this, [this, opened] { FinishStartup(opened); });
}

void CQuorvaneApp::FinishStartup(bool opened) {
  if (splash_) splash_->Hide();
  // Work the last end could not save where it belongs is offered first.
  keptwork::offer();
  if (frame_ && frame::start_action(opened, frame::count_recent_files()) == frame::StartAction::NewDatabase &&
      file_to_open_.isEmpty()) {
    frame_->OnNewDatabase();
  }
  emit startupFinished();
}

void CQuorvaneApp::CatchEndSignals() {
  const int fd = endsignal::catch_end_signals();
  if (fd < 0) {
    trace::error("program", "cannot catch the signals that end the program");
    return;
  }
  auto* notifier = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this, fd] {
    while (const int signal = endsignal::next_end_signal(fd)) EndOnSignal(signal);
  });
}

void CQuorvaneApp::EndOnSignal(int signal) {
  // The desktop's way of ending a program: a note, not a fault.
  trace::info("program", "ended by signal %d: closing as File, Exit does", signal);
  // Another signal while closing: the close under way is the quickest end
  // that keeps the database and the settings.
  if (ending_) return;
  // Nobody may be there to answer: every question from now on, of the close
  // or of work still under way, takes the answer that keeps the user's work
  // at once.
  core::stop_asking();
  // A cell being edited in any window is finished, as leaving it would
  // finish it, so that the window's close keeps it.
  for (QWidget* window : QApplication::topLevelWidgets()) FinishCellEdit(window);
  ending_ = new QTimer(this);
  ending_->setInterval(50);
  connect(ending_, &QTimer::timeout, this, &CQuorvaneApp::EndStep);
  ending_->start();
  EndStep();
}

void CQuorvaneApp::EndStep() {
  // A dialog open at the signal, or one a window opens of its own, keeps
  // what it holds or is cancelled; an open menu is closed.
  if (QWidget* modal = QApplication::activeModalWidget()) {
    EndModal(modal);
    return;
  }
  if (QWidget* popup = QApplication::activePopupWidget()) {
    popup->close();
    return;
  }
  // The main window closes where File, Exit closes it: once the event loops
  // of the dialogs and of the work in progress have returned.
  if (end_closing_ || QThread::currentThread()->loopLevel() > 1) return;
  end_closing_ = true;
  const bool closed = !frame_ || frame_->close();
  end_closing_ = false;
  if (!closed) return;
  ending_->stop();
  // Not quit(), which asks every window to close again and stays when one
  // refuses: the event loop ends here, and the clean-up after it closes the
  // rest.
  QCoreApplication::exit(0);
}

void CQuorvaneApp::EndModal(QWidget* modal) {
  if (modal != ending_modal_) {
    ending_modal_ = modal;
    ending_tries_ = 0;
  }
  auto* dialog = qobject_cast<QDialog*>(modal);
  switch (ending_tries_++) {
    case 0:
      if (auto* keeps = dynamic_cast<KeepsWorkAtEnd*>(modal)) {
        keeps->KeepAtEnd();
      } else if (dialog) {
        dialog->reject();
      } else {
        modal->close();
      }
      break;
    case 1:
      // A dialog whose own cancel does nothing (one that ends only through
      // its OK) is ended as cancelled all the same.
      if (dialog) {
        dialog->done(QDialog::Rejected);
      } else {
        modal->close();
      }
      break;
    default:
      trace::error("program", "a window did not end at the end: hidden");
      modal->hide();
  }
}

int CQuorvaneApp::ExitInstance(int code) {
  if (frame_ && db_.is_open()) frame_->CloseDatabase(0);
  family::wait_for_save();
  if (host_) host_->city_window_open = nullptr;
  frame_.reset();
  host_.reset();
  appstart::finish(folders_);
  return code;
}
