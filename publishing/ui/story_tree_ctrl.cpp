/*
 * Shows a story model of chapters and links as a tree widget and turns keys, menus, drags and
 * label edits into changes of that model. The model is the truth: a structural edit changes it
 * first, then Rebuild makes the items anew, then changed() goes out. Item and node are tied by the
 * node number, which is both item data and the index into items_. SetDocuments comes before
 * Reload, which reads the memo of the edited document; SaveToDocument writes it back. Paste and
 * drop share InsertFromData, and services_ hands out ids and counts the references that links hold
 * on their files.
 */
#include "publishing/ui/story_tree_ctrl.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QUrl>
#include <algorithm>

#include "model/host.h"
#include "shell/ui/qt_host.h"
#include "shell/ui/qt_text.h"
#include "texts/text_ids.h"

namespace {

// The item data slot that holds the node number; NodeOf reads it back.
constexpr int kNodeRole = Qt::UserRole + 1;

QByteArray to_bytes(const clippay::Bytes& b) {
  return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

clippay::Bytes from_bytes(const QByteArray& a) { return clippay::Bytes(a.begin(), a.end()); }

// Paths of the URLs that name local files. A dragged web address gives none, so callers take an
// empty result as "no files here"; null data gives the same.
std::vector<std::u16string> local_files(const QMimeData* mime) {
  std::vector<std::u16string> paths;
  if (!mime || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile()) paths.push_back(qtext::us(url.toLocalFile()));
  return paths;
}

// One line per entry with no trailing break: "a" and "b" give "a\nb".
std::u16string joined(const std::vector<std::u16string>& lines) {
  std::u16string out;
  for (const std::u16string& line : lines) out += (out.empty() ? u"" : u"\n") + line;
  return out;
}

// Counts how deep a node lies from its long_id: "3/7/9" gives 2. InsertFromData passes it on as
// the depth at which dropped files start.
int slashes(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '/')); }

}  // namespace

CStoryTreeCtrl::CStoryTreeCtrl(StoryTreeServices& services, QWidget* parent)
    : QTreeWidget(parent), services_(services) {
  setObjectName(QStringLiteral("CStoryTreeCtrl"));
  setHeaderHidden(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // A double click is left out of the edit triggers because mouseDoubleClickEvent uses it to open
  // a story.
  setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  setDragEnabled(true);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);  // drags are delivered to the viewport
  setDropIndicatorShown(false);      // the tree draws its own marks
  setAutoScroll(true);
  setAutoScrollMargin(20);
  // In milliseconds: a closed chapter opens once a drag has rested on it for a second.
  setAutoExpandDelay(1000);
  // The signal also fires when code sets an item's text or icon, hence the rebuilding_ flag around
  // such changes.
  connect(this, &QTreeWidget::itemChanged, this, &CStoryTreeCtrl::OnItemChanged);
}

// Keeps the pointers, not copies, so both documents must live as long as the tree uses them.
// Either may be null. A memo that cannot be created is reported, but the documents stay set. The
// shown tree does not change until Reload.
void CStoryTreeCtrl::SetDocuments(int owner_id, xml* edited, xml* reference, const std::string& owner) {
  owner_id_ = owner_id;
  edited_ = edited;
  reference_ = reference;
  owner_ = owner;
  if (edited_ && story::ensure_memo(*edited_, owner_)) model::tell(txt::kCreateError, u"memo");
  if (reference_ && story::ensure_memo(*reference_, owner_)) model::tell(txt::kCreateError, u"memo");
}

// Drops whatever the model held, saved or not. The memo is filled in without hooks, so loading
// draws no ids and counts no references. With no edited document just the root remains.
void CStoryTreeCtrl::Reload(const std::u16string& root_title) {
  model_.reset(root_title);
  collapsed_.clear();
  if (edited_) model_.fill(story::StoryTree::kRoot, -1, story::read_memo(*edited_, owner_), false, nullptr);
  Rebuild();
}

