/*
 * Builds the pages of a person's window that deal with events: one page with a grid of events, and
 * pages with two stacked grids of schools, occupations, residences, illnesses or attributes. Each
 * grid shows the rows of its page's model through functions that turn a row into cells, and the
 * model loads and stores those rows against the session. Buttons, menu items, double clicks and
 * drops end in the same few handlers. A full edit of an event runs through the events page, which
 * has the owner run the event window and then refills the other pages. SetPages has to name those
 * pages first.
 */
#include "editing/ui/person_event_pages_ui.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFocusEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "editing/person_grids.h"
#include "editing/ui/person_files_pages_ui.h"
#include "model/clipboard_payload.h"
#include "model/doc_read.h"
#include "model/lookup.h"
#include "shell/ui/icons.h"
#include "shell/ui/qt_host.h"
#include "shell/ui/qt_text.h"
#include "store/strutil.h"
#include "texts/text_ids.h"
#include "texts/uitext.h"

using editing::PersonList;
using namespace pagegrid;

namespace {

// The columns of the events grid without a header of their own: the
// names the event concerns, and the detail of its type.
constexpr int kArgColumn = txt::kSelectPersonBlank2;
constexpr int kDetailColumn = txt::kSelectPersonBlank1;

// The menu items that show or hide an optional column of a list grid.
constexpr int kQualificationItem = 21322;
// These four are command numbers for the menu, not column ids; the menu pairs each with the text
// id that identifies its column.
constexpr int kOccupationItem = 21323;
// CPersonListGridWnd has no case for this command, so it falls through to the handler of the base
// grid; the other three are handled in this class.
constexpr int kNoteItem = 21304;
constexpr int kHospitalItem = 21175;

// Clipboard data arrives as a QByteArray, while the payload functions take a byte vector, so the
// content is copied.
std::vector<uint8_t> bytes_of(const QByteArray& data) { return {data.begin(), data.end()}; }

// A count of 0 leaves the cell blank instead of showing a zero; 3 gives "3".
QString count_text(int n) { return n > 0 ? QString::number(n) : QString(); }

// --- The lists' columns -------------------------------------------------------------------

struct ListColumns {
  // The order here is the order on screen, and the position of a column in it is its index in the
  // grid model.
  std::vector<std::pair<int, int>> table;  // header text id, width
  int date_kind = 0;                       // the date dialog's title
  int place_kind = 0;                      // 0: no place column
  // 0 also tells event_list_model to put no link to a name column into the location cell.
  int name_column = 0;                     // the place name's own column (schools, employer)
  int field_column = 0;                    // qualification, occupation or illness
  std::vector<int> optional;               // shown only when used
};

// The braces fill ListColumns by position, so a field added to the struct in the middle shifts the
// meaning of the values below. A 0 stands for a column or dialog title the list does not have.
ListColumns columns_of(PersonList list) {
  switch (list) {
    case PersonList::kSchools:
      return {{{txt::kColumnFromTo, 80},
               {txt::kColumnNameOfSchool, 126},
               {txt::kColumnLocation, 100},
               {txt::kColumnQualification, 50},
               {txt::kColumnNote, 70}},
              txt::kPeriodOfSchool,
              txt::kPlaceOfSchool,
              txt::kColumnNameOfSchool,
              txt::kColumnQualification,
              {txt::kColumnQualification, txt::kColumnNote}};
    // Unlike the qualification of a school, the occupation is missing from the optional columns,
    // so refill_page leaves its visibility alone and decides only about the note.
    case PersonList::kOccupations:
      return {{{txt::kColumnFromTo, 80},
               {txt::kColumnOccupation, 50},
               {txt::kColumnEmployer, 126},
               {txt::kColumnLocation, 100},
               {txt::kColumnNote, 70}},
              txt::kPeriodOfWorkplace,
              txt::kPlaceOfWorkplace,
              txt::kColumnEmployer,
              txt::kColumnOccupation,
              {txt::kColumnNote}};
    // With neither a name column nor a field column, a residence row is edited through its period,
    // location and note alone.
    case PersonList::kResidences:
      return {{{txt::kColumnFromTo, 90}, {txt::kColumnLocation, 266}, {txt::kColumnNote, 70}},
              txt::kPeriodOfResidence,
              txt::kPlaceOfResidence,
              0,
              0,
              {txt::kColumnNote}};
    // An illness has no location column; the hospital is a plain text of the row, and the
    // description takes the place of the field.
    case PersonList::kIllnesses:
      return {{{txt::kColumnDate, 90}, {txt::kColumnDescription, 211}, {txt::kHospital, 125}},
              txt::kPeriodOfEvent,
              0,
              0,
              txt::kColumnDescription,
              {txt::kHospital}};
    // Both attribute kinds need only the table: attribute_model brings its own cell functions, and
    // the empty optional list makes refill_page skip them.
    case PersonList::kAttributes:
    case PersonList::kPhysical:
      return {{{txt::kColumnAttribute, 90}, {txt::kColumnDescription, 336}}, 0, 0, 0, 0, {}};
  }
  // Reached only by a value that none of the cases names; the result then has no columns.
  return {};
}

// Keeps the table's order, so that column indexes in the model match the columns InitColumns sets
// up from the same table.
std::vector<int> ids_of(const ListColumns& c) {
  std::vector<int> ids;
  for (const auto& [id, width] : c.table) ids.push_back(id);
  return ids;
}

// One function turns a row into a cell, the other puts an edited cell back into the row. Both
// choose by column id, so the lists can order their columns differently and share this code. A new
// column id needs a branch in both, or it stays blank or loses its edits.
PageGridModel* event_list_model(PersonList list, std::vector<editing::EventListRow>& rows, QObject* parent) {
  const ListColumns c = columns_of(list);
  const std::vector<int> ids = ids_of(c);
  // For schools the name is the second column, giving 1; for occupations it is the third, giving
  // 2. Without a name column the search runs to the end, but that value is not used, as the link
  // below is set only when name_column is not 0.
  const int name_index = static_cast<int>(std::find(ids.begin(), ids.end(), c.name_column) - ids.begin());
  auto* model = new RowsGridModel<editing::EventListRow>(
      rows, ids,
      [c, name_index](const editing::EventListRow& r, int id) {
        if (id == txt::kColumnFromTo || id == txt::kColumnDate) return date_of(r.date, c.date_kind, true);
        if (id == txt::kColumnLocation) {
          cells::GridCell cell = place_of(r.place, c.place_kind, c.name_column != 0);
          // The link holds a column position, not a text id, which is why the index was worked out
          // from the same id list that the model gets.
          if (c.name_column) cell.links[PlaceValue::kPlaceName] = name_index;
          return cell;
        }
        if (id == c.name_column) return cells::text_cell(r.place.parts[PlaceValue::kPlaceName]);
        if (id == c.field_column) return cells::text_cell(r.field);
        if (id == txt::kHospital) return cells::text_cell(r.hospital);
        if (id == txt::kColumnNote) return note_of(r.note);
        return cells::GridCell();
      },
      [c](editing::EventListRow& r, int id, const cells::GridCell& cell) {
        if (id == txt::kColumnFromTo || id == txt::kColumnDate) {
          r.date = date_from(cell);
        } else if (id == txt::kColumnLocation) {
          // Replaces the whole place by what the cell holds, whereas the name column below changes
          // just the one part and leaves the others.
          r.place = place_from(cell);
        } else if (id == c.name_column) {
          // The school's name and the employer are the place's name.
          r.place.parts[PlaceValue::kPlaceName] = cell.text.substr(0, 247);
        } else if (id == c.field_column) {
          // Longer input is cut without a message: of 450 characters the first 400 stay. The other
          // text columns do the same with their own limits.
          r.field = cell.text.substr(0, 400);
        } else if (id == txt::kHospital) {
          r.hospital = cell.text.substr(0, 128);
        } else if (id == txt::kColumnNote) {
          // The note travels in the cell's own note member, not in its text, so no length limit is
          // applied here.
          r.note = cell.note;
        }
      },
      parent);
  // Without this call the model would have a function to write cells but no columns named as
  // editable.
  model->SetEditable(ids);
  return model;
}

// The two attribute kinds differ only in the choices offered for the label, which is why the list
// is captured by the reading function alone.
PageGridModel* attribute_model(PersonList list, std::vector<editing::AttributeRow>& rows, QObject* parent) {
  auto* model = new RowsGridModel<editing::AttributeRow>(
      rows, {txt::kColumnAttribute, txt::kColumnDescription},
      [list](const editing::AttributeRow& r, int id) {
        if (id == txt::kColumnAttribute) {
          cells::GridCell cell = cells::combo_cell(editing::attribute_choices(list));
          // The row's own label is set over the combo cell, so a label that is not among the
          // choices is still shown.
          cell.text = r.label;
          return cell;
        }
        return cells::text_cell(r.description);
      },
      [](editing::AttributeRow& r, int id, const cells::GridCell& cell) {
        if (id == txt::kColumnAttribute) {
          r.label = cell.text.substr(0, 40);
        } else {
          r.description = cell.text.substr(0, 400);
        }
      },
      parent);
  model->SetEditable({txt::kColumnAttribute, txt::kColumnDescription});
  return model;
}

}  // namespace

