/*
 * Three grids of an event window, for documents, sources and linked persons, turn mouse, keyboard,
 * clipboard and drag actions into calls on their shared EventGridOwner. Buttons, menu items and
 * double clicks go out as text ids through RunCommand, while dropped or pasted files and persons
 * go through the owner's Add methods. The two file grids share a base that moves files as URLs and
 * leaves RowFile and AddFile to each grid. Cell edits take another path: the setter lambdas given
 * to the row models write them into the event rows. Commands act on the focused row, so focus has
 * to be set before one is sent.
 */
#include "editing/ui/event_grids.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <algorithm>
#include <map>
#include <memory>

#include "editing/person_grids.h"
#include "model/database.h"
#include "model/host.h"
#include "model/mmfiles.h"
#include "shell/ui/cell_delegate.h"
#include "shell/ui/qt_host.h"
#include "shell/ui/qt_text.h"
#include "store/fileutil.h"
#include "texts/text_ids.h"

namespace {

using editing::EventDocRow;
using editing::EventPersonRow;
using editing::EventSourceRow;

// The menu commands that show or hide the source grid's optional columns.
struct ColumnCommand {
  // Carried as the menu item's data and matched again in OnContextMenuCommand; column is the text
  // id that names the column and finds its visibility.
  int command;
  int column;
};
constexpr ColumnCommand kSourceColumns[] = {
    {21309, txt::kEventCitationPage}, {21305, txt::kEventCitation}, {21304, txt::kColumnNote}};

// Both limits apply twice, as the editor's maximum length and again as a cut when the cell is
// stored. A title of 85 characters reaching the setter by another way keeps its first 80.
constexpr int kTitleChars = 80;
constexpr int kPageChars = 64;

// Text cells edited in place keep to their lengths.
class LimitedDelegate : public CGridCellDelegate {
 public:
  // Limits are keyed by column text id, not by position. The model is held by reference and must
  // live as long as the delegate; the grids here make both as their own children.
  LimitedDelegate(std::map<int, int> limits, PageGridModel& model, QObject* parent)
      : CGridCellDelegate(InstalledCellDialogs(), parent), limits_(std::move(limits)), model_(model) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QWidget* editor = CGridCellDelegate::createEditor(parent, option, index);
    // The view's column number is turned into its text id first, because the limits know nothing
    // of positions.
    const auto it = limits_.find(model_.ColumnId(index.column()));
    // Editors that are not line edits, and columns without a limit, pass through unchanged.
    if (auto* line = qobject_cast<QLineEdit*>(editor); line && it != limits_.end()) line->setMaxLength(it->second);
    return editor;
  }

 private:
  std::map<int, int> limits_;
  PageGridModel& model_;
};

// Joins the store folder of the open database with the name a row keeps. It does not check that
// the file is there; FileData does that.
QString full_path(family::Database& db, const std::u16string& rname) {
  return qtext::qs(mmfiles::file_path(db.mmfiles_dir.c_str(), rname.c_str()));
}

cells::GridCell note_of(int caption, const std::u16string& note) {
  cells::GridCell cell = cells::note_cell(caption);
  cells::set_note(cell, note);
  return cell;
}

// The command is stored as the action's data and also picks the label and the icon, so one text id
// ties the menu item to the owner's command.
QAction* add_item(QMenu& menu, EventGridOwner& owner, int command, bool enabled) {
  QAction* item = menu.addAction(qtext::menu_label(command));
  item->setIcon(owner.CommandIcon(command));
  item->setData(command);
  item->setEnabled(enabled);
  return item;
}

// For copy and paste, which the grids carry out themselves, so no icon is asked of the owner.
void add_plain(QMenu& menu, int command, bool enabled) {
  QAction* item = menu.addAction(qtext::menu_label(command));
  item->setData(command);
  item->setEnabled(enabled);
}

bool clipboard_has_files() {
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  return mime && mime->hasUrls();
}

}  // namespace

// --- File grids -------------------------------------------------------------------------

