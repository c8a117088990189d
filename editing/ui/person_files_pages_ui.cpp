/*
 * Shows a person's stories and files as a grid with buttons, and the person's note as a plain text
 * editor, both as pages of the person window. Menu, keys, buttons, double clicks and drops lead to
 * a few shared methods: these change the page model first, then reload the grid, and move the
 * focus and update the buttons after that. Copy and drag share one payload builder, paste and drop
 * share one intake. Icons, the title prompt and the opening of a file go through hooks shared by
 * the whole program, and the page works without an open hook.
 */
#include "editing/ui/person_files_pages_ui.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDragEnterEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyle>
#include <QTextCursor>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "model/database.h"
#include "model/host.h"
#include "model/mmfiles.h"
#include "platform/file_dialogs.h"
#include "platform/host.h"
#include "shell/file_icons.h"
#include "shell/ui/icons.h"
#include "shell/ui/qt_text.h"
#include "texts/text_ids.h"
#include "texts/uitext.h"

using namespace pagegrid;

namespace {

// Counted in UTF-16 units; the title prompt, the default title and the title cell all cut to it.
constexpr size_t kTitleChars = 80;
constexpr size_t kPathChars = 1024;

// The title is both the text first shown and the result. On Cancel it stays as it was; on OK it is
// cut to 80 units, and an empty one is accepted.
bool ask_title(QWidget* parent, std::u16string* title) {
  bool ok = false;
  const QString text =
      QInputDialog::getText(parent, qtext::plain(txt::kEventNewStory), qtext::plain(txt::kColumnTitleNote),
                            QLineEdit::Normal, qtext::qs(*title), &ok);
  if (!ok) return false;
  *title = qtext::us(text.left(static_cast<int>(kTitleChars)));
  return true;
}

// The one set of hooks, built on the first call, so it is usable however early it is asked for.
// Until others are installed only the title prompt is set.
PersonFileHooks& hooks() {
  static PersonFileHooks installed{nullptr, nullptr, ask_title};
  return installed;
}

// The icon of a row: the link icon for what belongs elsewhere (the default
// picture, an event's document), else the story's or its extension's.
QIcon icon_of(const editing::FileRow& row, const QStyle* style) {
  std::u16string key = u"*link*";
  if (row.typ == editing::kOwnFile) {
    if (row.story) {
      key = u"*story*";
    } else {
      // Only what follows the last dot counts, in its own case: "a.tar.gz" gives "gz", while
      // "README" and "name." both give an empty key.
      const size_t dot = row.file.rfind(u'.');
      key = dot == std::u16string::npos ? std::u16string() : row.file.substr(dot + 1);
    }
  }
  // An installed icon hook goes first. Without one, or when it returns a null icon, the built-in
  // pictures serve, and there every plain file gets the unknown picture whatever its extension.
  if (hooks().icon) {
    const QIcon icon = hooks().icon(key);
    if (!icon.isNull()) return icon;
  }
  const std::vector<QIcon> pictures = icons::file_type_pictures(style);
  if (key == u"*link*") return pictures[FileIconList::kLink];
  if (key == u"*story*") return pictures[FileIconList::kStory];
  return pictures[FileIconList::kUnknown];
}

// The stored file's full path, "/" separated.
QString stored_path(const family::Database& db, const std::u16string& rname) {
  // The separators are changed in a copy, and only in the relative part: "a\b.jpg" under "/media"
  // becomes "/media/a/b.jpg".
  std::u16string relative = rname;
  std::replace(relative.begin(), relative.end(), u'\\', u'/');
  const std::u16string& store = db.mmfiles_dir;
  return qtext::qs(store) + QLatin1Char('/') + qtext::qs(relative);
}

// One local file among the URLs is enough; DropFiles leaves out the others. Null data offers
// nothing.
bool offers_files(const QMimeData* mime) {
  if (!mime || !mime->hasUrls()) return false;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) return true;
  }
  return false;
}

}  // namespace

