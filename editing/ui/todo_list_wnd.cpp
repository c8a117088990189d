#include "editing/ui/todo_list_wnd.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QVBoxLayout>
#include <algorithm>

#include "editing/ui/todo_note_dlg.h"
#include "model/family.h"
#include "model/host.h"
#include "shell/ui/icons.h"
#include "shell/ui/qt_text.h"
#include "store/trace.h"
#include "texts/text_ids.h"

namespace {

constexpr int kPageIndex = 5;
constexpr int kNew = txt::kNewToDo;
constexpr int kEdit = txt::kEditToDo;
constexpr int kDelete = txt::kDeleteToDo;
constexpr int kArrange = txt::kArrangeToDo;
constexpr int kRemoveQuestion = txt::kToDoConfirmRemoveEntry;
constexpr int kIdRole = Qt::UserRole;
// Room for a label of a few words under each icon.
const QSize kGrid(140, 90);

}  // namespace

CToDoIconList::CToDoIconList(QWidget* parent) : QListWidget(parent) {
  setViewMode(QListView::IconMode);
  setMovement(QListView::Free);
  setResizeMode(QListView::Adjust);
  // SelectedId() takes the first selected icon and relies on there being at most one.
  setSelectionMode(QAbstractItemView::SingleSelection);
  setIconSize(QSize(32, 32));
  setGridSize(kGrid);
  setWordWrap(true);
  setTextElideMode(Qt::ElideRight);
}

// The position is in contents coordinates, so scrolling the list does not change what gets stored.
QPoint CToDoIconList::ItemPosition(QListWidgetItem* item) const { return rectForIndex(indexFromItem(item)).topLeft(); }

// Qt ignores this call while the movement is Static, which is why Arrange() must set it back to
// Free.
void CToDoIconList::SetItemPosition(QListWidgetItem* item, const QPoint& position) {
  setPositionForIndex(position, indexFromItem(item));
}

CToDoListWnd::CToDoListWnd(family::Database& db, QWidget* parent)
    : QWidget(parent), db_(db), list_(new CToDoIconList(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(list_);
  list_->setContextMenuPolicy(Qt::NoContextMenu);  // the page's own menu
  connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    OpenNote(item->data(kIdRole).toInt());
  });
}

CToDoListWnd::~CToDoListWnd() = default;

void CToDoListWnd::RegisterPage(FrameParts& parts) {
  parts.add_page(kPageIndex, [](CChildView* view) { return new CToDoListWnd(view->Db(), view); });
}

void CToDoListWnd::Refill() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  list_->clear();
  // Notes with a stored place go there; the others fill the free cells.
  std::vector<todo::Point> placed;
  std::vector<std::pair<QListWidgetItem*, todo::Point>> places;
  std::vector<QListWidgetItem*> unplaced;
  for (const todo::Item& note : todo::items(db_)) {
    auto* item = new QListWidgetItem(icons::todo_note(), qtext::qs(note.label), list_);
    item->setData(kIdRole, note.id);
    if (note.placed()) {
      placed.push_back({note.x, note.y});
      places.emplace_back(item, placed.back());
    } else {
      unplaced.push_back(item);
    }
  }
  // One cell is requested for each unplaced note, so free[i] belongs to unplaced[i]: three such
  // notes need three cells.
  const std::vector<todo::Point> free = FreePlaces(placed, static_cast<int>(unplaced.size()));
  for (size_t i = 0; i < unplaced.size(); ++i) places.emplace_back(unplaced[i], free[i]);
  // The layout has to run before the places are set, since it puts the icons on its own grid
  // positions and would undo them.
  list_->doItemsLayout();
  for (const auto& [item, at] : places) list_->SetItemPosition(item, QPoint(at.x, at.y));
  QApplication::restoreOverrideCursor();
}

// Open note windows are deleted directly, without the reject() that StorePositions() uses.
// Deleting a null pointer does nothing, so empty slots need no test.
void CToDoListWnd::Clear() {
  for (int slot = 0; slot < todo::kMaxNoteWindows; ++slot) {
    delete notes_[slot].data();
    slots_.release(slot);
  }
  list_->clear();
}

// Closes the open notes first, then stores where each icon stands now. This includes icons that
// Refill() put into free cells, so they get a stored place too.
void CToDoListWnd::StorePositions() {
  if (!db_.is_open()) return;
  for (auto& note : notes_)
    if (note) note->reject();
  std::vector<todo::Position> positions;
  for (int i = 0; i < list_->count(); ++i) {
    QListWidgetItem* item = list_->item(i);
    const QPoint at = list_->ItemPosition(item);
    positions.push_back({item->data(kIdRole).toInt(), at.x(), at.y()});
  }
  if (todo::store_positions(db_, positions)) trace::error("ToDo", "the places of the notes were not all stored");
}

// A slot out of range gives null, so callers can pass the result of slots_.find() without testing
// it.
CToDoNoteDlg* CToDoListWnd::Note(int slot) const {
  return slot >= 0 && slot < todo::kMaxNoteWindows ? notes_[slot].data() : nullptr;
}

QListWidgetItem* CToDoListWnd::ItemOf(int todo_id) const {
  for (int i = 0; i < list_->count(); ++i)
    if (list_->item(i)->data(kIdRole).toInt() == todo_id) return list_->item(i);
  return nullptr;
}

