// The Files and Note pages of the person window over their core models
// (editing/files_page_model.h). Files come into the store and go out of it
// through the window's ledger, so that the store's counts stay right
// whether the window commits, fails to or is closed without committing.
#pragma once

#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <functional>
#include <string>

#include "editing/files_page_model.h"
#include "editing/ui/pd_tab_dlg.h"
#include "editing/ui/person_grid_wnd.h"
#include "editing/ui/person_pages_ui.h"

// What the pages ask of the main window for files: opening a stored file
// (its store name, relative to the store folder; a story opens in the
// story window), the icon of a type key (an extension, "*story*",
// "*link*"), and the title of a new story (false: cancelled). Installed by
// the main window; without an opener Open stays disabled.
struct PersonFileHooks {
  std::function<void(const std::u16string& rname, const std::u16string& title)> open;
  std::function<QIcon(const std::u16string& key)> icon;
  std::function<bool(QWidget* parent, std::u16string* title)> story_title;
};
void SetPersonFileHooks(PersonFileHooks hooks);
const PersonFileHooks& PersonFileHooksInstalled();

class CPDFilesDlg;

// The person's files: the title edited in place, a double click on the
// file opens it, below the rows starts a story; files are dropped or
// pasted in as a file list and copied or dragged out as one.
class CFilesGridWnd : public CQVNSimpleGridWnd {
  Q_OBJECT
 public:
  CFilesGridWnd(CPDFilesDlg& page, QWidget* parent = nullptr);

  void BuildContextMenu(QMenu& menu, int row) override;
  bool OnContextMenuCommand(int command, int row) override;
  // The row's stored file as a file list; null when it has none.
  QMimeData* FilePayload(int row) const;
  // The local files of the data; the number added.
  int DropFiles(const QMimeData* mime);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void startDrag(Qt::DropActions supported) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  CPDFilesDlg& page_;
};

class CPDFilesDlg : public CPDTabDlg {
  Q_OBJECT
 public:
  explicit CPDFilesDlg(PersonPageOwner& owner, QWidget* parent = nullptr);

  [[nodiscard]] int store_page() override;
  void refill_page() override;
  bool is_editing_cell() const override { return grid_->IsEditing(); }
  // The page is built again whenever it is shown.
  void OnPageEnter() override { refill_page(); }
  void UpdateButtons() override;
  void AddEntry(QWidget* /*grid*/) override { NewFile(); }
  void Relocalise() override;

  void NewStory();
  void NewFile();
  void RemoveFile();
  void OpenFile();
  // A file put into the store and listed; false (told) when it was not.
  bool AddFileRow(const std::u16string& path);
  bool IsRemovableRow(int row) { return model_.is_removable(row); }
  // After a title was edited in place: the cycle runs.
  void OnCellEditDone();

  editing::FilesPageModel& Model() { return model_; }
  CFilesGridWnd* Grid() const { return grid_; }
  RowButtons* Buttons() const { return buttons_; }

 private:
  void ShowRows(int focus_row);

  editing::FilesPageModel model_;
  QLabel* label_ = nullptr;
  CFilesGridWnd* grid_ = nullptr;
  RowButtons* buttons_ = nullptr;
};

class CPDNoteDlg : public CPDTabDlg {
  Q_OBJECT
 public:
  explicit CPDNoteDlg(PersonPageOwner& owner, QWidget* parent = nullptr);

  [[nodiscard]] int store_page() override;
  void refill_page() override;
  void Relocalise() override;

  editing::NotePageModel& Model() { return model_; }
  QPlainTextEdit* Edit() const { return edit_; }

 private:
  editing::NotePageModel model_;
  QLabel* label_ = nullptr;
  QPlainTextEdit* edit_ = nullptr;
};
