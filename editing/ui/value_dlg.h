// The base of the value dialogs: the field that takes the focus when the
// dialog shows (Qt's own choice on show would override one set before), and
// the value kept as OK keeps it when the program is ended.
#pragma once

#include <QDialog>
#include <QPointer>
#include <vector>

#include "shell/ui/keeps_work_at_end.h"

class CValueDlg : public QDialog, public KeepsWorkAtEnd {
  Q_OBJECT
 public:
  using QDialog::QDialog;
  // The program is ending: a value that OK takes is kept.
  void KeepAtEnd() override { accept(); }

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