// --- CEventGridWnd ------------------------------------------------------------------------

CEventGridWnd::CEventGridWnd(CPDStoryDlg& page, QWidget* parent)
    : CNewOnDblClickGridWnd(page, editing::GridKind::kEventList, parent), story_(page) {
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  // An indicator would promise a position, but dropEvent passes on only the data, never the place
  // of the drop.
  setDropIndicatorShown(false);
  SetShownRows(8);
}

// Passes the payload together with the ids already listed, so the check can take both into
// account. A null mime pointer, which the clipboard can return, counts as nothing to paste.
bool CEventGridWnd::CanPasteEvent(const QMimeData* mime) const {
  if (!mime || !mime->hasFormat(QLatin1String(clipformat::kEvent))) return false;
  std::vector<int> ids;
  for (const editing::EventRow& r : story_.Model().rows) ids.push_back(r.id);
  return editing::can_paste_event(bytes_of(mime->data(QLatin1String(clipformat::kEvent))), ids);
}

// Checks again although the menu item was enabled by the same test: the clipboard may have changed
// while the menu was open.
bool CEventGridWnd::PasteEvent(const QMimeData* mime) {
  if (!CanPasteEvent(mime)) return false;
  return story_.PasteEvent(bytes_of(mime->data(QLatin1String(clipformat::kEvent))));
}

