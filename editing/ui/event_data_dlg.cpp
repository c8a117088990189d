/*
 * Runs the modal window that edits one event held in an EventWindowModel. LoadEvent copies the
 * model into the widgets and ReadFields copies them back, which has to happen before the model
 * stores or ends; the three grids are bound straight to the model's rows. Buttons go by text id
 * through RunCommand to handlers that change the model and then reload the grids. ExecEventWindow
 * ties it together: Take finds or makes a window, exec runs it, and Release empties it for the
 * next event under the same parent.
 */
#include "editing/ui/event_data_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCollator>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

#include "editing/ui/event_grids.h"
#include "editing/ui/person_files_pages_ui.h"
#include "model/host.h"
#include "model/lookup.h"
#include "model/mmfiles.h"
#include "platform/file_dialogs.h"
#include "shell/file_icons.h"
#include "shell/ui/app_services.h"
#include "shell/ui/cell_delegate.h"
#include "shell/ui/icons.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/select_person_dlg.h"
#include "shell/ui/small_controls.h"
#include "texts/command_ids.h"
#include "texts/text_ids.h"

namespace {

using editing::DateText;
using editing::EventWindowEnd;
using editing::PlaceText;

constexpr int kTypeChars = 120;
constexpr int kFieldChars = 256;
// Cuts the title proposed for a new story, not the one the user enters.
constexpr int kStoryTitleChars = 80;

// One set of hooks serves all event windows. Each helper below asks its hook first and falls back
// to the real dialog or service when that hook is empty.
EventWindowHooks& installed_hooks() {
  static EventWindowHooks hooks;
  return hooks;
}

// Returns 0 when the selection is cancelled, which OnAddPerson takes as no person.
int pick_person(family::Database& db, QWidget* parent, int context) {
  if (installed_hooks().pick_person) return installed_hooks().pick_person(parent, context);
  CSelectPersonDlg dialog(db, parent, 0, context, 0, false);
  return dialog.exec() == QDialog::Accepted ? dialog.GetResult().person_id : 0;
}

bool story_title(QWidget* parent, std::u16string* title) {
  if (installed_hooks().story_title) return installed_hooks().story_title(parent, title);
  // The same question as the Files page's.
  return PersonFileHooksInstalled().story_title(parent, title);
}

std::u16string choose_file(QWidget* parent) {
  if (installed_hooks().choose_file) return installed_hooks().choose_file(parent);
  char16_t path[1025] = {};
  // A nonzero result means no file was obtained; the callers see an empty path and stop.
  if (osutil::choose_open_file(path, std::size(path), nullptr)) return {};
  return path;
}

void open_document(QWidget* parent, AppServices* services, const std::u16string& rname, const std::u16string& title) {
  if (installed_hooks().open_document) return installed_hooks().open_document(parent, rname, title);
  // Without services the call does nothing, so a window can run with none.
  if (services) services->OpenDocument(qtext::qs(rname), qtext::qs(title), false);
}

void view_person(QWidget* parent, AppServices* services, int id) {
  if (installed_hooks().view_person) return installed_hooks().view_person(parent, id);
  if (services) services->ShowPersonInfo(id);
}

// Just a Yes counts; any other answer leaves the entry in place.
bool ask(int question) { return model::tell(question, nullptr, model::Buttons::YesNo) == model::Answer::Yes; }

DateValue date_value(const DateText& d) { return DateValue{d.date, d.note}; }
DateText date_text(const DateValue& v) { return {v.date, v.note}; }

PlaceValue place_value(const PlaceText& p) {
  PlaceValue v;
  // Parts are copied by index, so both types must number the parts of a place alike; place_text
  // does the reverse.
  for (int i = 0; i < PlaceValue::kPartCount; ++i) v.set_part(i, p.parts[static_cast<size_t>(i)].c_str());
  return v;
}

PlaceText place_text(const PlaceValue& v) {
  PlaceText p;
  for (int i = 0; i < PlaceValue::kPartCount; ++i) p.parts[static_cast<size_t>(i)] = v.part_or_empty(i);
  return p;
}

QLabel* make_label(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  return label;
}

// The buttons of the three grids, by their tool tips' text ids, with their
// icons: the desktop's where it has them, ours or the style's otherwise
// (each made once, by the icons).
QIcon button_icon(int id, const QStyle* style) {
  // Some ids share a picture, and an id without a case gets an empty icon.
  switch (id) {
    case txt::kEventNewStory:
      return icons::file_type_pictures(style)[FileIconList::kStory];
    case txt::kEventNewStoryFile:
    case txt::kEventNewFile:
      return icons::themed("document-new", style, QStyle::SP_FileIcon);
    case txt::kEventRemoveStory:
    case txt::kEventRemoveSource:
    case txt::kEventRemovePerson:
      return icons::row_command(txt::kRowRemove);
    case txt::kEventOpenStory:
    case txt::kEventOpenSource:
      return icons::themed("document-open", style, QStyle::SP_DialogOpenButton);
    case txt::kEventNewSource:
    case txt::kEventAddPerson:
      return icons::row_command(txt::kRowAdd);
    case txt::kEventRemoveFile:
      return icons::themed("edit-delete", style, QStyle::SP_TrashIcon);
    case txt::kEventViewPerson:
      return icons::command_icon(cmd::kViewPerson);
    default:
      return {};
  }
}

// Each array gives its buttons from left to right. A new id also needs a case in button_icon and
// an entry in RunCommand's table, or its button has no picture and does nothing.
const int kDocButtons[] = {txt::kEventNewStory, txt::kEventNewStoryFile, txt::kEventRemoveStory, txt::kEventOpenStory};
const int kSourceButtons[] = {txt::kEventNewSource, txt::kEventNewFile, txt::kEventRemoveFile, txt::kEventRemoveSource,
                              txt::kEventOpenSource};
const int kPersonButtons[] = {txt::kEventAddPerson, txt::kEventRemovePerson, txt::kEventViewPerson};

}  // namespace

