// Choosing the program that opens a document when the desktop knows none:
// the programs registered for common file types and those the user added,
// with Add, Remove and Edit of the command line.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "shell/program_commands.h"

class CKeepSelListCtrl;
class QLineEdit;
class QPushButton;

class CGetViewCommandDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CGetViewCommandDlg(QWidget* parent = nullptr);

  // Copies the chosen command line (size characters with the terminator,
  // cut to fit); empty when no program was ever selected.
  void GetCommandLine(char16_t* buffer, size_t size) const;
  const std::u16string& CommandLine() const { return chosen_; }

  // The open command of an extension; tests and pictures put their own here.
  using OpenCommand = progcmd::CommandsDocument::OpenCommand;
  static OpenCommand& open_command();
  // Asks for the program to add: its path, or "" when cancelled.
  using ProgramChooser = std::function<QString(QWidget*)>;
  static ProgramChooser& program_chooser();

  void OnAdd();
  void OnRemove();
  void OnEdit();
  void accept() override;

 private:
  void FillList();
  QIcon IconOf(const progcmd::Command& command);
  int AddImage(const progcmd::ProgramLook& look);

  progcmd::CommandsDocument commands_;
  // The image list: the pictures of the programs shown, by index.
  std::vector<QIcon> images_;
  // The pictures of the added programs, looked up again at each opening.
  std::map<std::u16string, QIcon> added_icons_;
  CKeepSelListCtrl* list_;
  QPushButton* remove_;
  QPushButton* edit_;
  std::u16string chosen_;
};

class CEditViewCommandDlg : public QDialog {
  Q_OBJECT
 public:
  CEditViewCommandDlg(const std::u16string& command_line, QWidget* parent = nullptr);
  const std::u16string& CommandLine() const { return command_line_; }
  void accept() override;

 private:
  QLineEdit* edit_;
  std::u16string command_line_;
};
