// The clipboard viewer: what the clipboard holds in the program's own formats
// and as a list of files, following every change while it is open.
#pragma once

#include <QDialog>
#include <QIcon>
#include <vector>

#include "shell/clipboard_rows.h"

class CKeepSelListCtrl;
struct FrameParts;
class QMimeData;
namespace family {
class Database;
}

class CShowClipboardDlg : public QDialog {
  Q_OBJECT
 public:
  // The records of the clipboard are named from the database given.
  explicit CShowClipboardDlg(family::Database& db, QWidget* parent = nullptr);

  // Lists the clipboard's contents again.
  void OnDrawClipboard();
  CKeepSelListCtrl* List() const { return list_; }

  // What a clipboard's data offers the viewer.
  static clippay::ClipboardContents Contents(const QMimeData* data);

 private:
  family::Database& db_;
  CKeepSelListCtrl* list_;
  std::vector<QIcon> images_;
};

// The command that opens the viewer, in the main frame's parts.
void RegisterClipboardViewerCommand(FrameParts& parts);