// Needs both documents; with either missing it writes nothing and returns 0.
int CStoryTreeCtrl::SaveToDocument() {
  if (!edited_ || !reference_) return 0;
  return story::write_memo(*edited_, *reference_, owner_, model_.memo());
}

// Null for -1, for a number past the end and for a node that the last Rebuild did not reach from
// the root. Callers can therefore pass Selected() on unchecked.
QTreeWidgetItem* CStoryTreeCtrl::ItemOf(int node) const {
  return node >= 0 && static_cast<size_t>(node) < items_.size() ? items_[static_cast<size_t>(node)] : nullptr;
}

// A null item, such as itemAt gives for the empty space below the rows, becomes -1.
int CStoryTreeCtrl::NodeOf(const QTreeWidgetItem* item) const { return item ? item->data(0, kNodeRole).toInt() : -1; }

int CStoryTreeCtrl::Selected() const {
  const auto selected = selectedItems();
  return selected.isEmpty() ? -1 : NodeOf(selected.front());
}

// Makes all items anew from the model and selects the given node if it has an item. Item pointers
// from before the call are dead afterwards; node numbers are what to hold on to.
void CStoryTreeCtrl::Rebuild(int select) {
  // Collapsed chapters stay collapsed; everything else shows open.
  collapsed_.resize(static_cast<size_t>(model_.nodes()), false);
  for (size_t n = 0; n < items_.size(); ++n)
    if (items_[n]) collapsed_[n] = !items_[n]->isExpanded();
  // Filling in items fires itemChanged, which OnItemChanged would otherwise take for renames by
  // the user.
  rebuilding_ = true;
  clear();
  items_.assign(static_cast<size_t>(model_.nodes()), nullptr);
  std::vector<int> stack{story::StoryTree::kRoot};
  // Depth first: a node is taken off the stack before its children are pushed, so the parent's
  // item exists when a child needs it.
  while (!stack.empty()) {
    const int n = stack.back();
    stack.pop_back();
    const auto& node = model_.node(n);
    QTreeWidgetItem* item = n == story::StoryTree::kRoot
                                ? new QTreeWidgetItem(this)
                                : new QTreeWidgetItem(items_[static_cast<size_t>(node.parent)]);
    items_[static_cast<size_t>(n)] = item;
    item->setText(0, qtext::qs(node.title));
    item->setData(0, kNodeRole, n);
    item->setIcon(0, services_.Icon(node.kind == story::ItemKind::kFolder ? std::u16string() : node.rname));
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    // The root's title comes from Reload, not from the user, so its label cannot be edited.
    if (n != story::StoryTree::kRoot) flags |= Qt::ItemIsEditable;
    item->setFlags(flags);
    // Pushed in reverse because the stack returns the last one first: children A, B, C go on as C,
    // B, A and are appended as A, B, C.
    for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) stack.push_back(*it);
  }
  for (size_t n = 0; n < items_.size(); ++n)
    if (items_[n]) items_[n]->setExpanded(!collapsed_[n]);
  rebuilding_ = false;
  if (QTreeWidgetItem* item = ItemOf(select)) {
    setCurrentItem(item);
    scrollToItem(item);
  }
}

void CStoryTreeCtrl::EditLabel(int node) {
  if (QTreeWidgetItem* item = ItemOf(node); item && node != story::StoryTree::kRoot) editItem(item);
}

// Runs after the user edits a label. The model decides whether the text counts; the item is then
// set to the model's title, which undoes a refused text. That second change fires the signal
// again, so it is guarded.
void CStoryTreeCtrl::OnItemChanged(QTreeWidgetItem* item, int /*column*/) {
  if (rebuilding_) return;
  const int n = NodeOf(item);
  if (n < 0) return;
  // An empty or unchanged text keeps the old one.
  if (model_.rename(n, qtext::us(item->text(0)))) emit changed();
  rebuilding_ = true;
  item->setText(0, qtext::qs(model_.node(n).title));
  rebuilding_ = false;
}

