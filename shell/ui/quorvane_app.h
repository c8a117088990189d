// The application: start-up in order (lock, Temp folder and log, texts,
// settings, main frame, splash, the first database) and the clean-up at exit.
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

  appstart::Folders folders_;
  family::Database& db_;
  std::unique_ptr<QtHost> host_;
  std::unique_ptr<CMainFrame> frame_;
  QPointer<CSplashWnd> splash_;
  QString file_to_open_;
  int splash_minimum_ = 3000;
};