// Replaces the whole set at once, so a default-constructed set brings all the real dialogs back.
void SetEventWindowHooks(EventWindowHooks hooks) { installed_hooks() = std::move(hooks); }

// --- Value fields -------------------------------------------------------------------------

CEventDateEdit::CEventDateEdit(QWidget* parent, int kind) : CValueField(parent), kind_(kind) {
  setFocusPolicy(Qt::ClickFocus);
  refresh();
}

// Emits no valueChanged, unlike edit: code that loads or mirrors a value does not set off the
// handlers meant for the user's changes.
void CEventDateEdit::SetValue(const DateValue& value) {
  value_ = value;
  refresh();
}

bool CEventDateEdit::edit() {
  // The dialog works on a copy, so a cancel leaves the value as it was. An OK that changed nothing
  // also returns false and sends no signal.
  DateValue copy = value_;
  if (!InstalledCellDialogs().EditDate(this, kind_, &copy) || copy.equals(value_)) return false;
  value_ = copy;
  emit valueChanged();
  return true;
}

QString CEventDateEdit::display() const {
  char16_t text[date::kTempChars];
  return qtext::qs(date::format_value(value_, kind_, text, date::kTempChars));
}

CEventPlaceEdit::CEventPlaceEdit(QWidget* parent, int kind) : CValueField(parent), kind_(kind) {
  setFocusPolicy(Qt::ClickFocus);
  refresh();
}

void CEventPlaceEdit::SetValue(const PlaceValue& value) {
  value_ = value;
  refresh();
}

bool CEventPlaceEdit::edit() {
  PlaceValue copy = value_;
  // A confirmed place is not compared with the old one, so an OK without a change signals as well.
  if (!InstalledCellDialogs().EditPlace(this, kind_, &copy)) return false;
  value_ = copy;
  emit valueChanged();
  return true;
}

QString CEventPlaceEdit::display() const {
  char16_t text[place::kTempChars];
  return qtext::qs(place::format_value(value_, kind_, text, place::kTempChars));
}

// --- The window --------------------------------------------------------------------------

CEventDataDlg::CEventDataDlg(QWidget* parent, AppServices* services, editing::EventWindowModel& model)
    : QDialog(parent), services_(services), model_(&model) {
  setModal(true);
  setSizeGripEnabled(true);
  BuildLayout();
  // BuildLayout makes labels and buttons without texts; the flag has Start fill them in through
  // Relocalise.
  relocalise_due_ = true;
  Start(model);
}

// Common start of a new and a reused window. The model pointer is set first because all that
// follows reads it, and the end is preset to cancel until CloseWith says otherwise.
void CEventDataDlg::Start(editing::EventWindowModel& model) {
  model_ = &model;
  end_ = EventWindowEnd::kCancel;
  ending_ = false;
  docs_->Bind(model.docs);
  sources_->Bind(model.sources);
  persons_->Bind(model.persons);
  // Done before LoadEvent because Relocalise may rewrite a fixed type's text in the model, and
  // LoadEvent then shows that text.
  if (relocalise_due_) {
    relocalise_due_ = false;
    Relocalise();
  }
  LoadEvent();
  resize(720, 640);
  // The first thing to type: the type's own field, else the note; the type
  // box while the event has no type.
  QWidget* first = type_;
  if (!type_->currentText().isEmpty()) {
    const editing::EventTypeFields* band = model_->band();
    first = !band ? static_cast<QWidget*>(note_) : band->first ? static_cast<QWidget*>(first_) : address_;
  }
  // Kept for showEvent, which applies it once and forgets it.
  first_focus_ = first;
}