// A missing title prompt falls back to the built-in one. The icon and open hooks may stay null, so
// their users test them before each call.
void SetPersonFileHooks(PersonFileHooks installed) {
  if (!installed.story_title) installed.story_title = ask_title;
  hooks() = std::move(installed);
}

const PersonFileHooks& PersonFileHooksInstalled() { return hooks(); }

// --- CFilesGridWnd ------------------------------------------------------------------------

CFilesGridWnd::CFilesGridWnd(CPDFilesDlg& page, QWidget* parent) : CQVNSimpleGridWnd(parent), page_(page) {
  auto* delegate = new CGridCellDelegate(InstalledCellDialogs(), this);
  setItemDelegate(delegate);
  connect(delegate, &CGridCellDelegate::inputComplete, this, [this] { page_.OnCellEditDone(); });
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  // DropFiles hands the model no position, so a mark between rows would promise a place the drop
  // does not choose.
  setDropIndicatorShown(false);
  SetShownRows(8);
}

void CFilesGridWnd::BuildContextMenu(QMenu& menu, int row) {
  // The commands act on the focused row, not on the row passed in, so the items are enabled by the
  // focused one too.
  const int focused = FocusedRow();
  AddItem(menu, txt::kEventNewStory, true, false);
  AddItem(menu, txt::kEventNewStoryFile, true, false);
  AddItem(menu, txt::kEventRemoveStory, page_.IsRemovableRow(focused), false);
  AddItem(menu, txt::kEventOpenStory, focused >= 0 && hooks().open != nullptr, false);
  menu.addSeparator();
  AddItem(menu, txt::kPersonCopy, focused >= 0, false);
  AddItem(menu, txt::kPersonPaste, offers_files(QApplication::clipboard()->mimeData()), false);
  static_cast<void>(row);
}

// True means the command was known, not that it changed something; keyPressEvent accepts the key
// on that answer.
bool CFilesGridWnd::OnContextMenuCommand(int command, int /*row*/) {
  switch (command) {
    case txt::kEventNewStory:
      page_.NewStory();
      return true;
    case txt::kEventNewStoryFile:
      page_.NewFile();
      return true;
    case txt::kEventRemoveStory:
      page_.RemoveFile();
      return true;
    case txt::kEventOpenStory:
      page_.OpenFile();
      return true;
    case txt::kPersonCopy:
      // The clipboard takes ownership of the data. With no payload it keeps what it held.
      if (QMimeData* files = FilePayload(FocusedRow())) QApplication::clipboard()->setMimeData(files);
      return true;
    case txt::kPersonPaste:
      DropFiles(QApplication::clipboard()->mimeData());
      return true;
    default:
      return false;
  }
}

// Null for no row, a row without a stored file, or a virtual row; otherwise the caller owns the
// result. The model is asked before the row is tested, so file_to_open has to cope with a negative
// row.
QMimeData* CFilesGridWnd::FilePayload(int row) const {
  const std::u16string rname = page_.Model().file_to_open(row);
  if (row < 0 || rname.empty() || page_.Model().rows[static_cast<size_t>(row)].is_virtual) return nullptr;
  auto* files = new QMimeData;
  files->setUrls({QUrl::fromLocalFile(stored_path(page_.Owner().Session().db(), rname))});
  return files;
}

// Returns how many files were added. With two local files and a web address in the data, the model
// gets two paths. The reload comes before the focus, as the new row must be in the grid to be
// focused, and the owner is told only when something was added.
int CFilesGridWnd::DropFiles(const QMimeData* mime) {
  if (!offers_files(mime)) return 0;
  std::vector<std::u16string> paths;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) paths.push_back(qtext::us(url.toLocalFile()));
  }
  // Lives until the return, so it spans the owner's ApplyChanges as well.
  model::BusyScope busy;
  const int added = page_.Model().drop_files(paths);
  Model().Reload();
  if (added > 0) {
    FocusCell(page_.Model().added_row(), txt::kColumnTitleNote);
    page_.Owner().ApplyChanges();
  }
  emit rowsChanged();
  return added;
}