CEventFileGridWnd::CEventFileGridWnd(EventGridOwner& owner, QWidget* parent)
    : CQVNSimpleGridWnd(parent), owner_(owner) {
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  // A row's file can be dragged out and files can be dropped in, with copy as the default, so a
  // drag leaves the stored file where it is.
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::CopyAction);
}

// Builds the URL data for copying or dragging one row's file. Null means there is nothing to hand
// over: no focused row (-1), no stored name, or a file that is missing. The caller owns the result
// until it passes it to the clipboard or to a QDrag.
QMimeData* CEventFileGridWnd::FileData(int row) const {
  if (row < 0 || row >= RowCount()) return nullptr;
  // The range check above has to come first, since RowFile reads the row without checking.
  const std::u16string rname = RowFile(row);
  if (rname.empty()) return nullptr;
  const QString path = full_path(owner_.Model().db(), rname);
  if (path.isEmpty() || !fileutil::exists(qtext::us(path).c_str())) {
    // Gone from the store behind the program's back: said so, nothing copied.
    model::tell(txt::kFileNotExist, rname.c_str());
    return nullptr;
  }
  auto* mime = new QMimeData;
  // The URL points at the file in the store itself; no temporary copy is made.
  mime->setUrls({QUrl::fromLocalFile(path)});
  return mime;
}

bool CEventFileGridWnd::CopyFileToClipboard(int row) const {
  QMimeData* mime = FileData(row);
  if (!mime) return false;
  // The clipboard takes ownership of the data here.
  QApplication::clipboard()->setMimeData(mime);
  return true;
}

// Serves both drop and paste. True means the data held URLs, not that a file was added: web links
// are skipped and the results of the single adds are not reported. For two local files and one web
// address, two paths go on to dropped_files.
bool CEventFileGridWnd::DropFiles(const QMimeData* mime) {
  if (!mime || !mime->hasUrls()) return false;
  std::vector<std::u16string> paths;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) paths.push_back(qtext::us(url.toLocalFile()));
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // dropped_files decides which paths are really added, and each then goes to the owner through
  // the grid's own AddFile.
  for (const std::u16string& path : editing::dropped_files(paths)) AddFile(path);
  QApplication::restoreOverrideCursor();
  return true;
}

// Drags the focused row's file; a row without a usable file starts no drag.
void CEventFileGridWnd::startDrag(Qt::DropActions) {
  const int row = FocusedRow();
  QMimeData* mime = FileData(row);
  if (!mime) return;
  auto* drag = new QDrag(this);
  // The drag object owns the data from here on. Copy is the only action offered, so a target is
  // not invited to move the file out of the store.
  drag->setMimeData(mime);
  drag->exec(Qt::CopyAction);
}