namespace {
// The object name by which Take finds reusable windows among the parent's children.
constexpr char kKeptWindow[] = "KeptEventWindow";
}  // namespace

// Looks for an idle window among the direct children of the parent and makes a new one when there
// is none. The result must be handed back with Release, or it stays marked as taken.
CEventDataDlg* CEventDataDlg::Take(QWidget* parent, AppServices* services, editing::EventWindowModel& model) {
  if (parent) {
    for (CEventDataDlg* kept : parent->findChildren<CEventDataDlg*>(kKeptWindow, Qt::FindDirectChildrenOnly)) {
      // A window that still has a model is in use, for instance when a second event is opened over
      // the first. One made with other services is passed over too, since services_ is set at
      // construction.
      if (kept->model_ || kept->services_ != services) continue;
      kept->Start(model);
      return kept;
    }
  }
  auto* window = new CEventDataDlg(parent, services, model);
  window->setObjectName(kKeptWindow);
  return window;
}

void CEventDataDlg::Release() {
  if (isVisible()) hide();
  // A null model marks the window as free for Take. It also makes UpdateButtons and a late
  // ApplyTypeFields return at once while the widgets are being emptied.
  model_ = nullptr;
  // Empty rows and fields: nothing of the event stays, nor of its note's
  // undo history.
  static std::vector<editing::EventDocRow> no_docs;
  // Static, because the grids stay bound to these lists until the next Start, long after this call
  // has returned.
  static std::vector<editing::EventSourceRow> no_sources;
  static std::vector<editing::EventPersonRow> no_persons;
  docs_->Bind(no_docs);
  sources_->Bind(no_sources);
  persons_->Bind(no_persons);
  ReloadGrids();
  {
    const QSignalBlocker quiet(type_);
    type_->clear();
    type_->setEditText(QString());
  }
  date_->SetValue(DateValue());
  place_->SetValue(PlaceValue());
  address_->SetValue(PlaceValue());
  first_->clear();
  second_->clear();
  note_->setPlainText(QString());
  setWindowTitle(QString());
  first_focus_ = nullptr;
  // Placed over its parent again at the next show, as a new window is.
  setAttribute(Qt::WA_Moved, false);
  // Take finds windows through their parent, so one without a parent could not be reused and is
  // deleted once control is back in the event loop.
  if (!parentWidget()) deleteLater();
}

void CEventDataDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (first_focus_) {
    first_focus_->setFocus(Qt::OtherFocusReason);
    first_focus_ = nullptr;
  }
}

void CEventDataDlg::RunCommand(int text_id) {
  static const std::pair<int, void (CEventDataDlg::*)()> kCommands[] = {
      {txt::kEventNewStory, &CEventDataDlg::OnNewStory},
      {txt::kEventNewStoryFile, &CEventDataDlg::OnNewDocFile},
      {txt::kEventRemoveStory, &CEventDataDlg::OnRemoveDoc},
      {txt::kEventOpenStory, &CEventDataDlg::OnOpenDoc},
      {txt::kEventNewSource, &CEventDataDlg::OnNewSource},
      {txt::kEventNewFile, &CEventDataDlg::OnNewSourceFile},
      {txt::kEventRemoveFile, &CEventDataDlg::OnRemoveSourceFile},
      {txt::kEventRemoveSource, &CEventDataDlg::OnRemoveSource},
      {txt::kEventOpenSource, &CEventDataDlg::OnOpenSourceFile},
      {txt::kEventAddPerson, &CEventDataDlg::OnAddPerson},
      {txt::kEventRemovePerson, &CEventDataDlg::OnRemovePerson},
      {txt::kEventViewPerson, &CEventDataDlg::OnViewPerson},
  };
  // An id that is not in the table runs nothing.
  for (const auto& [id, run] : kCommands) {
    if (id == text_id) (this->*run)();
  }
}

QIcon CEventDataDlg::CommandIcon(int text_id) const {
  QToolButton* b = Button(text_id);
  return b ? b->icon() : QIcon();
}

// Returns null for an id without a button, which CommandIcon turns into an empty icon.
QToolButton* CEventDataDlg::Button(int text_id) const {
  const auto it = buttons_.find(text_id);
  return it == buttons_.end() ? nullptr : it->second;
}

