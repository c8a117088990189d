// The application: start-up in order (lock, Temp folder and log, texts,
// settings, main frame, splash, the first database), the clean-up at exit,
// and the close as File, Exit when the desktop ends the program (SIGTERM,
// SIGHUP).
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "shell/app_startup.h"
#include "shell/ui/frame_parts.h"

namespace family {
class Database;
}

class CMainFrame;
class CSplashWnd;
class QTimer;
class QWidget;
class QtHost;

class CQuorvaneApp : public QObject {
  Q_OBJECT
 public:
  // The folders must be locked and prepared already (appstart).
  // The application's database, which the main window shows.
  CQuorvaneApp(const appstart::Folders& folders, family::Database& db);
  ~CQuorvaneApp() override;

  // Builds the main window with its parts and shows it with the splash; the
  // first database is opened from the event loop. False ends the program.
  bool InitInstance(const QString& file_to_open, FrameParts parts);
  // Clean-up after the main window closed; the exit code.
  int ExitInstance(int code);
  // A file of the recent list or of the command line.
  bool OpenDocumentFile(const QString& path);

  CMainFrame* MainFrame() const { return frame_.get(); }
  // Minimum time of the splash (shorter in tests).
  void SetSplashMinimum(int ms) { splash_minimum_ = ms; }

 signals:
  // The first database was opened, or not, and the splash is gone.
  void startupFinished();

 private:
  void OpenFirstDatabase();
  void FinishStartup(bool opened);
  // SIGTERM and SIGHUP reach the event loop, which then closes the program.
  void CatchEndSignals();
  void EndOnSignal(int signal);
  // One step of that close, again until the main window is closed.
  void EndStep();
  // Ends a modal window open at the end, one way a step, so that none holds
  // the end up: its own keeping first, then a cancel, then hidden.
  void EndModal(QWidget* modal);

  appstart::Folders folders_;
  family::Database& db_;
  std::unique_ptr<QtHost> host_;
  std::unique_ptr<CMainFrame> frame_;
  QPointer<CSplashWnd> splash_;
  QString file_to_open_;
  int splash_minimum_ = 3000;
  QTimer* ending_ = nullptr;        // the steps of the close at a signal
  bool end_closing_ = false;        // the main window's close runs
  QPointer<QWidget> ending_modal_;  // the modal window being ended
  int ending_tries_ = 0;            // and the steps it took so far
};