void CEventFileGridWnd::dragEnterEvent(QDragEnterEvent* event) {
  // Brought forward where the desktop allows it.
  window()->raise();
  window()->activateWindow();
  // A drag begun in this same grid is refused, otherwise a row's file could be added to its own
  // list again. A drag from the other file grid is accepted.
  if (event->mimeData()->hasUrls() && event->source() != this) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void CEventFileGridWnd::dragMoveEvent(QDragMoveEvent* event) {
  // The same test as on entering, repeated because Qt asks again as the pointer moves.
  if (event->mimeData()->hasUrls() && event->source() != this) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void CEventFileGridWnd::dropEvent(QDropEvent* event) {
  // The source is tested first, so a drop from the grid itself never reaches DropFiles.
  if (event->source() == this || !DropFiles(event->mimeData())) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void CEventFileGridWnd::keyPressEvent(QKeyEvent* event) {
  // While a cell is being edited, copy and paste belong to its text and not to files. Otherwise
  // the key is consumed even when nothing could be copied or pasted.
  if (!IsEditing() && event->matches(QKeySequence::Copy)) {
    CopyFileToClipboard(FocusedRow());
    event->accept();
    return;
  }
  if (!IsEditing() && event->matches(QKeySequence::Paste)) {
    DropFiles(QApplication::clipboard()->mimeData());
    event->accept();
    return;
  }
  CQVNSimpleGridWnd::keyPressEvent(event);
}

// --- Documents ---------------------------------------------------------------------------

CEventDocGridWnd::CEventDocGridWnd(EventGridOwner& owner, std::vector<EventDocRow>& rows, QWidget* parent)
    : CEventFileGridWnd(owner, parent) {
  // The first lambda makes the cell shown, the second writes an edited cell back into the row.
  // Only the title is written; the file name is for reading.
  rows_ = new RowsGridModel<EventDocRow>(
      rows, {txt::kColumnTitleNote, txt::kColumnFile},
      [](const EventDocRow& r, int id) { return cells::text_cell(id == txt::kColumnTitleNote ? r.title : r.file); },
      [](EventDocRow& r, int id, const cells::GridCell& cell) {
        if (id == txt::kColumnTitleNote) r.title = cell.text.substr(0, kTitleChars);
      },
      this);
  rows_->SetEditable({txt::kColumnTitleNote});
  // Icons are asked for only where a stored file stands behind the row, so virtual rows and rows
  // without a stored name get an empty icon.
  rows_->SetIcons([&owner](const EventDocRow& r, int id) {
    return id == txt::kColumnFile && !r.rname.empty() && !r.is_virtual ? owner.FileIcon(r.rname) : QIcon();
  });
  setItemDelegate(new LimitedDelegate({{txt::kColumnTitleNote, kTitleChars}}, *rows_, this));
  InitColumns(rows_, {{txt::kColumnTitleNote, 273}, {txt::kColumnFile, 187}});
}

// A virtual row answers with an empty name, which makes FileData give nothing to copy or drag. The
// row must be valid.
std::u16string CEventDocGridWnd::RowFile(int row) const {
  const EventDocRow& r = rows_->At(row);
  return r.is_virtual ? std::u16string() : r.rname;
}

void CEventDocGridWnd::AddFile(const std::u16string& path) { owner_.AddDocFile(path); }

void CEventDocGridWnd::BuildContextMenu(QMenu& menu, int /*row*/) {
  const bool focused = FocusedRow() >= 0;
  add_item(menu, owner_, txt::kEventNewStory, true);
  add_item(menu, owner_, txt::kEventNewStoryFile, true);
  add_item(menu, owner_, txt::kEventRemoveStory, focused);
  add_item(menu, owner_, txt::kEventOpenStory, focused);
  menu.addSeparator();
  // Enabled for any focused row, even one without a file; FileData then returns null and the
  // command reports false.
  add_plain(menu, txt::kPersonCopy, focused);
  add_plain(menu, txt::kPersonPaste, clipboard_has_files());
}

// Copy and paste are done here, the other commands by the owner. The row argument is unused
// because everything works on the focused row, and false marks a command this grid does not know.
bool CEventDocGridWnd::OnContextMenuCommand(int command, int /*row*/) {
  switch (command) {
    case txt::kPersonCopy:
      return CopyFileToClipboard(FocusedRow());
    case txt::kPersonPaste:
      return DropFiles(QApplication::clipboard()->mimeData());
    case txt::kEventNewStoryFile:
      owner_.RunCommand(txt::kEventNewStoryFile);
      return true;
    case txt::kEventNewStory:
      owner_.RunCommand(txt::kEventNewStory);
      return true;
    case txt::kEventRemoveStory:
      owner_.RunCommand(txt::kEventRemoveStory);
      return true;
    case txt::kEventOpenStory:
      owner_.RunCommand(txt::kEventOpenStory);
      return true;
    default:
      return false;
  }
}

// A double click on the empty area starts a new story, on the file column it opens the file, and
// elsewhere the base class handles it.
void CEventDocGridWnd::mouseDoubleClickEvent(QMouseEvent* event) {
  const QModelIndex at = indexAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && !at.isValid()) {
    owner_.RunCommand(txt::kEventNewStory);
    return;
  }
  if (event->button() == Qt::LeftButton && rows_->ColumnId(at.column()) == txt::kColumnFile) {
    // RunCommand carries no row, so the clicked row has to become the current one before the open
    // command is sent.
    setCurrentIndex(at);
    owner_.RunCommand(txt::kEventOpenStory);
    return;
  }
  CEventFileGridWnd::mouseDoubleClickEvent(event);
}

// --- Sources -----------------------------------------------------------------------------

CEventSourceGridWnd::CEventSourceGridWnd(EventGridOwner& owner, std::vector<EventSourceRow>& rows, QWidget* parent)
    : CEventFileGridWnd(owner, parent) {
  rows_ = new RowsGridModel<EventSourceRow>(
      rows, {txt::kColumnDescription, txt::kEventCitationPage, txt::kEventCitation, txt::kColumnNote, txt::kColumnFile},
      [](const EventSourceRow& r, int id) {
        switch (id) {
          case txt::kColumnDescription: {
            // The description cell carries the whole source reference, and its text is derived
            // from it. Without update_text the cell would not follow the reference just assigned.
            cells::GridCell cell = cells::source_ref_cell();
            cell.source = r.ref;
            cell.update_text();
            return cell;
          }
          case txt::kEventCitationPage:
            return cells::text_cell(r.page);
          case txt::kEventCitation:
            // The citation hands its own text id on as caption, while the plain note below passes
            // 0.
            return note_of(txt::kEventCitation, r.citation);
          case txt::kColumnNote:
            return note_of(0, r.note);
          default:
            return cells::text_cell(r.file);
        }
      },
      [](EventSourceRow& r, int id, const cells::GridCell& cell) {
        switch (id) {
          case txt::kColumnDescription:
            r.ref = cell.source;
            break;
          case txt::kEventCitationPage:
            r.page = cell.text.substr(0, kPageChars);
            break;
          case txt::kEventCitation:
            r.citation = cell.note;
            break;
          case txt::kColumnNote:
            r.note = cell.note;
            break;
          default:
            break;
        }
      },
      this);
  rows_->SetEditable({txt::kColumnDescription, txt::kEventCitationPage, txt::kEventCitation, txt::kColumnNote});
  rows_->SetIcons([&owner](const EventSourceRow& r, int id) {
    return id == txt::kColumnFile && !r.rname.empty() && !r.is_virtual ? owner.FileIcon(r.rname) : QIcon();
  });
  setItemDelegate(new LimitedDelegate({{txt::kEventCitationPage, kPageChars}}, *rows_, this));
  InitColumns(rows_, {{txt::kColumnDescription, 90},
                      {txt::kEventCitationPage, 23},
                      {txt::kEventCitation, 80},
                      {txt::kColumnNote, 80},
                      {txt::kColumnFile, 187}});
}

std::u16string CEventSourceGridWnd::RowFile(int row) const {
  const EventSourceRow& r = rows_->At(row);
  return r.is_virtual ? std::u16string() : r.rname;
}

void CEventSourceGridWnd::AddFile(const std::u16string& path) { owner_.AddSourceFile(path); }

bool CEventSourceGridWnd::IsColumnShown(int id) const { return editing::is_column_shown(columns_, id); }

void CEventSourceGridWnd::ShowColumn(int id, bool show, bool from_user) {
  // The description takes the room of a hidden column.
  if (!editing::show_column(columns_, id, show, 0)) return;
  FitColumns();
  // Brings a column the user just switched on into view. Without a focused row, FocusedRow gives
  // -1 and max(0, -1) picks row 0, which exists because RowCount was checked.
  if (from_user && show && RowCount() > 0) scrollTo(model_->index(std::max(0, FocusedRow()), FindColumn(id)));
}

void CEventSourceGridWnd::BuildContextMenu(QMenu& menu, int /*row*/) {
  const int row = FocusedRow();
  const bool focused = row >= 0;
  // The focus test comes first, so At is not called with -1. Removing or opening a file needs a
  // file name in the row, while adding a file only needs a focused source.
  const bool file = focused && !rows_->At(row).file.empty();
  add_item(menu, owner_, txt::kEventNewSource, true);
  add_item(menu, owner_, txt::kEventNewFile, focused);
  add_item(menu, owner_, txt::kEventRemoveFile, file);
  add_item(menu, owner_, txt::kEventRemoveSource, focused);
  add_item(menu, owner_, txt::kEventOpenSource, file);
  menu.addSeparator();
  add_plain(menu, txt::kPersonCopy, focused);
  add_plain(menu, txt::kPersonPaste, clipboard_has_files());
  menu.addSeparator();
  // One checkable item for each optional column, ticked while the column is shown. Description and
  // file are not in the table, so the menu cannot hide them.
  for (const ColumnCommand& c : kSourceColumns) {
    QAction* item =
        menu.addAction(QStringLiteral("'%1' %2").arg(qtext::plain(c.column), qtext::plain(txt::kColumnWord)));
    item->setData(c.command);
    item->setCheckable(true);
    item->setChecked(IsColumnShown(c.column));
  }
}

bool CEventSourceGridWnd::OnContextMenuCommand(int command, int /*row*/) {
  // Column commands are looked up before the switch and toggle the present state: 21305 hides the
  // citation when it is shown and shows it when hidden.
  for (const ColumnCommand& c : kSourceColumns) {
    if (c.command == command) {
      ShowColumn(c.column, !IsColumnShown(c.column), true);
      return true;
    }
  }
  switch (command) {
    case txt::kPersonCopy:
      return CopyFileToClipboard(FocusedRow());
    case txt::kPersonPaste:
      return DropFiles(QApplication::clipboard()->mimeData());
    case txt::kEventNewSource:
      owner_.RunCommand(txt::kEventNewSource);
      return true;
    case txt::kEventNewFile:
      owner_.RunCommand(txt::kEventNewFile);
      return true;
    case txt::kEventRemoveFile:
      owner_.RunCommand(txt::kEventRemoveFile);
      return true;
    case txt::kEventRemoveSource:
      owner_.RunCommand(txt::kEventRemoveSource);
      return true;
    case txt::kEventOpenSource:
      owner_.RunCommand(txt::kEventOpenSource);
      return true;
    default:
      return false;
  }
}

void CEventSourceGridWnd::mouseDoubleClickEvent(QMouseEvent* event) {
  const QModelIndex at = indexAt(event->position().toPoint());
  // The same scheme as in the document grid: empty area for a new source, file column to open,
  // other cells to the base class.
  if (event->button() == Qt::LeftButton && !at.isValid()) {
    owner_.RunCommand(txt::kEventNewSource);
    return;
  }
  if (event->button() == Qt::LeftButton && rows_->ColumnId(at.column()) == txt::kColumnFile) {
    // Makes the clicked source current first, since the open command is sent without a row.
    setCurrentIndex(at);
    owner_.RunCommand(txt::kEventOpenSource);
    return;
  }
  CEventFileGridWnd::mouseDoubleClickEvent(event);
}

// --- Persons -----------------------------------------------------------------------------

CEventPersonsGridWnd::CEventPersonsGridWnd(EventGridOwner& owner, std::vector<EventPersonRow>& rows, QWidget* parent)
    : CQVNSimpleGridWnd(parent), owner_(owner), rows_(&rows) {
  // rows_ keeps the address of the caller's vector, so that vector must outlive the grid. The null
  // setter and the missing edit triggers keep the names read-only.
  auto* model = new RowsGridModel<EventPersonRow>(
      rows, {txt::kColumnName}, [](const EventPersonRow& r, int) { return cells::text_cell(r.name); }, nullptr, this);
  model_ = model;
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  InitColumns(model, {{txt::kColumnName, 168}});
}

// Gives the person id in the data if it could be linked here, else 0: wrong format, no valid id,
// or a person already in the list. With 4 and 7 linked, a payload of 7 gives 0 and one of 9 gives
// 9. Menu, drag and paste all use this test, but whether the person exists is left to Paste.
int CEventPersonsGridWnd::PastedPerson(const QMimeData* mime) const {
  if (!mime || !mime->hasFormat(QLatin1String(clipformat::kPerson))) return 0;
  const int id = clipformat::person_from_payload(mime->data(QLatin1String(clipformat::kPerson)));
  if (id <= 0) return 0;
  for (const EventPersonRow& r : *rows_) {
    if (r.id == id) return 0;
  }
  return id;
}

bool CEventPersonsGridWnd::Paste(const QMimeData* mime) {
  const int id = PastedPerson(mime);
  if (id <= 0) return false;
  // The payload holds just an id, so it is looked up in the open database. For id 9 the path is
  // Family/persons/person[id=9].
  if (!owner_.Model().db().doc.exists(0, xml::format_path("Family/persons/person[id=%d]", id).c_str())) {
    // Copied in another database, or deleted since.
    model::tell(txt::kNotExist);
    return false;
  }
  // The owner has the last word; its false makes a drop count as refused.
  return owner_.AddPersonLink(id);
}

void CEventPersonsGridWnd::BuildContextMenu(QMenu& menu, int /*row*/) {
  const int row = FocusedRow();
  add_item(menu, owner_, txt::kEventAddPerson, true);
  // Whether a person may be removed or viewed is asked of the event model, with the focused row,
  // which can be -1.
  add_item(menu, owner_, txt::kEventRemovePerson, owner_.Model().can_remove_person(row));
  add_item(menu, owner_, txt::kEventViewPerson, owner_.Model().can_view_person(row));
  menu.addSeparator();
  add_plain(menu, txt::kPersonCopy, row >= 0);
  add_plain(menu, txt::kPersonPaste, PastedPerson(QApplication::clipboard()->mimeData()) > 0);
}

bool CEventPersonsGridWnd::OnContextMenuCommand(int command, int /*row*/) {
  switch (command) {
    case txt::kPersonCopy: {
      const int row = FocusedRow();
      // A row without a positive id cannot be copied; PastedPerson would reject such an id anyway.
      if (row < 0 || (*rows_)[static_cast<size_t>(row)].id <= 0) return false;
      auto* mime = new QMimeData;
      mime->setData(QLatin1String(clipformat::kPerson),
                    clipformat::person_payload((*rows_)[static_cast<size_t>(row)].id));
      QApplication::clipboard()->setMimeData(mime);
      return true;
    }
    case txt::kPersonPaste:
      return Paste(QApplication::clipboard()->mimeData());
    case txt::kEventAddPerson:
      owner_.RunCommand(txt::kEventAddPerson);
      return true;
    case txt::kEventRemovePerson:
      owner_.RunCommand(txt::kEventRemovePerson);
      return true;
    case txt::kEventViewPerson:
      owner_.RunCommand(txt::kEventViewPerson);
      return true;
    default:
      return false;
  }
}

void CEventPersonsGridWnd::startDrag(Qt::DropActions) {
  const int row = FocusedRow();
  if (row < 0) return;
  auto* mime = new QMimeData;
  mime->setData(QLatin1String(clipformat::kPerson), clipformat::person_payload((*rows_)[static_cast<size_t>(row)].id));
  auto* drag = new QDrag(this);
  drag->setMimeData(mime);
  drag->exec(Qt::CopyAction);
}

void CEventPersonsGridWnd::dragEnterEvent(QDragEnterEvent* event) {
  // Accepted only for a person who could be added, so the pointer already shows a refusal for one
  // who is linked. Drags from this grid itself are refused as well.
  if (event->source() != this && PastedPerson(event->mimeData()) > 0) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void CEventPersonsGridWnd::dragMoveEvent(QDragMoveEvent* event) {
  if (event->source() != this && PastedPerson(event->mimeData()) > 0) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void CEventPersonsGridWnd::dropEvent(QDropEvent* event) {
  // A person unknown to the database passes the drag tests and is refused only here, after Paste
  // has told the user.
  if (event->source() == this || !Paste(event->mimeData())) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void CEventPersonsGridWnd::keyPressEvent(QKeyEvent* event) {
  // The keys are mapped to the menu's commands so that both run the same code; 0 stands for any
  // other key. No editing test is needed as in the file grids, because names are not edited here.
  const int command = event->matches(QKeySequence::Copy)    ? txt::kPersonCopy
                      : event->matches(QKeySequence::Paste) ? txt::kPersonPaste
                                                            : 0;
  if (command) {
    OnContextMenuCommand(command, FocusedRow());
    event->accept();
    return;
  }
  CQVNSimpleGridWnd::keyPressEvent(event);
}