void CEventDataDlg::BuildLayout() {
  type_ = new QComboBox(this);
  type_->setEditable(true);
  // Typed text is a value of its own and must not be added to the list when Return is pressed.
  type_->setInsertPolicy(QComboBox::NoInsert);
  type_->lineEdit()->setMaxLength(kTypeChars);
  // Both the box and its inner line edit are watched, since the loss of focus may be reported to
  // either.
  type_->installEventFilter(this);
  type_->lineEdit()->installEventFilter(this);
  // activated comes from the user's choice and not from code that sets the index, so filling the
  // box does not apply a type.
  connect(type_, &QComboBox::activated, this, [this] { ApplyTypeFields(); });

  date_ = new CEventDateEdit(this, txt::kDateOfEvent);
  place_ = new CEventPlaceEdit(this, txt::kPlaceOfEvent);
  address_ = new CEventPlaceEdit(this, txt::kPlaceOfResidence);
  // Place and address are the one place of an address type.
  connect(place_, &CEventPlaceEdit::valueChanged, this, [this] {
    model_->set_place(place_text(place_->Value()));
    // The other field is set through SetValue, which emits nothing, so the two handlers do not
    // call each other in a circle.
    if (model_->band() && model_->band()->address) address_->SetValue(place_->Value());
  });
  connect(address_, &CEventPlaceEdit::valueChanged, this, [this] {
    model_->set_address(place_text(address_->Value()));
    if (model_->band() && model_->band()->address) place_->SetValue(address_->Value());
  });
  connect(date_, &CEventDateEdit::valueChanged, this, [this] { model_->date = date_text(date_->Value()); });
  first_ = new CNoSelectEdit(this);
  second_ = new CNoSelectEdit(this);
  first_->setMaxLength(kFieldChars);
  second_->setMaxLength(kFieldChars);
  note_ = new CMultiLineEdit(this);
  note_->setTabChangesFocus(true);

  type_label_ = make_label(this);
  date_label_ = make_label(this);
  place_label_ = make_label(this);
  first_label_ = make_label(this);
  second_label_ = make_label(this);
  address_label_ = make_label(this);
  note_label_ = make_label(this);
  docs_label_ = make_label(this);
  sources_label_ = make_label(this);
  persons_label_ = make_label(this);
  type_label_->setBuddy(type_);
  note_label_->setBuddy(note_);

  // The grids take the model's rows at construction, so model_ must be set before BuildLayout
  // runs.
  docs_ = new CEventDocGridWnd(*this, model_->docs, this);
  sources_ = new CEventSourceGridWnd(*this, model_->sources, this);
  persons_ = new CEventPersonsGridWnd(*this, model_->persons, this);
  docs_->SetShownRows(3);
  sources_->SetShownRows(3);
  persons_->SetShownRows(3);
  for (CQVNSimpleGridWnd* grid : {static_cast<CQVNSimpleGridWnd*>(docs_), static_cast<CQVNSimpleGridWnd*>(sources_),
                                  static_cast<CQVNSimpleGridWnd*>(persons_)}) {
    connect(grid, &CQVNSimpleGridWnd::rowsChanged, this, &CEventDataDlg::UpdateButtons);
  }

  const auto button_row = [this](const auto& ids, QLabel* label) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    // The label takes all the spare width, which pushes the buttons to the right edge above their
    // grid.
    row->addWidget(label, 1, Qt::AlignBottom);
    for (int id : ids) {
      auto* b = new QToolButton(this);
      b->setIcon(button_icon(id, style()));
      b->setIconSize(QSize(18, 18));
      b->setAutoRaise(true);
      // The buttons can be reached with Tab, but a click on one leaves the focus where it was.
      b->setFocusPolicy(Qt::TabFocus);
      row->addWidget(b, 0, Qt::AlignBottom);
      buttons_[id] = b;
    }
    return row;
  };
  QHBoxLayout* doc_row = button_row(kDocButtons, docs_label_);
  QHBoxLayout* source_row = button_row(kSourceButtons, sources_label_);
  QHBoxLayout* person_row = button_row(kPersonButtons, persons_label_);
  // The id is copied into the lambda, as the loop's own binding is gone by the time a button is
  // clicked.
  for (auto& [id, b] : buttons_) connect(b, &QToolButton::clicked, this, [this, id = id] { RunCommand(id); });

  // The fields: label and field, the type's band in two pairs.
  auto* fields = new QGridLayout;
  fields->setColumnStretch(1, 1);
  fields->setColumnStretch(3, 1);
  fields->addWidget(type_label_, 0, 0);
  fields->addWidget(type_, 0, 1, 1, 3);
  fields->addWidget(date_label_, 1, 0);
  fields->addWidget(date_, 1, 1, 1, 3);
  fields->addWidget(place_label_, 2, 0);
  fields->addWidget(place_, 2, 1, 1, 3);
  fields->addWidget(first_label_, 3, 0);
  // Spans the cells of the second pair for now; ShowBand places it anew for each event's type.
  fields->addWidget(first_, 3, 1, 1, 3);
  fields->addWidget(second_label_, 3, 2);
  fields->addWidget(second_, 3, 3);
  fields->addWidget(address_label_, 4, 0);
  fields->addWidget(address_, 4, 1, 1, 3);
  // Kept because ShowBand has to take the first field out of this grid and put it back with
  // another width.
  fields_ = fields;

  // The note beside the linked persons, their labels on one line.
  auto* middle = new QGridLayout;
  middle->addWidget(note_label_, 0, 0, Qt::AlignBottom);
  middle->addLayout(person_row, 0, 1);
  middle->addWidget(note_, 1, 0);
  middle->addWidget(persons_, 1, 1);
  middle->setColumnStretch(0, 3);
  middle->setColumnStretch(1, 2);
  middle->setRowStretch(1, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(middle, 2);
  layout->addLayout(doc_row);
  layout->addWidget(docs_, 2);
  layout->addLayout(source_row);
  layout->addWidget(sources_, 2);
}