// Null when the model has no payload for the row, so callers have to test the result. Otherwise
// the object belongs to the caller, and both callers here pass it on to a Qt object that takes
// ownership, the clipboard or the drag.
QMimeData* CEventGridWnd::CopyEvent(int row) const {
  const std::vector<uint8_t> payload = story_.Model().copy_event(row);
  if (payload.empty()) return nullptr;
  auto* event = new QMimeData;
  event->setData(QLatin1String(clipformat::kEvent),
                 QByteArray(reinterpret_cast<const char*>(payload.data()), static_cast<qsizetype>(payload.size())));
  return event;
}

// The row argument only picks the default action and whether files are listed; the items
// themselves depend on the focused row, because the commands act on that one.
void CEventGridWnd::BuildContextMenu(QMenu& menu, int row) {
  const int focused = FocusedRow();
  QAction* add = AddItem(menu, txt::kRowAdd, true);
  if (row < 0) menu.setDefaultAction(add);
  // The person's own listed events go from their own pages.
  const auto& rows = story_.Model().rows;
  // The test for a focused row has to stand first, as it keeps -1 from being used as an index.
  AddItem(menu, txt::kRowRemove, focused >= 0 && !rows[static_cast<size_t>(focused)].own);
  menu.addSeparator();
  QAction* full = AddItem(menu, txt::kEditFullRecord, focused >= 0);
  full->setIcon(icons::row_command(txt::kEditField));
  if (row >= 0) menu.setDefaultAction(full);
  menu.addSeparator();
  AddItem(menu, txt::kPersonCopy, focused >= 0, false);
  AddItem(menu, txt::kPersonPaste, CanPasteEvent(QApplication::clipboard()->mimeData()), false);
  // Files are looked up by event id, so a row with id 0 ends the menu here, as does a menu opened
  // away from the rows.
  if (focused < 0 || row < 0 || rows[static_cast<size_t>(focused)].id == 0) return;
  editing::PersonEditSession& s = Page().Owner().Session();
  const std::vector<editing::FileMenuItem> files =
      editing::event_file_items(s.working(), rows[static_cast<size_t>(focused)].id);
  if (files.empty()) return;
  menu.addSeparator();
  for (const editing::FileMenuItem& f : files) {
    QAction* item = menu.addAction(qtext::qs(f.caption));
    item->setData(f.command);
    // The files stay listed but greyed out until a function to open them is installed.
    item->setEnabled(PersonFileHooksInstalled().open != nullptr);
  }
}

// Returns true once a command is dealt with, even when there was nothing to do, so that the base
// grid does not try it as well.
bool CEventGridWnd::OnContextMenuCommand(int command, int row) {
  const int focused = FocusedRow();
  // The file commands form a half-open range of kMaxFileItems numbers. The file list is built
  // again from the working copies and searched for the number, since the menu items carry no more
  // than that.
  if (command >= editing::kFirstFileCommand && command < editing::kFirstFileCommand + editing::kMaxFileItems) {
    if (focused < 0) return true;
    editing::PersonEditSession& s = Page().Owner().Session();
    for (const editing::FileMenuItem& f :
         editing::event_file_items(s.working(), story_.Model().rows[static_cast<size_t>(focused)].id)) {
      if (f.command != command) continue;
      if (const auto& open = PersonFileHooksInstalled().open) open(strutil::utf8_to_wide(f.rname), f.caption);
    }
    return true;
  }
  switch (command) {
    case txt::kPersonCopy:
      // With nothing to copy, the clipboard keeps its earlier content.
      if (QMimeData* copy = CopyEvent(focused)) QApplication::clipboard()->setMimeData(copy);
      return true;
    case txt::kPersonPaste:
      PasteEvent(QApplication::clipboard()->mimeData());
      return true;
    case txt::kEditFullRecord:
      story_.OnEditEvent();
      return true;
    case txt::kRowAdd:
      story_.OnNewEvent();
      return true;
    case txt::kRowRemove:
      story_.OnRemoveEvent();
      return true;
    default:
      return CNewOnDblClickGridWnd::OnContextMenuCommand(command, row);
  }
}