void CFilesGridWnd::mouseDoubleClickEvent(QMouseEvent* event) {
  const QModelIndex at = indexAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton) {
    if (!at.isValid()) {
      page_.NewStory();
      return;
    }
    if (Model().ColumnId(at.column()) == txt::kColumnFile) {
      // OpenFile works on the focused row, so the clicked one has to become current first.
      setCurrentIndex(at);
      page_.OpenFile();
      return;
    }
  }
  CQVNSimpleGridWnd::mouseDoubleClickEvent(event);
}

// Offers a copy only, whatever the view supports, so the stored file stays in place. The drag
// object takes over the payload.
void CFilesGridWnd::startDrag(Qt::DropActions /*supported*/) {
  QMimeData* files = FilePayload(FocusedRow());
  if (!files) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(files);
  drag->exec(Qt::CopyAction);
}

void CFilesGridWnd::dragEnterEvent(QDragEnterEvent* event) {
  // A drag that began in this grid is refused, or the person's own files would be added to the
  // list again.
  AcceptCopy(event, event->source() != this && offers_files(event->mimeData()));
}

void CFilesGridWnd::dragMoveEvent(QDragMoveEvent* event) {
  AcceptCopy(event, event->source() != this && offers_files(event->mimeData()));
}

void CFilesGridWnd::dropEvent(QDropEvent* event) {
  // The source test comes first, so a drag from this grid never reaches DropFiles. The drop counts
  // as taken only when at least one file was added.
  AcceptCopy(event, event->source() != this && DropFiles(event->mimeData()) > 0);
}

bool CFilesGridWnd::event(QEvent* event) { return TakeCopyPasteKeys(event) || CQVNSimpleGridWnd::event(event); }

// Copy and Paste run as the menu's commands, so keys and menu cannot drift apart. Other keys leave
// the command 0 and go to the base grid.
void CFilesGridWnd::keyPressEvent(QKeyEvent* event) {
  const int command = event->matches(QKeySequence::Copy)    ? txt::kPersonCopy
                      : event->matches(QKeySequence::Paste) ? txt::kPersonPaste
                                                            : 0;
  if (command && OnContextMenuCommand(command, FocusedRow())) {
    event->accept();
    return;
  }
  CQVNSimpleGridWnd::keyPressEvent(event);
}

// --- CPDFilesDlg --------------------------------------------------------------------------

CPDFilesDlg::CPDFilesDlg(PersonPageOwner& owner, QWidget* parent)
    : CPDTabDlg(txt::kFiles, owner, parent), model_(owner.Session(), owner.Ledger()) {
  grid_ = new CFilesGridWnd(*this, this);
  grid_->setObjectName(QStringLiteral("21419"));
  auto* rows = new RowsGridModel<editing::FileRow>(
      model_.rows, {txt::kColumnTitleNote, txt::kColumnFile},
      [](const editing::FileRow& r, int id) {
        return cells::text_cell(id == txt::kColumnTitleNote ? r.title : r.file);
      },
      [](editing::FileRow& r, int id, const cells::GridCell& cell) {
        // The file column has no way back into the row; only the title is written, cut to its
        // limit.
        if (id == txt::kColumnTitleNote) r.title = cell.text.substr(0, kTitleChars);
      },
      grid_);
  rows->SetIcons(
      [this](const editing::FileRow& r, int id) { return id == txt::kColumnFile ? icon_of(r, style()) : QIcon(); });
  rows->SetEditable({txt::kColumnTitleNote});
  grid_->InitColumns(rows, {{txt::kColumnTitleNote, 237}, {txt::kColumnFile, 187}});

  buttons_ = new RowButtons(
      {txt::kEventNewStory, txt::kEventNewStoryFile, txt::kEventRemoveStory, txt::kEventOpenStory}, this);
  const std::vector<QIcon> pictures = icons::file_type_pictures(style());
  buttons_->Button(txt::kEventNewStory)->setIcon(pictures[FileIconList::kStory]);
  buttons_->Button(txt::kEventNewStoryFile)->setIcon(icons::row_command(txt::kRowAdd));
  buttons_->Button(txt::kEventRemoveStory)->setIcon(icons::row_command(txt::kRowRemove));
  buttons_->Button(txt::kEventOpenStory)->setIcon(icons::themed("document-open", style(), QStyle::SP_DialogOpenButton));
  connect(buttons_->Button(txt::kEventNewStory), &QToolButton::clicked, this, &CPDFilesDlg::NewStory);
  connect(buttons_->Button(txt::kEventNewStoryFile), &QToolButton::clicked, this, &CPDFilesDlg::NewFile);
  connect(buttons_->Button(txt::kEventRemoveStory), &QToolButton::clicked, this, &CPDFilesDlg::RemoveFile);
  connect(buttons_->Button(txt::kEventOpenStory), &QToolButton::clicked, this, &CPDFilesDlg::OpenFile);
  // DropFiles reloads the grid itself instead of calling ShowRows, so its signal is what brings
  // the buttons up to date.
  connect(grid_, &CQVNSimpleGridWnd::rowsChanged, this, &CPDFilesDlg::UpdateButtons);

  label_ = make_label(this, grid_);
  auto* page = new QVBoxLayout(this);
  page->addLayout(title_row(label_, buttons_));
  page->addWidget(grid_, 1);
  // These two come last: they use the grid, the buttons and the label, which must all exist by
  // now.
  refill_page();
  Relocalise();
}