// Rebuilds the list and leaves the text in the box as it was. Each item carries its text id, which
// is how Relocalise finds the same type in another language.
void CEventDataDlg::FillTypeBox() {
  const QSignalBlocker quiet(type_);
  const QString shown = type_->currentText();
  type_->clear();
  std::vector<std::pair<QString, int>> items;
  for (int id : model_->type_list) items.emplace_back(qtext::text(id), id);
  // Sorted by the locale's rules rather than by character codes, so accented letters fall where a
  // reader expects them.
  QCollator order;
  order.setCaseSensitivity(Qt::CaseInsensitive);
  std::sort(items.begin(), items.end(),
            [&](const auto& a, const auto& b) { return order.compare(a.first, b.first) < 0; });
  for (const auto& [text, id] : items) type_->addItem(text, id);
  // A type outside the list comes last with id 0, the mark of a text that has no translation.
  if (!model_->extra_type.empty()) type_->addItem(qtext::qs(model_->extra_type), 0);
  // Adding the first item to an empty box selects it, so the selection is undone before the
  // earlier text is put back.
  type_->setCurrentIndex(-1);
  type_->setEditText(shown);
}

void CEventDataDlg::LoadEvent() {
  FillTypeBox();
  type_->setEditText(qtext::qs(model_->type_text));
  type_->lineEdit()->setCursorPosition(0);
  // Birth, death, a person's list types and the couples' types keep their type.
  type_->setEnabled(!model_->type_fixed);
  date_->SetValue(date_value(model_->date));
  // The place must be set before ShowBand, which copies the address from the place field.
  place_->SetValue(place_value(model_->place));
  note_->setPlainText(qtext::qs(model_->note));
  ShowBand();
  ReloadGrids();
  // These three columns appear just when the model reports them as used.
  sources_->ShowColumn(txt::kEventCitationPage, model_->page_used, false);
  sources_->ShowColumn(txt::kEventCitation, model_->citation_used, false);
  sources_->ShowColumn(txt::kColumnNote, model_->note_used, false);
  setWindowTitle(qtext::qs(model_->caption()));
}

// Fits the window to the fields of the event's type; without a band, both extra fields and the
// address are hidden. It overwrites those fields from the model, so typed text must have been read
// into the model beforehand.
void CEventDataDlg::ShowBand() {
  const editing::EventTypeFields* band = model_->band();
  const bool first = band && band->first;
  const bool second = band && band->second;
  const bool address = band && band->address;
  first_label_->setVisible(first);
  first_->setVisible(first);
  second_label_->setVisible(second);
  second_->setVisible(second);
  address_label_->setVisible(address);
  address_->setVisible(address);
  // Alone, the first field takes the width of the place.
  fields_->removeWidget(first_);
  fields_->addWidget(first_, 3, 1, 1, second ? 1 : 3);
  if (first) first_label_->setText(qtext::plain(band->first_text));
  if (second) second_label_->setText(qtext::plain(band->second_text));
  if (address) address_label_->setText(qtext::plain(band->address_text));
  first_->setText(qtext::qs(model_->first_field));
  second_->setText(qtext::qs(model_->second_field));
  // The cursor at the start shows the beginning of a text that is longer than the field.
  first_->setCursorPosition(0);
  second_->setCursorPosition(0);
  // The address is the event's own place, as the place field holds it now.
  if (address) {
    address_->SetValue(place_->Value());
    model_->address = place_text(place_->Value());
  }
}

// Makes the band follow the type in the box. It runs on a choice from the list, after the box has
// lost the focus, and at OK.
void CEventDataDlg::ApplyTypeFields() {
  // A call queued by eventFilter may arrive after Release, when there is no model.
  if (!model_ || model_->type_fixed) return;
  // What was typed in the old band stays in the model until the band goes.
  model_->first_field = qtext::us(first_->text());
  model_->second_field = qtext::us(second_->text());
  model_->type_text = qtext::us(type_->currentText());
  // The band is laid out anew just when the model asks for it by returning true.
  if (model_->apply_type_fields()) ShowBand();
}

