// The base of the value dialogs: the field that takes the focus when the
// dialog shows (Qt's own choice on show would override one set before).
#pragma once

#include <QDialog>
#include <QPointer>
#include <vector>

class CValueDlg : public QDialog {
  Q_OBJECT
 public:
  using QDialog::QDialog;

 protected:
  // Tab moves through the widgets in this order.
  static void chain_tab_order(const std::vector<QWidget*>& widgets) {
    for (size_t i = 1; i < widgets.size(); ++i) setTabOrder(widgets[i - 1], widgets[i]);
  }
  void set_first_focus(QWidget* w) { first_focus_ = w; }
  void showEvent(QShowEvent* event) override {
    QDialog::showEvent(event);
    if (first_focus_) first_focus_->setFocus(Qt::OtherFocusReason);
  }

 private:
  QPointer<QWidget> first_focus_;
};