// The order matters: a new row can be focused only after the reload, and the buttons depend on the
// focus. A negative row asks for no focus change.
void CPDFilesDlg::ShowRows(int focus_row) {
  grid_->Model().Reload();
  if (focus_row >= 0) grid_->FocusCell(focus_row, txt::kColumnTitleNote);
  UpdateButtons();
}

int CPDFilesDlg::store_page() {
  // Nonzero is a failure: the rows are then not read again, and the code goes back to the caller.
  const int stored = model_.store_page();
  // The store takes the list away: the rows come back at once, from what
  // was just stored.
  if (!stored) model_.refill_page();
  ShowRows(-1);
  return stored;
}

void CPDFilesDlg::refill_page() {
  model_.refill_page();
  ShowRows(-1);
}

// Remove and Open follow the same conditions as the context menu; a change to one belongs in the
// other.
void CPDFilesDlg::UpdateButtons() {
  const int row = grid_->FocusedRow();
  buttons_->Button(txt::kEventNewStory)->setEnabled(true);
  buttons_->Button(txt::kEventNewStoryFile)->setEnabled(true);
  buttons_->Button(txt::kEventRemoveStory)->setEnabled(IsRemovableRow(row));
  buttons_->Button(txt::kEventOpenStory)->setEnabled(row >= 0 && hooks().open != nullptr);
}

void CPDFilesDlg::Relocalise() {
  label_->setText(qtext::plain(txt::kAllStoriesPhotosFiles));
  grid_->ApplyColumns(false);
  buttons_->Relocalise();
}

// Cancelling the prompt leaves everything untouched. The owner applies the new row before the open
// hook receives its name.
void CPDFilesDlg::NewStory() {
  std::u16string title = uitext::get_text(txt::kEventStoriesColumn).substr(0, kTitleChars);
  if (!hooks().story_title || !hooks().story_title(this, &title)) return;
  // A story that could not be stored adds no row; the model said why.
  if (!model_.new_story(title)) return;
  const int row = model_.added_row();
  ShowRows(row);
  Owner().ApplyChanges();
  // A copy, so the name and title stay valid even if the rows are refilled while the hook runs.
  const editing::FileRow added = model_.rows[static_cast<size_t>(row)];
  if (hooks().open) hooks().open(added.rname, added.title);
}