// Brings the model up to date with the fields. Handlers call it before model steps that work on
// the whole event, since typed text does not reach the model by itself.
void CEventDataDlg::ReadFields() {
  // A fixed type's text belongs to the model; the disabled box merely shows it.
  if (!model_->type_fixed) model_->type_text = qtext::us(type_->currentText());
  model_->date = date_text(date_->Value());
  model_->set_place(place_text(place_->Value()));
  // The address is written after the place. For an address type the two fields mirror each other,
  // so both writes carry the same value.
  if (model_->band() && model_->band()->address) model_->set_address(place_text(address_->Value()));
  model_->note = qtext::us(note_->toPlainText());
  model_->first_field = qtext::us(first_->text());
  model_->second_field = qtext::us(second_->text());
}

void CEventDataDlg::ReloadGrids() {
  for (CQVNSimpleGridWnd* grid : {static_cast<CQVNSimpleGridWnd*>(docs_), static_cast<CQVNSimpleGridWnd*>(sources_),
                                  static_cast<CQVNSimpleGridWnd*>(persons_)}) {
    // The focused row is noted before the reload, to be restored after it.
    const int row = grid->FocusedRow();
    grid->Model().Reload();
    // The row is held to the new count: with row 2 focused and three rows cut to two, min(2, 1)
    // puts the focus on row 1. A grid without a focused row or without rows gets none.
    if (grid->RowCount() > 0 && row >= 0) grid->FocusCell(std::min(row, grid->RowCount() - 1), 0);
  }
  UpdateButtons();
}

// Enables the buttons by the focused row of each grid, where -1 means none. It uses its buttons
// without testing for null, so all of them must exist before a grid first reports a change.
void CEventDataDlg::UpdateButtons() {
  if (!model_) return;
  const int doc = docs_->FocusedRow();
  Button(txt::kEventRemoveStory)->setEnabled(doc >= 0);
  Button(txt::kEventOpenStory)->setEnabled(doc >= 0);
  const int source = sources_->FocusedRow();
  // The row is tested before it is used as an index. Removing and opening a file need a source
  // that has one, while setting a file needs just the source.
  const bool file = source >= 0 && !model_->sources[static_cast<size_t>(source)].file.empty();
  Button(txt::kEventNewFile)->setEnabled(source >= 0);
  Button(txt::kEventRemoveSource)->setEnabled(source >= 0);
  Button(txt::kEventRemoveFile)->setEnabled(file);
  Button(txt::kEventOpenSource)->setEnabled(file);
  const int person = persons_->FocusedRow();
  // A row of -1 is passed on as well, so the model's two tests must answer false for it.
  Button(txt::kEventRemovePerson)->setEnabled(model_->can_remove_person(person));
  Button(txt::kEventViewPerson)->setEnabled(model_->can_view_person(person));
}

void CEventDataDlg::Relocalise() {
  const std::pair<QLabel*, int> labels[] = {
      {type_label_, txt::kEventTitle},          {date_label_, txt::kEventDate},    {place_label_, txt::kEventPlace},
      {note_label_, txt::kEventNote},           {docs_label_, txt::kEventStories}, {sources_label_, txt::kEventSources},
      {persons_label_, txt::kPeopleLinkedEvent}};
  for (const auto& [label, id] : labels) label->setText(qtext::plain(id));
  for (auto& [id, b] : buttons_) {
    b->setToolTip(qtext::plain(id));
    b->setAccessibleName(qtext::plain(id));
  }
  // The type's label in the new language when it is one of the list's.
  const int shown = type_->findText(type_->currentText(), Qt::MatchFixedString | Qt::MatchCaseSensitive);
  const int shown_id = shown >= 0 ? type_->itemData(shown).toInt() : 0;
  // A fixed type is translated through its tag. A text without a tag gives null and stays as it
  // is.
  const char* fixed_tag = model_->type_fixed ? lookup::event_tag_from_label(model_->type_text.c_str()) : nullptr;
  FillTypeBox();
  // An id of 0 means the text was typed or is the extra type, and it is kept untranslated.
  if (shown_id > 0) type_->setEditText(qtext::text(shown_id));
  if (fixed_tag) {
    model_->type_text = uitext::get_text(lookup::event_tag_text_id(fixed_tag));
    type_->setEditText(qtext::qs(model_->type_text));
  }
  // Labels alone are renewed here; ShowBand would also put the model's field texts over what has
  // been typed since.
  if (const editing::EventTypeFields* band = model_->band()) {
    if (band->first) first_label_->setText(qtext::plain(band->first_text));
    if (band->second) second_label_->setText(qtext::plain(band->second_text));
    if (band->address) address_label_->setText(qtext::plain(band->address_text));
  }
  for (CQVNSimpleGridWnd* grid : {static_cast<CQVNSimpleGridWnd*>(docs_), static_cast<CQVNSimpleGridWnd*>(sources_),
                                  static_cast<CQVNSimpleGridWnd*>(persons_)}) {
    grid->ApplyColumns(false);
  }
  // Dates and places are written in the language's words.
  date_->SetValue(date_->Value());
  place_->SetValue(place_->Value());
  address_->SetValue(address_->Value());
  setWindowTitle(qtext::qs(model_->caption()));
}