// Replaces the view's own drag, which would offer the model's data, by one that carries the event
// payload.
void CEventGridWnd::startDrag(Qt::DropActions /*supported*/) {
  QMimeData* event = CopyEvent(FocusedRow());
  if (!event) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(event);
  // Offering only a copy means no target can ask for a move, so the row stays in this grid
  // whatever happens to the drop.
  drag->exec(Qt::CopyAction);
}

void CEventGridWnd::mouseDoubleClickEvent(QMouseEvent* event) {
  const QModelIndex at = indexAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && at.isValid()) {
    // The command works on the focused row, so the row under the pointer has to become current
    // before it is sent.
    setCurrentIndex(at);
    OnContextMenuCommand(txt::kEditFullRecord, at.row());
    return;
  }
  CNewOnDblClickGridWnd::mouseDoubleClickEvent(event);
}

// A row dropped back on its own grid is listed already.
bool CEventGridWnd::Takes(const QDropEvent* event) const {
  // A drag from another person's window has another grid as its source, and one from outside the
  // program has none; both go on to the check of the payload.
  return event->source() != this && CanPasteEvent(event->mimeData());
}

void CEventGridWnd::dragEnterEvent(QDragEnterEvent* event) {
  // The window comes forward only for a drag it can take, so passing over it with other data does
  // not change the active window.
  if (AcceptCopy(event, Takes(event)) && !window()->isActiveWindow()) window()->activateWindow();
}

void CEventGridWnd::dragMoveEvent(QDragMoveEvent* event) { AcceptCopy(event, Takes(event)); }

// The order matters: an unsuitable drop never reaches the paste, and the drop is reported as
// accepted only if the paste succeeded.
void CEventGridWnd::dropEvent(QDropEvent* event) { AcceptCopy(event, Takes(event) && PasteEvent(event->mimeData())); }

// The copy and paste keys are tried first; the base grid sees an event only when they did not use
// it.
bool CEventGridWnd::event(QEvent* event) { return TakeCopyPasteKeys(event) || CNewOnDblClickGridWnd::event(event); }

// --- CPDStoryDlg --------------------------------------------------------------------------

CPDStoryDlg::CPDStoryDlg(PersonPageOwner& owner, QWidget* parent)
    : CPDTabDlg(txt::kPersonEventsPage, owner, parent), model_(owner.Session(), owner.Ledger()) {
  grid_ = new CEventGridWnd(*this, this);
  // The model is a child of the grid and goes with it. A null takes the place of the function that
  // writes cells, because events are changed in the event window and not in the grid.
  auto* events = new RowsGridModel<editing::EventRow>(
      model_.rows,
      {txt::kColumnDate, txt::kColumnEvent, kArgColumn, kDetailColumn, txt::kColumnStories, txt::kColumnSources},
      [](const editing::EventRow& r, int id) {
        switch (id) {
          case txt::kColumnDate: {
            cells::GridCell cell = date_of(r.date, txt::kDateOfEvent, false);
            // Sorting goes by the row's key and not by the displayed date, whose text changes with
            // the date format.
            cell.sort_key = r.key;
            return cell;
          }
          case txt::kColumnEvent:
            return cells::text_cell(r.event);
          case kArgColumn:
            return cells::text_cell(r.arg);
          case kDetailColumn:
            return cells::text_cell(r.detail);
          case txt::kColumnStories:
            return cells::text_cell(qtext::us(count_text(r.stories)));
          case txt::kColumnSources:
            return cells::text_cell(qtext::us(count_text(r.sources)));
          default:
            return cells::GridCell();
        }
      },
      nullptr, grid_);
  grid_->InitColumns(events, {{txt::kColumnDate, 73},
                              {txt::kColumnEvent, 90},
                              {kArgColumn, 90},
                              {kDetailColumn, 107},
                              {txt::kColumnStories, 28},
                              {txt::kColumnSources, 43}});
  grid_->setObjectName(QStringLiteral("21191"));
  buttons_ = new RowButtons({txt::kRowAdd, txt::kRowRemove, txt::kEditFullRecord}, this);
  connect(buttons_->Button(txt::kRowAdd), &QToolButton::clicked, this, &CPDStoryDlg::OnNewEvent);
  connect(buttons_->Button(txt::kRowRemove), &QToolButton::clicked, this, &CPDStoryDlg::OnRemoveEvent);
  connect(buttons_->Button(txt::kEditFullRecord), &QToolButton::clicked, this, &CPDStoryDlg::OnEditEvent);
  connect(grid_, &CQVNSimpleGridWnd::rowsChanged, this, &CPDStoryDlg::UpdateButtons);

  auto* label = make_label(this, grid_);
  label->setObjectName(QStringLiteral("EventsLabel"));
  auto* page = new QVBoxLayout(this);
  page->addLayout(title_row(label, buttons_));
  page->addWidget(grid_, 1);
  // Comes last because refilling touches the grid and the buttons, and Relocalise needs the label
  // as well; all of them must exist by now.
  refill_page();
  Relocalise();
}