// A nonzero result from the chooser ends it without a row. ApplyChanges is not called here: the
// new row's title goes straight into editing, and OnCellEditDone calls it when that input
// completes.
void CPDFilesDlg::NewFile() {
  char16_t path[kPathChars] = {};
  if (osutil::choose_open_file(path, kPathChars, nullptr)) return;
  if (!AddFileRow(path)) return;
  grid_->setFocus();
  grid_->edit(grid_->Model().index(model_.added_row(), grid_->FindColumn(txt::kColumnTitleNote)));
}

bool CPDFilesDlg::AddFileRow(const std::u16string& path) {
  if (!model_.add_file(path)) return false;
  ShowRows(model_.added_row());
  return true;
}

void CPDFilesDlg::RemoveFile() {
  const int row = grid_->FocusedRow();
  if (row < 0 || model_.file_to_open(row).empty()) return;
  if (core::host().message(uitext::get_text(txt::kConfirmRemoveEntry), core::Buttons::YesNo) != core::Answer::Yes) {
    return;
  }
  if (!model_.remove_file(row)) return;
  // The focus stays at the same index, now the next row, or moves to the new last one. Of three
  // rows, removing row 0 focuses 0, and removing row 2 gives min(2, 1) = 1. An empty list gets -1.
  ShowRows(model_.rows.empty() ? -1 : std::min(row, static_cast<int>(model_.rows.size()) - 1));
}

void CPDFilesDlg::OpenFile() {
  const int row = grid_->FocusedRow();
  const std::u16string rname = model_.file_to_open(row);
  // This also covers having no focused row: file_to_open must give an empty name for it, since the
  // rows are indexed right after.
  if (rname.empty() || !hooks().open) return;
  hooks().open(rname, model_.rows[static_cast<size_t>(row)].title);
}

void CPDFilesDlg::OnCellEditDone() { Owner().ApplyChanges(); }

// --- CPDNoteDlg ---------------------------------------------------------------------------

CPDNoteDlg::CPDNoteDlg(PersonPageOwner& owner, QWidget* parent)
    : CPDTabDlg(txt::kPersonNote, owner, parent), model_(owner.Session()) {
  edit_ = new QPlainTextEdit(this);
  edit_->setObjectName(QStringLiteral("21182"));
  // No longer than the note may be: what is typed beyond it is dropped.
  connect(edit_, &QPlainTextEdit::textChanged, this, [this] {
    const QString text = edit_->toPlainText();
    // The cut is made at the end of the whole text, so typing in the middle of a full note pushes
    // out its last characters, not the new ones.
    if (static_cast<size_t>(text.size()) <= editing::NotePageModel::kNoteChars) return;
    QTextCursor cursor = edit_->textCursor();
    const int at = cursor.position();
    // Without the block, setPlainText would raise textChanged and enter this handler again.
    const QSignalBlocker block(edit_);
    edit_->setPlainText(text.left(static_cast<int>(editing::NotePageModel::kNoteChars)));
    cursor = edit_->textCursor();
    // setPlainText moves the cursor to the start, so the old position is restored, held within the
    // shortened text.
    cursor.setPosition(std::min(at, static_cast<int>(editing::NotePageModel::kNoteChars)));
    edit_->setTextCursor(cursor);
  });
  label_ = make_label(this, edit_);
  auto* page = new QVBoxLayout(this);
  page->addWidget(label_);
  page->addWidget(edit_, 1);
  refill_page();
  Relocalise();
}

// Typing does not touch the model; the editor's text reaches it only here, so edits not stored are
// lost at the next refill.
int CPDNoteDlg::store_page() {
  model_.note = qtext::us(edit_->toPlainText());
  return model_.store_page();
}

void CPDNoteDlg::refill_page() {
  model_.refill_page();
  const QString text = qtext::qs(model_.note);
  // Setting the same text again would throw away the cursor position and the undo history.
  if (edit_->toPlainText() == text) return;
  const QSignalBlocker block(edit_);
  edit_->setPlainText(text);
}

void CPDNoteDlg::Relocalise() { label_->setText(qtext::plain(txt::kShortBiographicalNotes)); }
