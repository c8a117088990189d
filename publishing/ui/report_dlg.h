// The modal report window: a person sheet or family group sheets in an HTML
// pane, with Print and Close.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class CHTMLCtrl;
class QPushButton;

class CReportDlg : public QDialog {
  Q_OBJECT
 public:
  // Prints the page (the main window's printing); without one, Print does
  // nothing.
  using Printer = std::function<void(const QString& html)>;
  // The caption and the page are copied; the page is what Print prints.
  CReportDlg(QWidget* parent, const QString& caption, const QString& html, Printer printer = {});

  CHTMLCtrl* Browser() const { return browser_; }
  QPushButton* PrintButton() const { return print_; }
  QPushButton* CloseButton() const { return close_; }

 private:
  void OnPrint();

  QString page_;
  Printer printer_;
  CHTMLCtrl* browser_ = nullptr;
  QPushButton* print_ = nullptr;
  QPushButton* close_ = nullptr;
};
