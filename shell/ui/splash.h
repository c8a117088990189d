// The splash picture shown while the program starts, and the About box.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QPixmap>
#include <QWidget>

// The maker's fixed notices.
namespace maker {
inline constexpr const char* kCopyright = "Copyright \u00A9 2026 Merrowby";
inline constexpr const char* kWebsite = "https://quorvane.merrowby.org";
inline constexpr const char* kEmail = "quorvane@merrowby.org";
}  // namespace maker

class CSplashWnd : public QWidget {
  Q_OBJECT
 public:
  explicit CSplashWnd(QWidget* owner = nullptr);
  // Shows the picture centred on the screen's work area; false when there
  // is no picture.
  bool Create(QWidget* owner);
  // Milliseconds still to wait until the splash has stood for the minimum.
  qint64 RemainingMs(qint64 minimum_ms) const;
  void Hide();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap picture_;
  QElapsedTimer created_;
};

class CAboutDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};