// An id of 0 means no particular event. An id that is not listed gives a negative row, and then no
// cell is focused either.
void CPDStoryDlg::ShowRows(int focus_event) {
  reload(grid_);
  const int row = focus_event > 0 ? model_.row_of(focus_event) : -1;
  if (row >= 0) grid_->FocusCell(row, txt::kColumnDate);
  UpdateButtons();
}

void CPDStoryDlg::refill_page() {
  model_.refill_page();
  ShowRows(0);
}

void CPDStoryDlg::UpdateButtons() {
  const bool focused = grid_->FocusedRow() >= 0;
  buttons_->Button(txt::kRowAdd)->setEnabled(true);
  buttons_->Button(txt::kRowRemove)->setEnabled(focused);
  buttons_->Button(txt::kEditFullRecord)->setEnabled(focused);
}

void CPDStoryDlg::ReformatDates() { grid_->Model().Refresh(); }

void CPDStoryDlg::AddEntry(QWidget* /*grid*/) { OnNewEvent(); }

void CPDStoryDlg::Relocalise() {
  for (editing::EventRow& r : model_.rows) {
    // Rows with a text id for their type take the label of the current language; the others keep
    // the text they have.
    if (r.type_text > 0) {
      // An empty text leaves the old label standing, so a row does not go blank when the language
      // has no entry for its type.
      const std::u16string label = uitext::get_text(r.type_text).substr(0, 120);
      if (!label.empty()) r.event = label;
    }
  }
  if (auto* label = findChild<QLabel*>(QStringLiteral("EventsLabel"))) label->setText(qtext::plain(txt::kPersonEvents));
  grid_->ApplyColumns(false);
  buttons_->Relocalise();
}

void CPDStoryDlg::OnEditEvent() {
  const int row = grid_->FocusedRow();
  if (row < 0 || row >= static_cast<int>(model_.rows.size())) return;
  const int id = model_.rows[static_cast<size_t>(row)].id;
  // An id without a working copy in the session is dropped here, before the event window is
  // involved.
  if (editing::find_event_copy(Owner().Session().working(), id) >= 0) EditEvent(id);
}

// The grid is reloaded even when the model refuses, but the other pages are refilled only after a
// real removal.
void CPDStoryDlg::OnRemoveEvent() {
  const int row = grid_->FocusedRow();
  if (row < 0) return;
  const bool removed = model_.remove_event(row);
  reload(grid_);
  UpdateButtons();
  // A birth or death gone, a list entry dropped: the other pages show it.
  if (removed) RefillOthers();
}

// Refilling replaces what a page shows, so entries not yet stored there would be lost. Callers
// must make sure the pages were stored before.
void CPDStoryDlg::RefillOthers() {
  for (CPDTabDlg* page : pages_) {
    if (page != this) page->refill_page();
  }
}

// An id of 0 asks for a new event. A result of 0 leads to the focus and the refill of the other
// pages; any other value skips both and is handed back to the caller.
int CPDStoryDlg::EditEvent(int event_id) {
  // Set again at each edit, since the language can change while the page is open.
  model_.english = uitext::current_index() == 0;
  PersonPageOwner& owner = Owner();
  const int before = static_cast<int>(model_.rows.size());
  const int done =
      model_.edit_event(event_id, [&owner](editing::EventWindowModel& m) { return owner.RunEventWindow(m); });
  // A new event is the last row the model appended before sorting.
  int focus = event_id;
  // A new event has no id to focus beforehand, so the highest id is taken: with 4, 9 and 12 listed
  // afterwards, row 12 gets the focus. The row count is compared first, because a result of 0
  // alone does not show that a row was added.
  if (!done && event_id == 0 && static_cast<int>(model_.rows.size()) > before) {
    int newest = 0;
    for (const editing::EventRow& r : model_.rows) newest = std::max(newest, r.id);
    focus = newest;
  }
  ShowRows(done ? 0 : focus);
  // The other pages show the event as the window left it. Each holds what
  // it showed already: the shown page was stored, the others when left.
  if (!done) RefillOthers();
  return done;
}

