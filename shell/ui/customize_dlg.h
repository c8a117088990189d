// The customise dialog: one page on which the user chooses the buttons of
// up to four tool bars. It edits a copy of the "Customize" settings; only OK
// writes it.
#pragma once

#include "shell/customize.h"
#include "shell/ui/tab_dialog.h"

class CommandRegistry;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

class CCustomToolbarsTab : public CTabPage {
  Q_OBJECT
 public:
  CCustomToolbarsTab(CTabDlg* parent, customize::Editor& editor, CommandRegistry& commands);

  void Relocalise();
  bool OnPageEnter() override;

  // The controls, for the dialog's tests.
  QComboBox* BarCombo() const { return bars_; }
  QListWidget* AvailableList() const { return available_; }
  QListWidget* CurrentList() const { return current_; }
  QComboBox* TextModeCombo() const { return text_mode_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* RemoveButton() const { return remove_; }
  QPushButton* UpButton() const { return up_; }
  QPushButton* DownButton() const { return down_; }
  QPushButton* NewButton() const { return new_; }
  QPushButton* DeleteButton() const { return delete_; }
  QPushButton* DefaultButton() const { return default_; }

 private:
  int Bar() const;
  // The bar combo with the bar selected (the first when out of range).
  void FillBars(int select);
  // Both lists of the selected bar; the current row selected when given.
  void RefillLists(int select_current = -1);
  void UpdateButtons();
  void ShowTextMode();
  void SelectCurrent(int row);
  void OnAdd();
  void OnRemove();
  void OnMove(bool up);
  void OnTextMode(int index);
  void OnNewBar();
  void OnDeleteBar();
  void OnDefault();

  customize::Editor& editor_;
  CommandRegistry& commands_;
  QComboBox* bars_;
  QListWidget* available_;
  QListWidget* current_;
  QComboBox* text_mode_;
  QLabel* available_label_;
  QLabel* current_label_;
  QPushButton* add_;
  QPushButton* remove_;
  QPushButton* up_;
  QPushButton* down_;
  QPushButton* new_;
  QPushButton* delete_;
  QPushButton* default_;
  bool filling_ = false;
};

class CCustomizeDlg : public CTabDlg {
  Q_OBJECT
 public:
  // Reads "Customize" (the default layout when it is missing).
  CCustomizeDlg(QWidget* parent, CommandRegistry& commands);
  const customize::Layout& Layout() const { return editor_.layout(); }
  CCustomToolbarsTab* Page() const { return page_; }
  void Relocalise() override;

 protected:
  // Writes the edited layout as "Customize".
  bool Apply() override;

 private:
  customize::Editor editor_;
  CCustomToolbarsTab* page_;
};
