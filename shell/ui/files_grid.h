// The page "Multimedia and text files": one row per file of the store, with
// its icon, size, time, reference count and note. Files open through the
// main window's document opener, go to the clipboard and are dragged out as
// files; their notes are edited here.
#pragma once

#include <QIcon>
#include <functional>
#include <unordered_map>

#include "shell/files_table.h"
#include "shell/ui/text_rows_model.h"

class CellDialogs;
namespace family {
class Database;
}

class QMimeData;

class CFilesLargeGridWnd : public CRecordListWnd {
  Q_OBJECT
 public:
  // Opens a stored file: its full path (inside the store folder) and title.
  using Opener = std::function<void(const std::u16string& path, const std::u16string& title)>;
  // The image of a file type key.
  using IconSource = std::function<QIcon(const std::u16string& type_key)>;

  // The store's files of the database given.
  CFilesLargeGridWnd(family::Database& db, CellDialogs& dialogs, QWidget* parent = nullptr);

  // Without an opener "Open" stays disabled.
  void SetOpener(Opener opener) { opener_ = std::move(opener); }
  void SetIconSource(IconSource source);

  void FillRows();
  // The row's file: opened, put on the clipboard, its note edited. False
  // when the row has no file or its name would leave the store folder.
  bool OpenFile(int row);
  bool CopyFile(int row);
  bool EditNote(int row);
  // The clipboard and drag payload of a row; null when it has none.
  QMimeData* FilePayload(int row) const;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void startDrag(Qt::DropActions supported) override;

 private:
  files::FilesTable& files_;  // the rows the base owns
  // The note column takes the width the other columns leave.
  void WidenNoteColumn();

  family::Database& db_;
  CellDialogs& dialogs_;
  Opener opener_;
  IconSource icon_source_;
  std::unordered_map<std::u16string, QIcon> icons_;  // by type key, for the grid's life
};