// The first list goes to the model, as the pages it has to store; the second is for RefillOthers
// and may include this page, which is skipped there.
void CPDStoryDlg::SetPages(const std::vector<CPDTabDlg*>& store_first, std::vector<CPDTabDlg*> all) {
  model_.set_pages_to_store(std::vector<editing::PersonPage*>(store_first.begin(), store_first.end()));
  pages_ = std::move(all);
}

bool CPDStoryDlg::PasteEvent(const std::vector<uint8_t>& payload) {
  // Decoded here only for the id, so that the pasted row can be focused; the model reads the
  // payload itself. If decoding gives nothing, 0 is passed and no row is focused.
  const auto event = clippay::decode_labelled(payload);
  if (!model_.paste_event(payload)) return false;
  ShowRows(event ? event->id : 0);
  grid_->setFocus();
  return true;
}

// --- CPersonListGridWnd -------------------------------------------------------------------

CPersonListGridWnd::CPersonListGridWnd(CPDTabDlg& page, editing::PersonListModel& list,
                                       std::function<void(int event)> edit_event, QWidget* parent)
    : CNewOnDblClickGridWnd(page, list.is_event_list() ? editing::GridKind::kEventList : editing::GridKind::kAttributes,
                            parent),
      list_(list), edit_event_(std::move(edit_event)) {
  SetShownRows(3);
}

void CPersonListGridWnd::BuildContextMenu(QMenu& menu, int row) {
  CNewOnDblClickGridWnd::BuildContextMenu(menu, row);
  menu.addSeparator();
  const int focused = FocusedRow();
  AddItem(menu, txt::kEditField, focused >= 0);
  if (!list_.is_event_list()) return;
  // Only a row that has an event can be opened in full, so this is stricter than the item above,
  // which needs just a focused row.
  AddItem(menu, txt::kEditFullRecord, list_.event_of(focused) >= 1, false);
  const bool has_optional = FindColumn(txt::kColumnQualification) >= 0 || FindColumn(txt::kColumnNote) >= 0 ||
                            FindColumn(txt::kHospital) >= 0;
  if (!has_optional) return;
  menu.addSeparator();
  AddColumnItem(menu, kQualificationItem, txt::kColumnQualification);
  AddColumnItem(menu, kOccupationItem, txt::kColumnOccupation);
  AddColumnItem(menu, kNoteItem, txt::kColumnNote);
  AddColumnItem(menu, kHospitalItem, txt::kHospital);
}

bool CPersonListGridWnd::OnContextMenuCommand(int command, int row) {
  switch (command) {
    case txt::kEditFullRecord:
      // A row without an event, or a page made without an editor, makes this a command that does
      // nothing but still counts as handled.
      if (const int event = list_.event_of(FocusedRow()); event >= 1 && edit_event_) edit_event_(event);
      return true;
    case txt::kEditField: {
      // The date's own button opens its dialog; the field means the text.
      const int column = currentIndex().isValid() ? Model().ColumnId(currentIndex().column()) : 0;
      if (list_.kind() == PersonList::kIllnesses && column == txt::kColumnDate) return true;
      EditFocusedCell();
      return true;
    }
    case kQualificationItem:
    case kOccupationItem:
    case kHospitalItem: {
      const int column = command == kQualificationItem ? txt::kColumnQualification
                         : command == kOccupationItem  ? txt::kColumnOccupation
                                                       : txt::kHospital;
      // The lookup guards lists that lack the column: the qualification command does nothing in a
      // grid of illnesses.
      if (FindColumn(column) >= 0) ShowColumn(column, !IsColumnShown(column), true);
      return true;
    }
    default:
      return CNewOnDblClickGridWnd::OnContextMenuCommand(command, row);
  }
}

void CPersonListGridWnd::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  CNewOnDblClickGridWnd::currentChanged(current, previous);
  // An attribute row left empty is dropped as soon as the focus moves on. Rows of event lists are
  // not removed this way.
  if (!list_.is_event_list()) RemoveLeftRowIfEmpty(current, previous);
}

void CPersonListGridWnd::focusOutEvent(QFocusEvent* event) {
  CNewOnDblClickGridWnd::focusOutEvent(event);
  // The in-place editors are the grid's own, and a popup (a list cell's)
  // comes back.
  if (list_.is_event_list() || IsEditing() || event->reason() == Qt::PopupFocusReason) return;
  const QWidget* now = QApplication::focusWidget();
  // Focus on a widget inside the grid does not count as leaving it, so the row being worked on
  // survives.
  if (now && isAncestorOf(now)) return;
  RemoveRowIfEmpty(-1);
}

