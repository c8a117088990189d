// Choosing two persons (for a relationship chart or a merge): each is picked
// with the person picker and shown in an information panel.
#pragma once

#include <QDialog>
#include <QGroupBox>
#include <QPushButton>
#include <QString>
#include <functional>

#include "editing/ui/dialog_info_static.h"

class CSelect2PersonDlg : public QDialog {
  Q_OBJECT
 public:
  // caption: put before the picker's caption (empty: none); first: the
  // person preset in the first slot (0: none).
  CSelect2PersonDlg(family::Database& db, QWidget* parent, const QString& caption, int first);

  int FirstPersonId() const { return first_; }
  int SecondPersonId() const { return second_; }

  // Picks the first or second person (the buttons "Select").
  void OnSelectFirst();
  void OnSelectSecond();

  // Stands in for the picker (tests): returns the chosen id, 0 for Cancel.
  using PickFunction = std::function<int(QWidget* parent)>;
  void SetPicker(PickFunction pick) { pick_ = std::move(pick); }

  CDialogInfoStatic* FirstPanel() const { return panel1_; }
  CDialogInfoStatic* SecondPanel() const { return panel2_; }
  QPushButton* OkButton() const { return ok_; }

 private:
  int Pick();

  family::Database& db_;
  int first_ = 0;
  int second_ = 0;
  QGroupBox* frame_ = nullptr;
  CDialogInfoStatic* panel1_ = nullptr;
  CDialogInfoStatic* panel2_ = nullptr;
  QPushButton* select1_ = nullptr;
  QPushButton* select2_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  PickFunction pick_;
};
