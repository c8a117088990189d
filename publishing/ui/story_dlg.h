// The story window: one story of the multimedia store edited in the story
// editor, with a menu bar, an editing and a formatting tool bar (font name
// and size boxes, three colour buttons), a find bar and a status bar. The
// main frame keeps at most 8 of them, one per story. Save writes the story
// into the store; closing a changed story asks whether to save it, and a
// save that fails keeps the window open with its changes. The window closes
// with its database, asking the same question; when the program is ending
// with nobody to answer, it saves without asking and goes.
#pragma once

#include <QColor>
#include <QMainWindow>
#include <QPointer>
#include <map>
#include <optional>
#include <string>

#include "publishing/story_window_rules.h"
#include "shell/window_registry.h"

class CHtmlEditor;
class CMainFrame;
class CommandRegistry;
struct FrameParts;
class QComboBox;
class QLineEdit;
class QMenu;
class QMessageBox;
class QToolBar;
class QToolButton;

namespace family {
class Database;
}

class CStoryDlg : public QMainWindow, public shellwin::RecordWindow {
  Q_OBJECT
 public:
  // title: the caption (at most 80 units); story_path: the story's store
  // name. frame may be null (tests): the window is then in no registry.
  CStoryDlg(family::Database& db, const std::u16string& title, const std::u16string& story_path, CMainFrame* frame);
  ~CStoryDlg() override;

  // The registry's factory: the window on the story, placed by its slot and
  // shown; null when the story cannot be opened (the user was told why).
  static CStoryDlg* Open(CMainFrame& frame, const std::u16string& path, const std::u16string& title, int cascade);
  // Starts loading the story; false when the editor refused it (told).
  bool Load();

  // RecordWindow.
  bool close_window() override { return OnClose(); }
  void bring_to_front() override;
  void minimize() override;
  int record_id() const override { return 0; }
  std::u16string story_path() const override { return path_; }
  std::u16string story_title() const override { return title_; }

  // Close: a changed story asks first; false when the window stays. Once
  // questions have stopped, it saves and goes.
  bool OnClose();
  // Writes the story; false when nothing was written (told by the editor).
  bool Save();
  // Runs a command of the window when it is enabled.
  void RunCommand(int id);
  // A colour chosen for the font colour, highlighting or background button;
  // none: the button's default colour.
  void OnColorChosen(int id, std::optional<QColor> color);
  void UpdateCommands();
  void Relocalise();

  // The story is loaded and ready in the editor.
  bool IsLoaded() const { return loaded_; }
  CHtmlEditor* Editor() const { return editor_; }
  CommandRegistry& Commands() const { return *commands_; }
  QComboBox* FontNameBox() const { return font_name_; }
  QComboBox* FontSizeBox() const { return font_size_; }
  QToolButton* ColorButton(int id) const;
  QColor SelectedColor(int id) const;
  QToolBar* EditBar() const { return edit_bar_; }
  QToolBar* FormatBar() const { return format_bar_; }
  QLineEdit* FindField() const { return find_field_; }

 signals:
  // The story was loaded into the editor and is ready for editing.
  void storyLoaded();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct ColorButtonParts {
    QToolButton* button = nullptr;
    QMenu* menu = nullptr;
    QAction* default_color = nullptr;
    QAction* custom_color = nullptr;
    QColor default_value;
    QColor selected;
  };
  void BuildMenus();
  void BuildBars();
  void BuildColorButton(int id, const QColor& default_value);
  void SetSelectedColor(int id, const QColor& color);
  story::WindowState State() const;
  void OnEditorReady();
  void OnFontName(int index);
  void OnFontSize(int index);
  void UpdateFontBoxes(bool enabled);
  void UpdateColorButtons(bool enabled, bool background);
  void OnFont();
  void OnFileLink(bool picture);
  void OnTableProperties();
  void OnFind();
  void FindNext(bool backward);
  void Destroy();
  // The program is ending and the story could not be saved: a copy is kept
  // for the next start to offer.
  void KeepCopyAtEnd();
  story::CloseAnswer AskSave();

  family::Database& db_;
  QPointer<CMainFrame> frame_;
  std::u16string title_;
  std::u16string path_;
  CHtmlEditor* editor_ = nullptr;
  CommandRegistry* commands_ = nullptr;
  QToolBar* edit_bar_ = nullptr;
  QToolBar* format_bar_ = nullptr;
  QToolBar* find_bar_ = nullptr;
  QLineEdit* find_field_ = nullptr;
  QComboBox* font_name_ = nullptr;
  QComboBox* font_size_ = nullptr;
  std::map<int, ColorButtonParts> colors_;
  // What the boxes last showed: they are set only when the selection's font
  // changes, so that a box is not reset while the user looks at it.
  QString last_font_name_;
  int last_font_size_ = 0;
  bool loaded_ = false;
  bool design_ = false;
  bool closing_ = false;
  bool update_pending_ = false;
  bool destroyed_ = false;
};

// The story window in the main frame's parts (the registry's factory).
void RegisterStoryWindow(FrameParts& parts);
