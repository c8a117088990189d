// The language dialogs: choosing the language of the user interface, and
// making, editing and deleting the user's own languages.
#pragma once

#include <QDialog>
#include <optional>

#include "texts/language_tables.h"

struct FrameParts;
class QListWidget;
class QPushButton;

// "Change language": every language with its flag; language files that do
// not load are listed after them, greyed.
class CLanguageDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CLanguageDlg(QWidget* parent = nullptr);

  // OK: the chosen language becomes current and every open window is
  // relabelled; choosing the current one again just closes.
  void accept() override;
  void OnNew();
  void OnEdit();
  void OnDelete();
  // Makes a language of the Windows language and lists it; false when no
  // file was written. Asks before replacing an existing file.
  bool CreateLanguage(const langtable::WindowsLanguage& language);

  QListWidget* List() const { return list_; }
  QPushButton* NewButton() const { return new_; }
  QPushButton* EditButton() const { return edit_; }
  QPushButton* DeleteButton() const { return delete_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void Relocalise();
  void Fill(int select_row);
  void UpdateButtons();
  bool IsUserLanguageRow(int row) const;

  QListWidget* list_;
  QPushButton* new_;
  QPushButton* edit_;
  QPushButton* delete_;
  QPushButton* ok_;
};

// "New language": the Windows languages that no language has yet.
class CNewLanguageDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CNewLanguageDlg(QWidget* parent = nullptr);
  QListWidget* List() const { return list_; }
  // The chosen language once closed with OK.
  std::optional<langtable::WindowsLanguage> Chosen() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::vector<langtable::WindowsLanguage> offered_;
  QListWidget* list_;
  QPushButton* ok_;
  bool moved_ = false;
};

// Sends a language change to every window, so that each relabels itself in
// the current language (the main window through CMainFrame::Relocalise).
void RelocaliseAllWindows();

// Edits a user language (by index); true when its file was written.
bool RunLanguageEditor(QWidget* parent, int index);

// The "Change language" command in the main window's parts.
void RegisterLanguageCommands(FrameParts& parts);