QIcon CEventDataDlg::FileIcon(const std::u16string& rname) const {
  if (installed_hooks().file_icon) return installed_hooks().file_icon(rname);
  const bool story = mmfiles::is_story_file(rname.c_str());
  if (services_) {
    std::u16string key = u"*story*";
    if (!story) {
      const size_t dot = rname.find_last_of(u'.');
      const size_t slash = rname.find_last_of(u"\\/");
      // The key is the part after the last dot, but a dot inside a folder name does not count:
      // "a\photo.jpg" gives "jpg", while "a.b\notes" gives an empty key.
      key = dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash) ? u"" : rname.substr(dot + 1);
    }
    const QIcon icon = services_->FileTypeIcon(key);
    // A null icon from the services falls through to the built-in pictures.
    if (!icon.isNull()) return icon;
  }
  return icons::file_type_pictures(style())[story ? FileIconList::kStory : FileIconList::kUnknown];
}

int CEventDataDlg::StoreEvent() {
  // Storing works on the model, so the fields are read into it first.
  ReadFields();
  const int failed = model_->store_event();
  // Sources left without anything of their own went.
  if (sources_->RowCount() != static_cast<int>(model_->sources.size())) sources_->Model().Reload();
  UpdateButtons();
  return failed;
}

void CEventDataDlg::OnOK() {
  // Return and closing the window both lead here; once the end is under way, a second call must
  // not run the model's ok again.
  if (ending_) return;
  // The type box's text counts as if it had been left.
  ApplyTypeFields();
  // Read after the type is applied, because a new band may have refilled the extra fields.
  ReadFields();
  CloseWith(model_->ok());
}

void CEventDataDlg::CloseWith(EventWindowEnd end) {
  // Set before done, so that a close event arising from it finds the window already ending.
  ending_ = true;
  end_ = end;
  done(end == EventWindowEnd::kOk ? QDialog::Accepted : QDialog::Rejected);
}

// --- Documents ---------------------------------------------------------------------------

void CEventDataDlg::OnNewStory() {
  std::u16string title = uitext::get_text(txt::kEventStoriesColumn).substr(0, kStoryTitleChars);
  if (!story_title(this, &title)) return;
  // The fields are read after the title is confirmed, so a cancelled question leaves the model
  // alone.
  ReadFields();
  if (!model_->new_story(title)) {
    docs_->Model().Reload();
    return;
  }
  ReloadGrids();
  docs_->FocusCell(docs_->RowCount() - 1, txt::kColumnTitleNote);
  // The new story is the last row both in the grid and in the model, which is why it is focused
  // there and taken from back().
  const editing::EventDocRow& row = model_->docs.back();
  open_document(this, services_, row.rname, row.title);
}

void CEventDataDlg::OnNewDocFile() {
  const std::u16string path = choose_file(this);
  if (path.empty() || !AddDocFile(path)) return;
  // The added file is the last row; its title cell is opened for typing at once, and then the
  // event is stored.
  docs_->FocusCell(docs_->RowCount() - 1, txt::kColumnTitleNote);
  docs_->setFocus();
  docs_->edit(docs_->currentIndex());
  (void)StoreEvent();
}

bool CEventDataDlg::AddDocFile(const std::u16string& path) {
  ReadFields();
  const bool added = model_->add_doc_file(path);
  if (added) ReloadGrids();
  // False means the file was not added, and the grid is left as it was.
  return added;
}

void CEventDataDlg::OnRemoveDoc() {
  const int row = docs_->FocusedRow();
  if (row < 0 || !ask(txt::kConfirmRemoveEntry)) return;
  ReadFields();
  (void)model_->remove_doc(row);
  ReloadGrids();
}

void CEventDataDlg::OnOpenDoc() {
  const int row = docs_->FocusedRow();
  if (row < 0) return;
  const editing::EventDocRow& doc = model_->docs[static_cast<size_t>(row)];
  // A row without a file name has nothing to open.
  if (!doc.rname.empty()) open_document(this, services_, doc.rname, doc.title);
}

// --- Sources -----------------------------------------------------------------------------

void CEventDataDlg::OnNewSource() {
  model_->new_source();
  ReloadGrids();
  // The new source is the last row.
  sources_->FocusCell(sources_->RowCount() - 1, txt::kColumnDescription);
  sources_->setFocus();
  // The description's cell opens the source dialog.
  sources_->edit(sources_->currentIndex());
}