// A note has at most one window: if it is already open, that window is brought to the front. A
// negative slot from take() means that all windows are in use, and the user is told so.
void CToDoListWnd::OpenNote(int todo_id) {
  if (!todo::exists(db_, todo_id)) return;
  const int open = slots_.find(todo_id);
  if (CToDoNoteDlg* note = Note(open)) {
    note->showNormal();
    note->raise();
    note->activateWindow();
    return;
  }
  const int slot = slots_.take(todo_id);
  if (slot < 0) {
    model::tell(todo::kTooManyWindows);
    return;
  }
  notes_[slot] = new CToDoNoteDlg(db_, this, slot, todo_id);
  connect(notes_[slot], &CToDoNoteDlg::closed, this, &CToDoListWnd::OnNoteClosed);
}

void CToDoListWnd::OnNoteClosed(CToDoNoteDlg* note) {
  if (!note) return;
  // The label is made from the text in the database, not from the window.
  if (QListWidgetItem* item = ItemOf(note->TodoId()))
    item->setText(qtext::qs(todo::label_of(todo::text_of(db_, note->TodoId()))));
  const int slot = note->Slot();
  // The slot is released only if it still holds this very window, so a slot that has passed to
  // another note stays untouched.
  if (Note(slot) == note) {
    notes_[slot] = nullptr;
    slots_.release(slot);
  }
  // The window is still sending its closed signal at this point, so it must not be deleted at
  // once.
  note->deleteLater();
}

void CToDoListWnd::NewNote() {
  int id = 0;
  if (todo::new_note(db_, &id)) {
    trace::error("ToDo", "a new note could not be made");
    return;
  }
  // The new icon goes into the first cell that no other icon covers.
  std::vector<todo::Point> taken;
  for (int i = 0; i < list_->count(); ++i) {
    const QPoint at = list_->ItemPosition(list_->item(i));
    taken.push_back({at.x(), at.y()});
  }
  // Added only after the taken places are collected, or the new icon would count as covering a
  // cell itself. Its label stays empty until OnNoteClosed() sets it.
  auto* item = new QListWidgetItem(icons::todo_note(), QString(), list_);
  item->setData(kIdRole, id);
  const todo::Point free = FreePlaces(taken, 1).front();
  list_->SetItemPosition(item, QPoint(free.x, free.y));
  list_->setCurrentItem(item);
  list_->scrollToItem(item);
  OpenNote(id);
}

std::vector<todo::Point> CToDoListWnd::FreePlaces(const std::vector<todo::Point>& taken, int count) const {
  const QSize cell = list_->gridSize();
  // Whole cells that fit side by side, but at least one: with cells 140 wide, a viewport of 500
  // gives 3 columns, and one of 100 gives 0, raised to 1.
  const int columns = std::max(1, list_->viewport()->width() / cell.width());
  return todo::free_places(taken, count, cell.width(), cell.height(), columns);
}

int CToDoListWnd::SelectedId() const {
  const QList<QListWidgetItem*> selected = list_->selectedItems();
  return selected.isEmpty() ? 0 : selected.constFirst()->data(kIdRole).toInt();
}

void CToDoListWnd::EditSelected() {
  if (const int id = SelectedId()) OpenNote(id);
}

void CToDoListWnd::DeleteSelected() {
  const int id = SelectedId();
  if (!id) return;
  if (model::tell(kRemoveQuestion, nullptr, model::Buttons::YesNo) != model::Answer::Yes) return;
  // An open note of it goes without being stored.
  if (CToDoNoteDlg* note = Note(slots_.find(id))) {
    // The slot is emptied while the window still exists, because its number is read from the
    // window.
    notes_[note->Slot()] = nullptr;
    slots_.release(note->Slot());
    delete note;
  }
  // If the removal fails, the icon stays, since the note is still in the database.
  if (todo::remove_note(db_, id)) {
    trace::error("ToDo", "the note could not be removed");
    return;
  }
  // Deleting a QListWidgetItem also takes it out of its list.
  delete ItemOf(id);
}

// Moves the icons on screen only; the new places are stored by the next StorePositions().
void CToDoListWnd::Arrange() {
  // A static layout puts every icon in rows from the top; then they are free again.
  list_->setMovement(QListView::Static);
  list_->doItemsLayout();
  list_->setMovement(QListView::Free);
  if (QListWidgetItem* item = list_->currentItem()) list_->scrollToItem(item);
}

void CToDoListWnd::contextMenuEvent(QContextMenuEvent* event) {
  if (!db_.is_open()) return;
  const bool selected = SelectedId() != 0;
  QMenu menu(this);
  QAction* add = menu.addAction(qtext::menu_label(kNew), this, &CToDoListWnd::NewNote);
  QAction* edit = menu.addAction(qtext::menu_label(kEdit), this, &CToDoListWnd::EditSelected);
  QAction* remove = menu.addAction(qtext::menu_label(kDelete), this, &CToDoListWnd::DeleteSelected);
  menu.addAction(qtext::menu_label(kArrange), this, &CToDoListWnd::Arrange);
  // Edit and delete work on the selected icon, so without one they are shown but disabled.
  edit->setEnabled(selected);
  remove->setEnabled(selected);
  // The default is what a double click would do.
  menu.setDefaultAction(selected ? edit : add);
  menu.exec(event->globalPos());
}
