// Dialog bases: a dialog of tab pages that store their values when they are
// left and refresh when they are entered; a dialog with an information
// button ("?") that opens a pop-up with its help text.
#pragma once

#include <QDialog>
#include <QPointer>
#include <vector>

class QDialogButtonBox;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class CTabDlg;

class CTabPage : public QWidget {
  Q_OBJECT
 public:
  CTabPage(int template_id, CTabDlg* parent);
  int TemplateId() const { return template_id_; }
  // Each page stores its values when left and refreshes itself when entered.
  virtual void OnPageLeave() {}
  virtual bool OnPageEnter() { return true; }

 private:
  int template_id_;
};

class CTabDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CTabDlg(QWidget* parent = nullptr);

  // Adds a page under a tab labelled with the text of the id.
  void AddPage(CTabPage* page, int caption_id);
  // Enters a page (its values refreshed) and returns what the page says.
  virtual bool ShowPage(CTabPage* page);
  // Leaves a page: it stores its values.
  virtual void HidePage(CTabPage* page);
  CTabPage* CurrentPage() const;
  QTabWidget* Tabs() const { return tabs_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  // The texts of the tabs and buttons again.
  virtual void Relocalise();

  // OK: the current page is left, then Apply; the dialog ends when it agrees.
  void accept() override;

 protected:
  // What OK does once the page has stored its values; false keeps the dialog.
  virtual bool Apply() { return true; }
  // A language change relabels the dialog, after its children (the button
  // box puts its own texts back).
  bool event(QEvent* event) override;

 private:
  void OnTabChanged(int index);

  QTabWidget* tabs_;
  QDialogButtonBox* buttons_;
  QPushButton* ok_;
  QPushButton* cancel_;
  std::vector<int> caption_ids_;
  int current_ = -1;
};

class CDialogWithInfoButton;

// The information pop-up: the dialog's help text on light yellow.
class CInfoShower : public QDialog {
  Q_OBJECT
 public:
  CInfoShower(CDialogWithInfoButton* owner, int owner_title_id, int help_id);
  // Caption and text from the table of texts again.
  void Refresh();
  QPlainTextEdit* TextBox() const { return text_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QPointer<CDialogWithInfoButton> owner_;
  int owner_title_id_;
  int help_id_;
  QPlainTextEdit* text_;
};

class CDialogWithInfoButton : public QDialog {
  Q_OBJECT
 public:
  // The template id is also the text id of the dialog's title.
  CDialogWithInfoButton(int template_id, QWidget* parent, int help_id);
  ~CDialogWithInfoButton() override;
  // Shows the "?" button when the help text is not empty in the current
  // language (an open pop-up takes the new text), hides it otherwise (and
  // closes the pop-up). Called again after a change of language.
  void UpdateInfoButton();
  // The button's press: brings the open pop-up up, or opens one.
  void ShowInfo();
  QToolButton* InfoButton() const { return info_button_; }
  CInfoShower* InfoShower() const { return shower_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int template_id_;
  int help_id_;
  QToolButton* info_button_;
  QPointer<CInfoShower> shower_;
};