// The chapter is recorded and announced under its default name first. A name typed afterwards
// arrives through OnItemChanged as a separate change, and leaving the editor keeps the default.
void CStoryTreeCtrl::NewChapter() {
  const int parent = model_.target_parent(Selected());
  const int node = model_.new_chapter(parent, services_.NewId(), qtext::us(qtext::menu_label(txt::kNewChapter)));
  if (node < 0) return;  // chapters nest eight deep at most
  Rebuild(node);
  emit changed();
  EditLabel(node);
}

// The file is imported before the model is touched, so a cancelled choice or a failed import
// leaves the tree as it was.
void CStoryTreeCtrl::NewFile() {
  const std::u16string path = services_.ChooseFile(this);
  if (path.empty()) return;
  const auto rname = services_.ImportFile(path);
  if (!rname) return;  // nothing recorded: the service said why
  const int parent = model_.target_parent(Selected());
  // The title is the file name without its last extension: "notes.old.txt" becomes "notes.old".
  const int node =
      model_.add_link(parent, services_.NewId(), qtext::us(QFileInfo(qtext::qs(path)).completeBaseName()), *rname);
  Rebuild(node);
  emit changed();
  EditLabel(node);
}

// The title is asked first because the new file is made with it. The story is opened last, once
// its link is in the tree.
void CStoryTreeCtrl::NewStory() {
  const auto title = services_.AskTitle(this, qtext::us(qtext::menu_label(txt::kNewStory)));
  if (!title) return;
  const auto rname = services_.NewStoryFile(*title);
  if (!rname) return;
  const int parent = model_.target_parent(Selected());
  const int node = model_.add_link(parent, services_.NewId(), *title, *rname);
  Rebuild(node);
  emit changed();
  services_.Open(*rname, *title);
}

void CStoryTreeCtrl::RemoveSelected() {
  const int node = Selected();
  if (node < 0 || model::tell(txt::kStoryTreeConfirmRemoveEntry, nullptr, model::Buttons::YesNo) != model::Answer::Yes)
    return;
  // The model lists the file names of the removed links here, and each entry gives back one
  // reference.
  std::vector<std::u16string> released;
  model_.remove(node, &released);
  for (const std::u16string& rname : released) services_.Release(rname);
  // The parent is selected next; the root has none and stays selected itself. This reads a node
  // already removed, so the model must keep its entry.
  Rebuild(node == story::StoryTree::kRoot ? node : model_.node(node).parent);
  emit changed();
}

void CStoryTreeCtrl::RenameSelected() { EditLabel(Selected()); }

// The caller must hand the result to an owner; the clipboard and QDrag both take it over. The
// content is serialised now, so later edits of the tree do not alter it. The owner id goes in so
// that a receiver can recognise its own tree.
QMimeData* CStoryTreeCtrl::DataOf(int node) const {
  auto* mime = new QMimeData;
  mime->setData(QString::fromLatin1(clipformat::kStoryTree),
                to_bytes(clippay::story_tree_payload(story::copy_data(model_, node, owner_id_))));
  return mime;
}

void CStoryTreeCtrl::Copy() {
  const int node = Selected();
  if (node < 0) return;
  QApplication::clipboard()->setMimeData(DataOf(node));
}

// A null pointer tells the model that no tree data is offered, which differs from tree data that
// is empty.
bool CStoryTreeCtrl::CanPaste(const QMimeData* mime) const {
  if (!mime) return false;
  const QString format = QString::fromLatin1(clipformat::kStoryTree);
  const clippay::Bytes bytes = mime->hasFormat(format) ? from_bytes(mime->data(format)) : clippay::Bytes();
  return story::can_paste(model_, owner_id_, mime->hasFormat(format) ? &bytes : nullptr, !local_files(mime).empty()) ==
         story::PasteVerdict::kYes;
}

void CStoryTreeCtrl::Paste() {
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  // A paste is a copy: new ids, and one more reference per link.
  if (CanPaste(mime)) InsertFromData(mime, model_.target_parent(Selected()), -1, true);
}

