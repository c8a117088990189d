/*
 * Shows the stored files as a table and lets the user open, copy, drag out or annotate the file of
 * a row. The cells come from the files table, which is filled from the database and shared with
 * the model of the base class. Opening, copying and dragging each turn the row's stored name into
 * a full path first, and an empty path stops them. Copying and dragging share one payload builder,
 * while a note is read from and written to the database by file id.
 */
#include "shell/ui/files_grid.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>

#include "model/database.h"
#include "shell/ui/cell_delegate.h"
#include "shell/ui/qt_text.h"
#include "store/trace.h"
#include "texts/text_ids.h"

// The cast holds because the base is built first, from the FilesTable created here, so files_ is a
// typed view of rows_ and owns nothing.
CFilesLargeGridWnd::CFilesLargeGridWnd(family::Database& db, CellDialogs& dialogs, QWidget* parent)
    : CRecordListWnd(std::make_unique<files::FilesTable>(), files::kColumns, files::kColumnCount,
                     QStringLiteral("FilesGrid"), {files::kSize, files::kReferences}, Qt::AlignRight, parent),
      files_(static_cast<files::FilesTable&>(rows_)), db_(db), dialogs_(dialogs) {
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragOnly);
  setDefaultDropAction(Qt::CopyAction);
  model_.drag_data = [this](int row) { return FilePayload(row); };
  // The default width of the time column holds a whole time in this font;
  // a width the user chose stays.
  const int time = rows_.column_index(files::kModified);
  const int need = fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + 16;
  // With a text 130 pixels wide, need is 146: a column still at a default of 120 grows to 146, one
  // dragged to 200 is left alone. The default moves along with the width.
  if (columnWidth(time) == scaled_[time].default_width && need > scaled_[time].default_width) {
    scaled_[time].default_width = need;
    setColumnWidth(time, need);
  }
  connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    if (!index.isValid()) return;
    if (rows_.column_id(index.column()) == files::kNote) {
      (void)EditNote(index.row());
    } else {
      (void)OpenFile(index.row());
    }
  });
}

void CFilesLargeGridWnd::SetIconSource(IconSource source) {
  icon_source_ = std::move(source);
  // The source is asked once per type key and its icon kept. With no source the icon is null and
  // nothing is cached.
  model_.icon = [this](int row) -> QIcon {
    if (!icon_source_) return {};
    const std::u16string& key = files_.cell(row, files::kTypeKey);
    auto found = icons_.find(key);
    if (found == icons_.end()) found = icons_.emplace(key, icon_source_(key)).first;
    return found->second;
  };
}

void CFilesLargeGridWnd::FillRows() {
  family::Database& db = db_;
  Refill([this, &db] { files_.fill(db); });
  WidenNoteColumn();
}

// Only ever widens: with 800 pixels of room and visible columns totalling 650, a note column of
// 200 becomes 350. When the columns already fill the view, nothing changes.
void CFilesLargeGridWnd::WidenNoteColumn() {
  const int note = rows_.column_index(files::kNote);
  if (note < 0 || isColumnHidden(note)) return;
  int total = 0;
  for (int c = 0; c < model_.columnCount(); ++c)
    if (!isColumnHidden(c)) total += columnWidth(c);
  const int room = viewport()->width();
  if (total < room) setColumnWidth(note, columnWidth(note) + room - total);
}

bool CFilesLargeGridWnd::OpenFile(int row) {
  if (!opener_) return false;
  const std::u16string& rname = files_.cell(row, files::kStoreName);
  const std::u16string path = files::stored_path(db_, rname);
  if (path.empty()) {
    trace::error("files", "refused to open a stored name outside the store");
    return false;
  }
  opener_(path, files::display_name(rname));
  return true;
}

// The caller owns the payload. Both formats name the same path, the second in the form GNOME file
// managers read.
QMimeData* CFilesLargeGridWnd::FilePayload(int row) const {
  if (row < 0 || row >= rows_.row_count()) return nullptr;
  const std::u16string path = files::stored_path(db_, files_.cell(row, files::kStoreName));
  if (path.empty()) return nullptr;
  auto* payload = new QMimeData;
  payload->setData(QStringLiteral("text/uri-list"), QByteArray::fromStdString(files::uri_list(path)));
  payload->setData(QStringLiteral("x-special/gnome-copied-files"),
                   QByteArray::fromStdString(files::gnome_copied_files(path)));
  return payload;
}

bool CFilesLargeGridWnd::CopyFile(int row) {
  QMimeData* payload = FilePayload(row);
  if (!payload) return false;
  // The clipboard takes ownership, so the payload must not be deleted here.
  QApplication::clipboard()->setMimeData(payload);
  return true;
}

bool CFilesLargeGridWnd::EditNote(int row) {
  family::Database& db = db_;
  // The id outlives a refill, the row number may not, so the row is looked up again after writing.
  const int id = rows_.id(row);
  if (id <= 0) return false;
  std::u16string note = files::read_note(db, id);
  if (!dialogs_.EditNote(this, 0, &note)) return false;
  if (files::write_note(db, id, note)) {
    trace::error("files", "cannot store the note of file %d", id);
    return false;
  }
  // The notice of the change may have refilled the list already.
  const int now = rows_.find_row(id);
  // A file no longer listed has no cell to update, but its note is stored, so the result is still
  // true.
  if (now >= 0) {
    files_.set_cell(now, rows_.column_index(files::kNote), files::note_line(note));
    model_.CellChanged(now, rows_.column_index(files::kNote));
  }
  return true;
}

void CFilesLargeGridWnd::contextMenuEvent(QContextMenuEvent* event) {
  const int hit = RowAt(viewport()->mapFromGlobal(event->globalPos()));
  // A click on a row makes it current and keeps the current column; elsewhere the menu acts on the
  // row already current.
  if (hit >= 0) setCurrentIndex(model_.index(hit, currentIndex().isValid() ? currentIndex().column() : 0));
  const int row = currentIndex().isValid() ? currentIndex().row() : -1;
  QMenu menu(this);
  QAction* open = menu.addAction(qtext::text(txt::kExchangeOpen));
  menu.addSeparator();
  QAction* copy = menu.addAction(qtext::text(txt::kExchangeCopy));
  QAction* edit = menu.addAction(qtext::text(txt::kExchangeEdit));
  open->setEnabled(row >= 0 && opener_ != nullptr);
  copy->setEnabled(row >= 0);
  edit->setEnabled(row >= 0);
  menu.setDefaultAction(open);
  QAction* chosen = menu.exec(event->globalPos());
  if (!chosen || row < 0) return;
  if (chosen == open) (void)OpenFile(row);
  if (chosen == copy) (void)CopyFile(row);
  if (chosen == edit) (void)EditNote(row);
}

void CFilesLargeGridWnd::startDrag(Qt::DropActions supported) {
  if (!currentIndex().isValid()) return;
  setFocus();
  // Masking out everything but copy keeps a drop target from being offered a move of the stored
  // file.
  QTableView::startDrag(supported & Qt::CopyAction);
}