// --- CPDListsDlg --------------------------------------------------------------------------

CPDListsDlg::CPDListsDlg(int caption_id, int label1, int label2, PersonList first, PersonList second,
                         PersonPageOwner& owner, EventEditor editor, QWidget* parent)
    : CPDTabDlg(caption_id, owner, parent), model_(owner.Session(), first, second), label_ids_{label1, label2},
      editor_(std::move(editor)) {
  auto* page = new QVBoxLayout(this);
  for (int i = 0; i < 2; ++i) {
    // The grid has to come first, as the buttons, the label and the connections below refer to it.
    grids_[i] = MakeGrid(i);
    const bool events = model_.grid(i).is_event_list();
    buttons_[i] = new RowButtons({txt::kRowAdd, txt::kRowRemove, events ? txt::kEditFullRecord : txt::kEditField,
                                  txt::kRowMoveUp, txt::kRowMoveDown},
                                 this);
    CPersonListGridWnd* grid = grids_[i];
    connect(buttons_[i]->Button(txt::kRowAdd), &QToolButton::clicked, this, [this, i] { OnAdd(i); });
    // Goes through the grid's own command handler, so the button and the menu remove a row in the
    // same way; the apply cycle is asked for only when the command was handled.
    connect(buttons_[i]->Button(txt::kRowRemove), &QToolButton::clicked, this, [this, grid] {
      if (grid->OnContextMenuCommand(txt::kRowRemove, grid->FocusedRow())) Owner().ApplyChanges();
    });
    // Event lists edit the whole record and attribute lists edit the cell, so the same place in
    // the button row sends a different command.
    const int edit = events ? txt::kEditFullRecord : txt::kEditField;
    connect(buttons_[i]->Button(edit), &QToolButton::clicked, grid,
            [grid, edit] { grid->OnContextMenuCommand(edit, grid->FocusedRow()); });
    connect(buttons_[i]->Button(txt::kRowMoveUp), &QToolButton::clicked, grid, [grid] { grid->MoveFocusedRow(true); });
    connect(buttons_[i]->Button(txt::kRowMoveDown), &QToolButton::clicked, grid,
            [grid] { grid->MoveFocusedRow(false); });
    connect(grid, &CQVNSimpleGridWnd::rowsChanged, this, &CPDListsDlg::UpdateButtons);
    labels_[i] = make_label(this, grid);
    if (i == 1) page->addSpacing(4);
    page->addLayout(title_row(labels_[i], buttons_[i]));
    page->addWidget(grid, 1);
  }
  // Waits until the loop is done, because refilling goes over both grids and both button rows.
  refill_page();
  Relocalise();
}

CPersonListGridWnd* CPDListsDlg::MakeGrid(int i) {
  editing::PersonListModel& list = model_.grid(i);
  auto* grid = new CPersonListGridWnd(
      *this, list, [this](int event) { EditRowEvent(event); }, this);
  const ListColumns c = columns_of(list.kind());
  // The row vectors live in the page's model, and the kind of list decides which of the two is
  // shown and by which functions.
  PageGridModel* rows = list.is_event_list() ? event_list_model(list.kind(), list.events, grid)
                                             : attribute_model(list.kind(), list.attributes, grid);
  grid->InitColumns(rows, c.table);
  return grid;
}

void CPDListsDlg::ReloadGrids() {
  reload(grids_[0]);
  reload(grids_[1]);
  UpdateButtons();
}

// Storing can change the rows, so the grids are reloaded whatever the result. EditRowEvent treats
// a result other than 0 as a refusal and stops.
int CPDListsDlg::store_page() {
  const int stored = model_.store_page();
  ReloadGrids();
  return stored;
}

void CPDListsDlg::refill_page() {
  model_.refill_page();
  ReloadGrids();
  for (int i = 0; i < 2; ++i) {
    const editing::PersonListModel& list = model_.grid(i);
    for (int column : columns_of(list.kind()).optional) {
      // Apart from the note, each list has at most one optional column, so a single flag is
      // enough. Schools with notes but no qualifications show the note column and hide the other.
      grids_[i]->ShowColumn(column, column == txt::kColumnNote ? list.note_used : list.field_used, false);
    }
  }
}

bool CPDListsDlg::is_editing_cell() const { return grids_[0]->IsEditing() || grids_[1]->IsEditing(); }

void CPDListsDlg::UpdateButtons() {
  for (int i = 0; i < 2; ++i) {
    const editing::GridButtons rules = model_.buttons(i, grids_[i]->FocusedRow());
    buttons_[i]->Update(rules, false, false);
    if (model_.grid(i).is_event_list()) {
      // Has to follow Update, so that the stricter rule for this button, a row with an event, has
      // the last word.
      buttons_[i]->Button(txt::kEditFullRecord)->setEnabled(model_.grid(i).event_of(grids_[i]->FocusedRow()) >= 1);
    }
  }
}