// Puts tree data or, failing that, local files under parent at the given place; -1 names no place
// among the siblings. With copy set, items get new ids and links are counted again; a move inside
// the tree passes false. Returns false when no node was made. Unreadable data is refused before
// the model changes.
bool CStoryTreeCtrl::InsertFromData(const QMimeData* mime, int parent, int at, bool copy) {
  if (!mime) return false;
  const QString format = QString::fromLatin1(clipformat::kStoryTree);
  std::vector<int> made;
  if (mime->hasFormat(format)) {
    const auto tree = clippay::decode_story_tree(from_bytes(mime->data(format)));
    if (!tree) return false;
    auto items = story::parse_memo_text(tree->memo);
    if (!items) return false;
    if (tree->id < 0) {
      // Another settlement's whole tree goes into a chapter of its name.
      story::MemoItem chapter;
      chapter.id = services_.NewId();
      chapter.title = tree->title;
      made = model_.fill(parent, at, {chapter}, false, nullptr);
      if (made.empty()) return false;
      // The new chapter takes the requested place and the items go inside it. Dropped at place 2,
      // the chapter stands at 2 and its content starts with no place given.
      parent = made.front();
      at = -1;
    }
    story::TreeHooks hooks;
    hooks.new_id = [this] { return services_.NewId(); };
    // The hook reports errors as a number, so success becomes 0 and failure 1.
    hooks.add_ref = [this](const std::u16string& rname) { return services_.AddRef(rname) ? 0 : 1; };
    const auto inserted = model_.fill(parent, at, std::move(*items), copy, &hooks);
    made.insert(made.end(), inserted.begin(), inserted.end());
  } else {
    const std::vector<std::u16string> paths = local_files(mime);
    if (paths.empty()) return false;
    story::DropHooks hooks;
    hooks.new_id = [this] { return services_.NewId(); };
    hooks.import = [this](const std::u16string& path) { return services_.ImportFile(path); };
    story::DroppedFiles dropped;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    dropped = story::memo_of_files(paths, slashes(model_.node(parent).long_id), hooks);
    // Restored before the message below, so that the user does not answer it under a wait cursor.
    // Each override must be matched by one restore.
    QApplication::restoreOverrideCursor();
    // Paths that nest too deep are named to the user; the others are still inserted.
    if (!dropped.too_deep.empty()) model::tell(txt::kStoryTreeTooDeep, joined(dropped.too_deep).c_str());
    // No hooks here: ids and imports were already dealt with while the files were gathered.
    made = model_.fill(parent, at, std::move(dropped.items), false, nullptr);
  }
  if (made.empty()) return false;
  Rebuild(made.front());
  emit changed();
  return true;
}

// The node of this tree that the data was taken from. It is -1 for files, unreadable data, a whole
// tree (its id is not positive) and an id this tree does not know. Drag code takes a result above
// 0 as a move within the tree.
int CStoryTreeCtrl::SourceNode(const QMimeData* mime) const {
  const QString format = QString::fromLatin1(clipformat::kStoryTree);
  if (!mime || !mime->hasFormat(format)) return -1;
  const auto tree = clippay::decode_story_tree(from_bytes(mime->data(format)));
  if (!tree || tree->id <= 0) return -1;
  return model_.find_id(tree->id);
}

// Decides what a drop at pos, in viewport coordinates, would do, and puts the node under it in
// hit. Both the marks while dragging and the drop itself rely on it, so they agree.
story::DropMode CStoryTreeCtrl::ModeAt(const QPoint& pos, const QMimeData* mime, int* hit) const {
  *hit = -1;
  const QString format = QString::fromLatin1(clipformat::kStoryTree);
  if (!mime || (!mime->hasFormat(format) && local_files(mime).empty())) return story::DropMode::kNone;
  if (mime->hasFormat(format)) {
    const clippay::Bytes bytes = from_bytes(mime->data(format));
    // The tree's own whole content goes nowhere in it.
    if (story::can_paste(model_, owner_id_, &bytes, false) == story::PasteVerdict::kOwnWholeTree)
      return story::DropMode::kNone;
  }
  QTreeWidgetItem* item = itemAt(pos);
  if (!item) return story::DropMode::kNone;
  *hit = NodeOf(item);
  const QRect row = visualItemRect(item);
  // QRect::bottom() is the last pixel inside, so 1 is added for the edge: a row at 40 that is 20
  // high passes 40 and 60.
  return story::drop_mode(model_, *hit, row.top(), row.bottom() + 1, pos.y(), SourceNode(mime));
}