void CEventDataDlg::OnNewSourceFile() {
  const int row = sources_->FocusedRow();
  if (row < 0) return;
  const std::u16string path = choose_file(this);
  if (path.empty()) return;
  ReadFields();
  // The file goes to the source that was focused when the command began; AddSourceFile leaves the
  // choice of row to the model.
  if (model_->new_source_file(row, path)) ReloadGrids();
}

bool CEventDataDlg::AddSourceFile(const std::u16string& path) {
  ReadFields();
  const bool added = model_->add_source_file(path);
  if (added) ReloadGrids();
  return added;
}

void CEventDataDlg::OnRemoveSourceFile() {
  const int row = sources_->FocusedRow();
  if (row < 0) return;
  // No question is asked here, in contrast to removing the whole source.
  if (model_->remove_source_file(row)) ReloadGrids();
}

void CEventDataDlg::OnRemoveSource() {
  const int row = sources_->FocusedRow();
  if (row < 0 || !ask(txt::kConfirmRemoveEntry)) return;
  (void)model_->remove_source(row);
  ReloadGrids();
}

void CEventDataDlg::OnOpenSourceFile() {
  const int row = sources_->FocusedRow();
  if (row < 0) return;
  const editing::EventSourceRow& source = model_->sources[static_cast<size_t>(row)];
  if (!source.rname.empty()) open_document(this, services_, source.rname, u"");
}

// --- Persons -----------------------------------------------------------------------------

void CEventDataDlg::OnAddPerson() {
  const int id = pick_person(model_->db(), this, model_->owner());
  // The person is linked without ReadFields, since the linked persons do not depend on the typed
  // fields.
  if (id > 0) AddPersonLink(id);
}

bool CEventDataDlg::AddPersonLink(int person_id) {
  // When the model refuses the link, neither the rows nor the focus change.
  if (!model_->add_person_link(person_id)) return false;
  ReloadGrids();
  persons_->FocusCell(persons_->RowCount() - 1, txt::kColumnName);
  return true;
}

void CEventDataDlg::OnRemovePerson() {
  const int row = persons_->FocusedRow();
  // The model's test also covers the case of no focused row, so it comes before the question and
  // the user is not asked about nothing.
  if (!model_->can_remove_person(row) || !ask(txt::kConfirmRemoveEntry)) return;
  (void)model_->remove_person(row);
  ReloadGrids();
}

void CEventDataDlg::OnViewPerson() {
  const int row = persons_->FocusedRow();
  // The test guards the index: persons is read just when the model accepts the row.
  if (model_->can_view_person(row)) view_person(this, services_, model_->persons[static_cast<size_t>(row)].id);
}

// --- Events ------------------------------------------------------------------------------

void CEventDataDlg::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      OnOK();
      event->accept();
      return;
    case Qt::Key_Escape:
      // Escape is swallowed, because QDialog would otherwise reject the window and bypass OnOK.
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void CEventDataDlg::closeEvent(QCloseEvent* event) {
  // Closing the window takes the same path as Return, so the edits go through the model's ok
  // instead of being dropped.
  OnOK();
  if (ending_) {
    event->accept();
  } else {
    event->ignore();
  }
}

void CEventDataDlg::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) {
    // Relocalise reads the model, so an idle window notes the change and catches up at its next
    // Start.
    if (model_) {
      Relocalise();
    } else {
      relocalise_due_ = true;
    }
  }
  QDialog::changeEvent(event);
}

bool CEventDataDlg::eventFilter(QObject* watched, QEvent* event) {
  // The type box left: the band follows what was typed (not when the focus
  // only moved into the box's own list).
  if ((watched == type_ || watched == type_->lineEdit()) && event->type() == QEvent::FocusOut) {
    const auto* focus = static_cast<QFocusEvent*>(event);
    // The call is queued so that the focus change is finished first; ShowBand may hide or move the
    // very field that is about to get the focus.
    if (focus->reason() != Qt::PopupFocusReason)
      QMetaObject::invokeMethod(
          this, [this] { ApplyTypeFields(); }, Qt::QueuedConnection);
  }
  return QDialog::eventFilter(watched, event);
}

// Edits the event and returns how the window ended. The model belongs to the caller and must last
// through the call; afterwards the window keeps no pointer to it.
editing::EventWindowEnd ExecEventWindow(QWidget* parent, AppServices* services, editing::EventWindowModel& model) {
  // A model that did not load has nothing a window could store.
  if (!model.loaded()) return EventWindowEnd::kCancel;
  CEventDataDlg* window = CEventDataDlg::Take(parent, services, model);
  window->exec();
  // The end is read before Release, after which the window may be waiting for deletion.
  const EventWindowEnd end = window->End();
  window->Release();
  return end;
}