void CPDListsDlg::ReformatDates() {
  grids_[0]->Model().Refresh();
  grids_[1]->Model().Refresh();
}

// The widget tells which of the two lists is meant; one that is neither grid adds nothing.
void CPDListsDlg::AddEntry(QWidget* grid) {
  for (int i = 0; i < 2; ++i) {
    if (grid == grids_[i]) OnAdd(i);
  }
}

void CPDListsDlg::Relocalise() {
  editing::PersonEditSession& s = Owner().Session();
  for (int i = 0; i < 2; ++i) {
    labels_[i]->setText(qtext::plain(label_ids_[i]));
    // An attribute of a known type shows its type's label in the new language.
    editing::PersonListModel& list = model_.grid(i);
    const char* path = list.kind() == PersonList::kAttributes ? "person/attrs/attr"
                       : list.kind() == PersonList::kPhysical ? "person/physds/physd"
                                                              : nullptr;
    for (editing::AttributeRow& r : list.attributes) {
      // A negative key means there is no stored entry to read a type from, so the label stays as
      // it is; event lists have no path and are passed over too.
      if (!path || r.key < 0) continue;
      const std::string type = model::read(s.working(), 0, editing::entry_path(path, r.key) + "/type");
      // A missing or unknown type gives no text id, and a label typed by the user is then kept
      // through the change of language.
      const int id = type.empty() ? 0 : lookup::event_tag_text_id(type.c_str());
      if (id > 0) r.label = uitext::get_text(id);
    }
    grids_[i]->ApplyColumns(false);
    buttons_[i]->Relocalise();
  }
}

void CPDListsDlg::OnAdd(int i) {
  CPersonListGridWnd* grid = grids_[i];
  const int row = model_.add_row(i);
  // The grid must learn of the new row before it can be focused and opened for editing below.
  grid->Model().Reload();
  // The column under the pointer, as a double click there would edit it.
  const QPoint at = grid->viewport()->mapFromGlobal(QCursor::pos());
  int column = grid->columnAt(at.x());
  // When Add was pressed with the pointer beside the grid, columnAt gives -1. That case and a
  // hidden column fall back to the first column.
  if (column < 0 || grid->isColumnHidden(column)) column = 0;
  grid->FocusCell(row, grid->Model().ColumnId(column));
  grid->setFocus();
  grid->EditFocusedCell();
  UpdateButtons();
}

void CPDListsDlg::EditRowEvent(int event_id) {
  if (!editor_ || event_id < 1) return;
  // Stores before the event window opens, so that it works on what was typed in the rows; if
  // storing is refused, the window does not open.
  if (store_page()) return;
  // The result is not needed, since the rows are refilled however the edit ended.
  static_cast<void>(editor_(event_id));
  // The rows show what the event window made of the event.
  refill_page();
}

// --- The pages ----------------------------------------------------------------------------

CPDListsDlg* MakeJobsPage(PersonPageOwner& owner, CPDListsDlg::EventEditor editor, QWidget* parent) {
  // The first list named becomes the upper grid and the second the lower one; labels and lists
  // have to be given in the same order.
  return new CPDListsDlg(txt::kJobs, txt::kEducationSchools, txt::kOccupations, PersonList::kSchools,
                         PersonList::kOccupations, owner, std::move(editor), parent);
}

CPDListsDlg* MakeAddressPage(PersonPageOwner& owner, CPDListsDlg::EventEditor editor, QWidget* parent) {
  return new CPDListsDlg(txt::kPersonAddress, txt::kResidences, txt::kOtherIndividualAttributes,
                         PersonList::kResidences, PersonList::kAttributes, owner, std::move(editor), parent);
}

// Here the attribute grid is on top and the event list below, the reverse of the address page; the
// page class asks each list for its kind and so allows either order.
CPDListsDlg* MakeBioFactsPage(PersonPageOwner& owner, CPDListsDlg::EventEditor editor, QWidget* parent) {
  return new CPDListsDlg(txt::kBioFacts, txt::kPhysiologicalParameters, txt::kIllnesses, PersonList::kPhysical,
                         PersonList::kIllnesses, owner, std::move(editor), parent);
}

// Finds the events page by its type and uses the first one. True means such a page was there, not
// that the event was changed; false means the edit could not be started.
bool EditPersonEvent(const std::vector<CPDTabDlg*>& pages, int event_id) {
  for (CPDTabDlg* page : pages) {
    if (auto* story = dynamic_cast<CPDStoryDlg*>(page)) {
      static_cast<void>(story->EditEvent(event_id));
      return true;
    }
  }
  return false;
}