// exec() returns only when the drag is over. A drop in this tree has by then inserted the new
// nodes and rebuilt the items, so the source is held by number. Until it is removed below, a moved
// entry is in the model twice.
void CStoryTreeCtrl::startDrag(Qt::DropActions /*actions*/) {
  const int node = Selected();
  if (node < 0) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(DataOf(node));
  const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
  if (done == Qt::MoveAction && model_.node(node).alive) {
    // Moved inside this tree, the items keep their references. Another
    // tree counted them anew for its own memo: this one gives its own back
    // when its settlement is committed, each window committing alone.
    QObject* target = drag->target();
    // Drops arrive at the viewport, so the target is usually a child of the tree rather than the
    // tree itself. It is null when the drop went to another program.
    const bool here =
        target == this || (target && target->isWidgetType() && isAncestorOf(static_cast<QWidget*>(target)));
    std::vector<std::u16string> released;
    const int parent = model_.node(node).parent;
    model_.remove(node, here ? nullptr : &released);
    for (const std::u16string& rname : released) services_.Release(rname);
    Rebuild(parent);
    emit changed();
  }
}

// Looks at the format alone, since the position is judged on every move. Without acceptance here
// Qt would send no move events.
void CStoryTreeCtrl::dragEnterEvent(QDragEnterEvent* event) {
  const QString format = QString::fromLatin1(clipformat::kStoryTree);
  if (event->mimeData()->hasFormat(format) || !local_files(event->mimeData()).empty()) {
    event->acceptProposedAction();
    return;
  }
  event->ignore();
}

void CStoryTreeCtrl::dragMoveEvent(QDragMoveEvent* event) {
  // The base scrolls near the edges and opens a chapter the pointer rests on.
  QTreeWidget::dragMoveEvent(event);
  int hit = -1;
  const story::DropMode mode = ModeAt(event->position().toPoint(), event->mimeData(), &hit);
  if (hit != drop_item_ || mode != drop_mode_) {
    // No mark is kept for a refused place, so paintEvent finds no item to draw on.
    drop_item_ = mode == story::DropMode::kNone ? -1 : hit;
    drop_mode_ = mode;
    viewport()->update();
  }
  if (mode == story::DropMode::kNone) {
    event->ignore();
    return;
  }
  // Inside one tree a move; from elsewhere a copy unless Shift is held.
  const bool move = SourceNode(event->mimeData()) > 0 || (event->modifiers() & Qt::ShiftModifier);
  // Set explicitly because the action proposed by Qt follows its own modifier rules. It overrides
  // what the base class decided above.
  event->setDropAction(move ? Qt::MoveAction : Qt::CopyAction);
  event->accept();
}

void CStoryTreeCtrl::dragLeaveEvent(QDragLeaveEvent* event) {
  drop_item_ = -1;
  drop_mode_ = story::DropMode::kNone;
  viewport()->update();
  QTreeWidget::dragLeaveEvent(event);
}

// Works out the place again from the drop point. The base class is not called, as it would move
// items itself without the model knowing.
void CStoryTreeCtrl::dropEvent(QDropEvent* event) {
  int hit = -1;
  const story::DropMode mode = ModeAt(event->position().toPoint(), event->mimeData(), &hit);
  drop_item_ = -1;
  drop_mode_ = story::DropMode::kNone;
  viewport()->update();
  if (mode == story::DropMode::kNone) {
    event->ignore();
    return;
  }
  int parent = hit, at = -1;
  if (mode != story::DropMode::kInto) {
    parent = model_.node(hit).parent;
    // On the child with index 2, before gives place 2 and after gives place 3. A drop into a
    // chapter keeps -1.
    at = model_.index_in_parent(hit) + (mode == story::DropMode::kAfter ? 1 : 0);
  }
  const bool own = SourceNode(event->mimeData()) > 0;
  const bool move = own || (event->modifiers() & Qt::ShiftModifier);
  // From elsewhere the links count here anew, moved or copied.
  if (InsertFromData(event->mimeData(), parent, at, !own)) {
    // This is what exec() returns to the source: a move makes startDrag remove the original. A
    // failed insertion is ignored instead, so the source keeps its node.
    event->setDropAction(move ? Qt::MoveAction : Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

// The mark is drawn after the rows so that it lies on top: a frame for a drop into an item, a line
// at its upper or lower edge for a drop beside it.
void CStoryTreeCtrl::paintEvent(QPaintEvent* event) {
  QTreeWidget::paintEvent(event);
  QTreeWidgetItem* item = ItemOf(drop_item_);
  if (!item || drop_mode_ == story::DropMode::kNone) return;
  QPainter painter(viewport());
  painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
  const QRect row = visualItemRect(item);
  if (drop_mode_ == story::DropMode::kInto) {
    painter.drawRect(row.adjusted(1, 1, -1, -1));
  } else {
    const int y = drop_mode_ == story::DropMode::kBefore ? row.top() : row.bottom();
    painter.drawLine(row.left(), y, row.right(), y);
  }
}

void CStoryTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  const int node = NodeOf(itemAt(event->position().toPoint()));
  // Chapters, the root and empty space (-1) fall through to the base class, which opens or closes
  // a branch.
  if (node > story::StoryTree::kRoot && !model_.is_folder(node)) {
    services_.Open(model_.node(node).rname, model_.node(node).title);
    event->accept();
    return;
  }
  QTreeWidget::mouseDoubleClickEvent(event);
}

void CStoryTreeCtrl::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    Copy();
  } else if (event->matches(QKeySequence::Paste)) {
    Paste();
  } else if (event->key() == Qt::Key_Delete && state() != QAbstractItemView::EditingState) {
    RemoveSelected();
  } else {
    QTreeWidget::keyPressEvent(event);
    return;
  }
  event->accept();
}

void CStoryTreeCtrl::contextMenuEvent(QContextMenuEvent* event) {
  QTreeWidgetItem* item = itemAt(viewport()->mapFrom(this, event->pos()));
  // The commands act on the selection, so the clicked row becomes it. A click on empty space
  // leaves the old selection, but remove, rename and copy are then disabled.
  if (item) setCurrentItem(item);
  setFocus();
  const int node = NodeOf(item);
  QMenu menu(this);
  const auto add = [&](int text, bool enabled, auto slot) {
    QAction* a = menu.addAction(qtext::menu_label(text), this, slot);
    a->setEnabled(enabled);
  };
  add(txt::kNewChapter, true, &CStoryTreeCtrl::NewChapter);
  add(txt::kNewFile, true, &CStoryTreeCtrl::NewFile);
  add(txt::kNewStory, true, &CStoryTreeCtrl::NewStory);
  menu.addSeparator();
  add(txt::kStoryTreeRemove, node >= 0, &CStoryTreeCtrl::RemoveSelected);
  add(txt::kRename, node > story::StoryTree::kRoot, &CStoryTreeCtrl::RenameSelected);
  menu.addSeparator();
  add(txt::kStoryTreeCopy, node >= 0, &CStoryTreeCtrl::Copy);
  // Judged once when the menu opens; Paste checks the clipboard again before it inserts.
  add(txt::kStoryTreePaste, CanPaste(QApplication::clipboard()->mimeData()), &CStoryTreeCtrl::Paste);
  menu.exec(event->globalPos());
}

// Titles are the user's own text and the menu fetches its labels each time it opens, so a repaint
// is enough.
void CStoryTreeCtrl::Relocalise() { viewport()->update(); }
