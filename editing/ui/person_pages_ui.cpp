// The Names and Families pages of the person window, and the cells and
// layout pieces every page's grids share.
#include "editing/ui/person_pages_ui.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "model/database.h"
#include "model/lookup.h"
#include "model/person_validation.h"
#include "model/schema.h"
#include "shell/ui/icons.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/select_person_dlg.h"
#include "texts/text_ids.h"

using editing::DateText;
using editing::PlaceText;
using namespace pagegrid;

namespace {

// The relation kind of the spouses grid (couples).
constexpr int kSpouseKind = 16;
// The birth grid's dialog id (the check names the death grid only).
constexpr int kBirthGrid = 21032;

// Static inside the function, so it exists before its first use whatever the order of static
// initialisation. It is returned by reference so that SetPersonPicker can replace it in place.
PersonPicker& installed_picker() {
  static PersonPicker picker;
  return picker;
}

// The installed picker, else the picker over the window's database.
picker::Result pick(family::Database& db, QWidget* parent, int context, int suffix) {
  // An installed picker is handed no database and has to find the persons by itself. A dialog that
  // is not accepted gives a default Result, and add_picked depends on that carrying no positive
  // person_id.
  if (installed_picker()) return installed_picker()(parent, context, suffix);
  CSelectPersonDlg dialog(db, parent, 0, context, suffix, true);
  return dialog.exec() == QDialog::Accepted ? dialog.GetResult() : picker::Result();
}

// The relation type: the item of the type's text id, the empty item for -1.
cells::GridCell type_of(int type, int kind) {
  // The cell takes the whole item list with it, which is what lets type_from turn the chosen text
  // back into an id later. A type of -1 does match the empty item, but the id > 0 test skips it,
  // so the text stays as combo_cell made it, as it does for a type missing from the list.
  cells::GridCell cell = cells::combo_cell(CGridCellTypeCombo::Items(kind));
  for (const auto& [id, text] : cell.items) {
    if (id == type && id > 0) cell.text = text;
  }
  return cell;
}

// The inverse of type_of, matching by text because the edited cell holds the choice as text. It
// compares with the items stored in the same cell, so text and items come from the same list. The
// empty item, or a text that is not in the list, gives -1; of two equal texts the first would win.
int type_from(const cells::GridCell& cell) {
  for (const auto& [id, text] : cell.items) {
    if (id > 0 && text == cell.text) return id;
  }
  return -1;
}

// Any other icon value gives a null QIcon, so the sex cell stays blank.
QIcon sex_icon(int icon) {
  return icon == editing::kMaleIcon ? icons::male() : icon == editing::kFemaleIcon ? icons::female() : QIcon();
}

// A relative's row: sex, name, date of birth and type.
RowsGridModel<editing::RelativeRow>* relatives_model(std::vector<editing::RelativeRow>& rows, int kind,
                                                     QObject* parent) {
  // The model keeps a pointer to the vector itself, not to its elements. Rows may therefore be
  // appended or the contents replaced, but the vector object has to outlive the model and stay
  // where it is.
  auto* model = new RowsGridModel<editing::RelativeRow>(
      rows, {txt::kColumnSex, txt::kColumnName, txt::kColumnDateOfBirth, txt::kColumnType},
      [kind](const editing::RelativeRow& r, int id) {
        switch (id) {
          case txt::kColumnName:
            return cells::text_cell(r.name);
          case txt::kColumnDateOfBirth:
            return date_of(r.birth, txt::kDateOfBirth, false);
          case txt::kColumnType:
            return type_of(r.type, kind);
          // The sex column ends up here: its cell has no text, and its picture comes from the
          // function given to SetIcons below.
          default:
            return cells::GridCell();
        }
      },
      [](editing::RelativeRow& r, int id, const cells::GridCell& cell) {
        // The type is the one value of the row that belongs to the relation; name, sex and birth
        // are read from the related person and are not written back from here.
        if (id == txt::kColumnType) r.type = type_from(cell);
      },
      parent);
  model->SetIcons(
      [](const editing::RelativeRow& r, int id) { return id == txt::kColumnSex ? sex_icon(r.sex_icon) : QIcon(); });
  model->SetEditable({txt::kColumnType});
  return model;
}

// Weights rather than pixels. They add up to 426, so the name with 210 takes nearly half of the
// shared width and the sex icon with 26 about a sixteenth.
const std::vector<std::pair<int, int>> kRelativeColumns = {
    {txt::kColumnSex, 26}, {txt::kColumnName, 210}, {txt::kColumnDateOfBirth, 100}, {txt::kColumnType, 90}};

bool clipboard_pastes(const CPersonGridWnd* grid) { return grid->CanPaste(QApplication::clipboard()->mimeData()); }

// Both lists must contain Add, Move up and Move down: the pages and connect_grid_commands connect
// those buttons without testing Button() for null. The other commands are tested and may be left
// out, as Paste and Edit full record are here.
const std::vector<int> kNameButtons = {txt::kRowAdd,     txt::kRowRemove, txt::kEditField,
                                       txt::kPersonCopy, txt::kRowMoveUp, txt::kRowMoveDown};
const std::vector<int> kRelationButtons = {txt::kRowAdd,      txt::kRowRemove, txt::kEditFullRecord, txt::kPersonCopy,
                                           txt::kPersonPaste, txt::kRowMoveUp, txt::kRowMoveDown};

// Add of a relation grid: the picked person (not the window's own) gets a
// row and the cycle runs; his window opens when the user asked.
void add_picked(CPDTabDlg& page, CPersonGridWnd* grid, int suffix) {
  const int self = page.Owner().Session().person_id();
  const picker::Result picked = pick(page.Owner().Session().db(), &page, self, suffix);
  // Zero or a negative id means nobody was picked. The window's own person is refused too, since
  // he cannot be his own parent, child or spouse.
  if (picked.person_id <= 0 || picked.person_id == self) return;
  grid->AppendPerson(picked.person_id);
  // Opened after AppendPerson, so that the new relation has been through the apply before the
  // relative's own window comes up.
  if (picked.open_person) page.Owner().OpenPerson(picked.person_id);
}

}  // namespace

namespace pagegrid {

// The date and its note travel together, here and in date_from; passing on just one of them would
// lose the other on the next write back. Relatives' births pass editable as false, the page's own
// events pass true.
cells::GridCell date_of(const DateText& value, int kind, bool editable) {
  cells::GridCell cell = cells::date_cell(kind, editable);
  cells::set_date(cell, DateValue{value.date, value.note});
  return cell;
}

DateText date_from(const cells::GridCell& cell) { return {cell.date.date, cell.date.note}; }

cells::GridCell place_of(const PlaceText& value, int kind, bool superior) {
  cells::GridCell cell = cells::place_cell(kind, superior);
  // The parts are set on cell.place, behind the cell's back, so update_text has to follow the loop
  // for the shown text to match them. Each part is passed as a C string and therefore ends at its
  // first null character.
  for (int i = 0; i < PlaceValue::kPartCount; ++i) cell.place.set_part(i, value.parts[static_cast<size_t>(i)].c_str());
  cell.update_text();
  return cell;
}

PlaceText place_from(const cells::GridCell& cell) {
  PlaceText place;
  // Reads the same kPartCount parts that place_of writes, so a place that is shown and stored
  // again keeps each part at its index.
  for (int i = 0; i < PlaceValue::kPartCount; ++i) place.parts[static_cast<size_t>(i)] = cell.place.part_or_empty(i);
  return place;
}

cells::GridCell note_of(const std::u16string& note) {
  cells::GridCell cell = cells::note_cell(0);
  cells::set_note(cell, note);
  return cell;
}

// The grid's rows again, the focus kept on its cell where the row is left.
void reload(CQVNSimpleGridWnd* grid) {
  // Row and column id are noted before the reload, because the view's current index need not
  // survive it. The column is kept by its header text id rather than by its position.
  const QModelIndex at = grid->currentIndex();
  const int column_id = at.isValid() ? grid->Model().ColumnId(at.column()) : 0;
  grid->Model().Reload();
  // With the focus on row 4 of five and three rows left after a refill, min(4, 2) puts it on row
  // 2, the new last one. With no rows left, or no focus before, nothing is focused.
  if (at.isValid() && grid->RowCount() > 0) grid->FocusCell(std::min(at.row(), grid->RowCount() - 1), column_id);
}

// A label with the grid's buttons at its right.
QHBoxLayout* title_row(QLabel* label, RowButtons* buttons) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(label, 1);
  row->addWidget(buttons, 0, Qt::AlignRight | Qt::AlignBottom);
  return row;
}

// The label is still empty here; each page sets the text in Relocalise, so that a change of
// language goes the same way as the first fill.
QLabel* make_label(QWidget* parent, QWidget* buddy) {
  auto* label = new QLabel(parent);
  label->setBuddy(buddy);
  label->setWordWrap(true);
  return label;
}

// The buttons that hand their grid a command of its menu.
void connect_grid_commands(RowButtons* buttons, CNewOnDblClickGridWnd* grid) {
  // Names and relations offer different commands, so an id without a button is passed over. Move
  // up and Move down are missing on purpose: the pages connect them, since some moves must be
  // followed by an apply.
  for (int id : {txt::kRowRemove, txt::kEditField, txt::kEditFullRecord, txt::kPersonCopy, txt::kPersonPaste}) {
    if (QToolButton* b = buttons->Button(id)) {
      QObject::connect(b, &QToolButton::clicked, grid, [grid, id] {
        // The focused row is read at the click, not when the connection is made. Paste gets -1,
        // the value for no row, because it appends a person and does not act on the focused row.
        grid->OnContextMenuCommand(id, id == txt::kPersonPaste ? -1 : grid->FocusedRow());
      });
    }
  }
  // Add goes to the page rather than to the grid's command handler: the page knows whether a new
  // entry means an empty name or a picked person.
  QObject::connect(buttons->Button(txt::kRowAdd), &QToolButton::clicked, grid, [grid] { grid->Page().AddEntry(grid); });
}

}  // namespace pagegrid

// Takes effect from the next pick. Passing an empty picker brings the built-in selection dialog
// back.
void SetPersonPicker(PersonPicker picker) { installed_picker() = std::move(picker); }

// --- RowButtons ---------------------------------------------------------------------------

RowButtons::RowButtons(const std::vector<int>& text_ids, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  for (int id : text_ids) {
    auto* b = new QToolButton(this);
    b->setIcon(icons::row_command(id));
    b->setAutoRaise(true);
    b->setIconSize(QSize(18, 18));
    row->addWidget(b);
    // The text id is the one key of a button: it selects the icon, the tool tip and the command,
    // and Button() finds the widget by it.
    buttons_[id] = b;
  }
  Relocalise();
}

// Null for a command this row was not built with, which Update and connect_grid_commands rely on
// to skip it.
QToolButton* RowButtons::Button(int text_id) const {
  const auto it = buttons_.find(text_id);
  return it == buttons_.end() ? nullptr : it->second;
}

void RowButtons::Relocalise() {
  for (auto& [id, b] : buttons_) {
    // The buttons show icons alone, so the tool tip and the accessible name are the only places
    // where their command can be read.
    b->setToolTip(qtext::plain(id));
    b->setAccessibleName(qtext::plain(id));
  }
}

// Copy and paste come from the caller because they do not follow the same rule everywhere: the
// Names page asks its model about copying, the relation grids use the rules, and pasting depends
// on the clipboard.
void RowButtons::Update(const editing::GridButtons& rules, bool copy, bool paste) {
  const std::pair<int, bool> states[] = {{txt::kRowAdd, rules.add},     {txt::kRowRemove, rules.remove},
                                         {txt::kEditField, rules.edit}, {txt::kEditFullRecord, rules.edit},
                                         {txt::kPersonCopy, copy},      {txt::kPersonPaste, paste},
                                         {txt::kRowMoveUp, rules.up},   {txt::kRowMoveDown, rules.down}};
  // The table lists every command of both button sets. Ids this row does not have are skipped, so
  // one table serves all the grids.
  for (const auto& [id, on] : states) {
    if (QToolButton* b = Button(id)) b->setEnabled(on);
  }
}

// --- CPDNamesDlg --------------------------------------------------------------------------

CPDNamesDlg::CPDNamesDlg(PersonPageOwner& owner, QWidget* parent)
    : CPDTabDlg(txt::kNames, owner, parent), model_(owner.Session()) {
  // The grid gets the two questions as functions and asks them when needed, so Copy follows the
  // model's present state and not the state at construction.
  names_grid_ = new CNameGridWnd(
      *this, [this] { return model_.copy_enabled(); }, [this] { ApplyIfNamed(); }, this);
  auto* names = new RowsGridModel<editing::NameRow>(
      model_.names, {txt::kColumnName, txt::kColumnNote},
      [](const editing::NameRow& r, int id) {
        if (id == txt::kColumnNote) return note_of(r.note);
        cells::GridCell cell = cells::name_cell(uitext::current_index());
        cells::set_name(cell, r.name);
        return cell;
      },
      [](editing::NameRow& r, int id, const cells::GridCell& cell) {
        // With two columns, whatever is not the note is the name. A third column would need a
        // branch of its own here and in the getter above, or its edits would overwrite the name.
        if (id == txt::kColumnNote) {
          r.note = cell.note;
        } else {
          r.name = cell.name;
        }
      },
      names_grid_);
  names->SetEditable({txt::kColumnName, txt::kColumnNote});
  // The main name is known by its position alone: whichever name is in row 0 is drawn bold, so
  // moving a name to the top makes it the main one.
  names->SetBold([](int row, int id) { return row == 0 && id == txt::kColumnName; });
  names_grid_->InitColumns(names, {{txt::kColumnName, 300}, {txt::kColumnNote, 126}});
  names_grid_->SetShownRows(3);

  // Birth and death differ in their row, tag and text ids alone, so one function builds both
  // grids. The row is taken by reference and kept by the grid and its model; it must be a member
  // of model_, not a local or a copy.
  const auto life_grid = [this](editing::LifeEventRow& row, const char* tag, int date_column, int date_kind,
                                int place_column) {
    auto* grid = new CQuickEventGridWnd(
        *this, tag, [&row] { return row.key; }, this);
    auto* model = new RowsGridModel<editing::LifeEventRow>(
        row, {date_column, place_column},
        [date_column, date_kind, place_column](const editing::LifeEventRow& r, int id) {
          // The place column's header id serves as the kind of the place cell too, while the date
          // has a separate kind for its dialog.
          return id == date_column ? date_of(r.date, date_kind, true) : place_of(r.place, place_column);
        },
        [date_column](editing::LifeEventRow& r, int id, const cells::GridCell& cell) {
          if (id == date_column) {
            r.date = date_from(cell);
          } else {
            r.place = place_from(cell);
          }
        },
        grid);
    model->SetEditable({date_column, place_column});
    grid->InitColumns(model, {{date_column, 70}, {place_column, 141}});
    return grid;
  };
  birth_grid_ = life_grid(model_.birth, "BIRT", txt::kPersonDateOfBirth, txt::kDateOfBirth, txt::kPersonBirthPlace);
  death_grid_ = life_grid(model_.death, "DEAT", txt::kPersonDateOfDeath, txt::kDateOfDeath, txt::kPersonDeathPlace);
  fathers_grid_ = MakeParentsGrid(true);
  mothers_grid_ = MakeParentsGrid(false);
  // The ids the check's problems name them by.
  names_grid_->setObjectName(QString::number(person::kNamesGrid));
  birth_grid_->setObjectName(QString::number(kBirthGrid));
  death_grid_->setObjectName(QString::number(person::kBirthDeathGrid));
  fathers_grid_->setObjectName(QString::number(person::kFathersGrid));
  mothers_grid_->setObjectName(QString::number(person::kMothersGrid));

  name_buttons_ = new RowButtons(kNameButtons, this);
  connect_grid_commands(name_buttons_, names_grid_);
  // The moves go through MoveName rather than straight to the grid, because a move that changes
  // the main name has to be applied.
  connect(name_buttons_->Button(txt::kRowMoveUp), &QToolButton::clicked, this, [this] { MoveName(true); });
  connect(name_buttons_->Button(txt::kRowMoveDown), &QToolButton::clicked, this, [this] { MoveName(false); });
  father_buttons_ = MakeParentButtons(true);
  mother_buttons_ = MakeParentButtons(false);

  names_label_ = make_label(this, names_grid_);
  fathers_label_ = make_label(this, fathers_grid_);
  mothers_label_ = make_label(this, mothers_grid_);

  auto* sex_row = new QHBoxLayout;
  auto* group = new QButtonGroup(this);
  for (auto [id, value] : {std::pair{txt::kSexMale, schema::kMale}, std::pair{txt::kSexFemale, schema::kFemale},
                           std::pair{txt::kSexUnknown, schema::kUnknownSex}}) {
    auto* b = new QRadioButton(this);
    // The size is read before the button enters sex_, so the three get kSexButtons plus 0, 1 and 2
    // in the order of this list. Reordering the list, or storing the button first, would shift the
    // ids by which a problem finds its button.
    b->setObjectName(QString::number(person::kSexButtons + static_cast<int>(sex_.size())));
    group->addButton(b);
    sex_row->addWidget(b);
    sex_[id] = b;
    // The value is copied into the slot, since the loop variable is gone by the time of a click.
    // The signal is clicked and not toggled, so the setChecked calls in refill_page are not taken
    // for a choice of the user.
    connect(b, &QRadioButton::clicked, this, [this, value = std::string(value)] { OnSexChanged(value); });
  }
  sex_row->addStretch(1);

  auto* life_row = new QHBoxLayout;
  life_row->addWidget(birth_grid_, 1);
  life_row->addWidget(death_grid_, 1);

  auto* page = new QVBoxLayout(this);
  page->addLayout(title_row(names_label_, name_buttons_));
  page->addWidget(names_grid_, 2);
  page->addLayout(sex_row);
  page->addLayout(life_row);
  page->addSpacing(4);
  page->addLayout(title_row(fathers_label_, father_buttons_));
  page->addWidget(fathers_grid_, 2);
  page->addLayout(title_row(mothers_label_, mother_buttons_));
  page->addWidget(mothers_grid_, 2);

  // The birth and death grids have no button row and so are not connected. The casts give the list
  // one element type, which the braces need.
  for (CQVNSimpleGridWnd* grid :
       {static_cast<CQVNSimpleGridWnd*>(names_grid_), static_cast<CQVNSimpleGridWnd*>(fathers_grid_),
        static_cast<CQVNSimpleGridWnd*>(mothers_grid_)}) {
    connect(grid, &CQVNSimpleGridWnd::rowsChanged, this, &CPDNamesDlg::UpdateButtons);
  }
  // Another program may change the clipboard at any time, and the Paste buttons depend on its
  // contents.
  connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &CPDNamesDlg::UpdateButtons);
  // Has to come after all grids, buttons and labels are made: the refill reloads every grid and
  // updates every button row, and Relocalise sets the text of each label.
  refill_page();
  Relocalise();
}

int CPDNamesDlg::ProblemRow(int control_id, int sort) {
  // Birth and death have their one row.
  if (control_id == kBirthGrid || control_id == person::kBirthDeathGrid) return 0;
  return model_.problem_row(control_id, sort);
}

CPersonGridWnd* CPDNamesDlg::MakeParentsGrid(bool father) {
  // A reference to the model's own vector, shared by the three functions below and by the table
  // model. An append through one is therefore seen by the others, but the view learns of it only
  // from a reload.
  std::vector<editing::RelativeRow>& rows = father ? model_.fathers : model_.mothers;
  PersonGridRows access;
  access.ids = [&rows] {
    std::vector<int> ids;
    for (const editing::RelativeRow& r : rows) ids.push_back(r.id);
    return ids;
  };
  // There is no range check, so the row must be a valid one; -1 for no focus may not be passed.
  // has_attachments is left unset for parents, as only the couples have it.
  access.person_of = [&rows](int row) { return rows[static_cast<size_t>(row)].id; };
  access.append = [this, &rows](int person) { rows.push_back(editing::relative_row(Owner().Session().db(), person)); };
  const int kind = father ? kRelationFather : kRelationMother;
  auto* grid = new CPersonGridWnd(*this, kind, std::move(access), this);
  grid->InitColumns(relatives_model(rows, kind, grid), kRelativeColumns);
  grid->SetShownRows(2);
  return grid;
}

RowButtons* CPDNamesDlg::MakeParentButtons(bool father) {
  auto* buttons = new RowButtons(kRelationButtons, this);
  // The grids must exist before this runs, which is why the constructor makes both parents grids
  // before their buttons.
  connect_grid_commands(buttons, ParentsGrid(father));
  connect(buttons->Button(txt::kRowMoveUp), &QToolButton::clicked, this, [this, father] { MoveParent(father, true); });
  connect(buttons->Button(txt::kRowMoveDown), &QToolButton::clicked, this,
          [this, father] { MoveParent(father, false); });
  return buttons;
}

QRadioButton* CPDNamesDlg::SexButton(int text_id) const {
  const auto it = sex_.find(text_id);
  return it == sex_.end() ? nullptr : it->second;
}

void CPDNamesDlg::ReloadGrids() {
  for (CQVNSimpleGridWnd* grid :
       {static_cast<CQVNSimpleGridWnd*>(names_grid_), static_cast<CQVNSimpleGridWnd*>(birth_grid_),
        static_cast<CQVNSimpleGridWnd*>(death_grid_), static_cast<CQVNSimpleGridWnd*>(fathers_grid_),
        static_cast<CQVNSimpleGridWnd*>(mothers_grid_)}) {
    reload(grid);
  }
  // Once, after the last grid: row counts and focus may have changed in any of them.
  UpdateButtons();
}

int CPDNamesDlg::store_page() {
  const int stored = model_.store_page();
  // The grids show the model's rows directly, so they have to read them again once the model has
  // finished storing.
  ReloadGrids();
  return stored;
}

void CPDNamesDlg::refill_page() {
  model_.refill_page();
  ReloadGrids();
  // No button checked for a sex the buttons do not name.
  for (auto [id, value] : {std::pair{txt::kSexMale, schema::kMale}, std::pair{txt::kSexFemale, schema::kFemale},
                           std::pair{txt::kSexUnknown, schema::kUnknownSex}}) {
    QRadioButton* b = sex_[id];
    // An exclusive group refuses to uncheck its checked button. Were it left on, a sex that
    // matches none of the three would keep the previous person's button checked. With it off each
    // button takes exactly the result of its own comparison.
    b->group()->setExclusive(false);
    b->setChecked(model_.sex == value);
    b->group()->setExclusive(true);
  }
  // The type column appears when the refilled rows use it. The last argument is false because no
  // user asked, so the column is not scrolled into view.
  fathers_grid_->ShowColumn(txt::kColumnType, model_.fathers_type_used, false);
  mothers_grid_->ShowColumn(txt::kColumnType, model_.mothers_type_used, false);
}

bool CPDNamesDlg::is_editing_cell() const { return names_grid_->IsEditing(); }

void CPDNamesDlg::UpdateButtons() {
  const editing::GridButtons names = editing::grid_buttons(names_grid_->FocusedRow(), names_grid_->RowCount());
  // Copying from here means the window's person, so it depends on the model and not on the focused
  // name. Paste is false because this row has no such button.
  name_buttons_->Update(names, model_.copy_enabled(), false);
  for (bool father : {true, false}) {
    CPersonGridWnd* grid = ParentsGrid(father);
    const editing::GridButtons rules = editing::grid_buttons(grid->FocusedRow(), grid->RowCount());
    ParentButtons(father)->Update(rules, rules.copy, clipboard_pastes(grid));
  }
}

void CPDNamesDlg::ReformatDates() {
  // The names grid is left out, as neither of its columns shows a date.
  for (CQVNSimpleGridWnd* grid :
       {static_cast<CQVNSimpleGridWnd*>(birth_grid_), static_cast<CQVNSimpleGridWnd*>(death_grid_),
        static_cast<CQVNSimpleGridWnd*>(fathers_grid_), static_cast<CQVNSimpleGridWnd*>(mothers_grid_)}) {
    grid->Model().Refresh();
  }
}

// The sender is told by its pointer. An Add from the birth or death grid matches neither branch
// and does nothing here.
void CPDNamesDlg::AddEntry(QWidget* grid) {
  if (grid == names_grid_) {
    OnAddName();
  } else if (grid == fathers_grid_ || grid == mothers_grid_) {
    OnAddParent(grid == fathers_grid_);
  }
}

void CPDNamesDlg::Relocalise() {
  names_label_->setText(qtext::plain(txt::kNameAliasNick));
  fathers_label_->setText(qtext::plain(txt::kPersonFathers));
  mothers_label_->setText(qtext::plain(txt::kPersonMothers));
  for (auto& [id, b] : sex_) b->setText(qtext::plain(id));
  for (CQVNSimpleGridWnd* grid :
       {static_cast<CQVNSimpleGridWnd*>(names_grid_), static_cast<CQVNSimpleGridWnd*>(birth_grid_),
        static_cast<CQVNSimpleGridWnd*>(death_grid_), static_cast<CQVNSimpleGridWnd*>(fathers_grid_),
        static_cast<CQVNSimpleGridWnd*>(mothers_grid_)}) {
    // false renews the header texts and leaves the column widths as they are.
    grid->ApplyColumns(false);
  }
  for (RowButtons* b : {name_buttons_, father_buttons_, mother_buttons_}) b->Relocalise();
}

void CPDNamesDlg::OnAddName() {
  model_.names.push_back(editing::NameRow());
  // The reload must come before FocusCell, since the view does not know the new row until then.
  // With two names before, the new one is row 2, and that is the row that gets the focus and opens
  // for editing.
  names_grid_->Model().Reload();
  names_grid_->FocusCell(names_grid_->RowCount() - 1, txt::kColumnName);
  names_grid_->setFocus();
  names_grid_->EditFocusedCell();
}

void CPDNamesDlg::OnAddParent(bool father) {
  add_picked(*this, ParentsGrid(father), father ? txt::kPageFather : txt::kPageMother);
}

void CPDNamesDlg::OnSexChanged(const std::string& sex) { model_.on_sex_changed(sex); }

void CPDNamesDlg::ApplyIfNamed() { model_.apply_if_named(); }

// Only a new main name is applied at once; other moves wait for the next
// cycle.
void CPDNamesDlg::MoveName(bool up) {
  // The focus moves with the row. Moving row 1 up ends on row 0 and moving row 0 down ends on row
  // 1: the same swap, and the two cases that change the main name. Moving row 2 up ends on row 1,
  // which is not 0, so nothing is applied. A move that fails stops at the first test.
  if (names_grid_->MoveFocusedRow(up) && names_grid_->FocusedRow() == (up ? 0 : 1)) ApplyIfNamed();
}

// The first father and mother give the derived parent names.
void CPDNamesDlg::MoveParent(bool father, bool up) {
  // The same test as in MoveName, but here the owner's whole apply runs, because the first parent
  // affects more than this page's names.
  if (ParentsGrid(father)->MoveFocusedRow(up) && ParentsGrid(father)->FocusedRow() == (up ? 0 : 1)) {
    Owner().ApplyChanges();
  }
}

// --- CPDFamiliesDlg -----------------------------------------------------------------------

CPDFamiliesDlg::CPDFamiliesDlg(PersonPageOwner& owner, QWidget* parent)
    : CPDTabDlg(txt::kFamilies, owner, parent), model_(owner.Session()) {
  PersonGridRows couples;
  // These ids are couples, not persons. Code that needs the person has to go through person_of,
  // which asks the model for the partner.
  couples.ids = [this] {
    std::vector<int> ids;
    for (const editing::SpouseRow& r : model_.spouses) ids.push_back(r.couple);
    return ids;
  };
  couples.person_of = [this](int row) { return model_.partner_of(model_.spouses[static_cast<size_t>(row)].couple); };
  couples.append = [this](int person) {
    const int couple = model_.new_couple(person);
    // Zero means that no couple was made; the list then stays as it was.
    if (!couple) return;
    const editing::RelativeRow who = editing::relative_row(Owner().Session().db(), person);
    editing::SpouseRow row;
    row.couple = couple;
    row.sex_icon = who.sex_icon;
    row.name = who.name;
    // Only couple, icon and name are filled in; a new couple starts with no dates, places or note.
    model_.spouses.push_back(std::move(row));
  };
  couples.has_attachments = [this](int row) {
    return model_.marriage_has_attachments(model_.spouses[static_cast<size_t>(row)].couple);
  };
  spouses_grid_ = new CPersonGridWnd(*this, kSpouseKind, std::move(couples), this);
  spouses_grid_->setObjectName(QString::number(person::kSpousesGrid));
  // The couple's events: date and place columns of each, with the kinds of
  // their dialogs.
  struct CoupleEvent {
    // Pointers to members let one table entry serve both reading and writing: r.*e.date is the
    // wedding, divorce or cohabitation date, depending on the entry.
    int date_column, date_kind, place_column;
    DateText editing::SpouseRow::*date;
    PlaceText editing::SpouseRow::*place;
  };
  // Static so that the two functions below can use the table without capturing it; they run long
  // after this constructor has returned.
  static const CoupleEvent kEvents[] = {
      {txt::kColumnWeddingDate, txt::kDateOfWedding, txt::kColumnWeddingPlace, &editing::SpouseRow::wedding_date,
       &editing::SpouseRow::wedding_place},
      {txt::kColumnDivorceDate, txt::kDateOfDivorce, txt::kColumnDivorcePlace, &editing::SpouseRow::divorce_date,
       &editing::SpouseRow::divorce_place},
      {txt::kColumnCohabitationPeriod, txt::kPeriodOfCohabitation, txt::kColumnCohabitationPlace,
       &editing::SpouseRow::cohabit_date, &editing::SpouseRow::cohabit_place},
  };
  auto* spouses = new RowsGridModel<editing::SpouseRow>(
      model_.spouses,
      {txt::kColumnSex, txt::kColumnName, txt::kColumnWeddingDate, txt::kColumnWeddingPlace, txt::kColumnDivorceDate,
       txt::kColumnDivorcePlace, txt::kColumnCohabitationPeriod, txt::kColumnCohabitationPlace, txt::kColumnNote},
      [](const editing::SpouseRow& r, int id) {
        if (id == txt::kColumnName) return cells::text_cell(r.name);
        if (id == txt::kColumnNote) return note_of(r.note);
        // A new kind of couple event needs an entry in kEvents and its two ids in the column,
        // editable and width lists; the loops here and in the setter stay unchanged.
        for (const CoupleEvent& e : kEvents) {
          if (id == e.date_column) return date_of(r.*e.date, e.date_kind, true);
          if (id == e.place_column) return place_of(r.*e.place, e.place_column);
        }
        // Reached by the sex column, which shows an icon and no text.
        return cells::GridCell();
      },
      [](editing::SpouseRow& r, int id, const cells::GridCell& cell) {
        if (id == txt::kColumnNote) r.note = cell.note;
        for (const CoupleEvent& e : kEvents) {
          if (id == e.date_column) r.*e.date = date_from(cell);
          if (id == e.place_column) r.*e.place = place_from(cell);
        }
      },
      spouses_grid_);
  spouses->SetIcons(
      [](const editing::SpouseRow& r, int id) { return id == txt::kColumnSex ? sex_icon(r.sex_icon) : QIcon(); });
  // Sex and name belong to the partner and cannot be changed here; the remaining columns are the
  // couple's own data.
  spouses->SetEditable({txt::kColumnWeddingDate, txt::kColumnWeddingPlace, txt::kColumnDivorceDate,
                        txt::kColumnDivorcePlace, txt::kColumnCohabitationPeriod, txt::kColumnCohabitationPlace,
                        txt::kColumnNote});
  // Weights again, adding up to 426 over all nine columns. The last five are optional and are
  // shown or hidden by refill_page.
  spouses_grid_->InitColumns(spouses, {{txt::kColumnSex, 26},
                                       {txt::kColumnName, 10},
                                       {txt::kColumnWeddingDate, 95},
                                       {txt::kColumnWeddingPlace, 95},
                                       {txt::kColumnDivorceDate, 40},
                                       {txt::kColumnDivorcePlace, 40},
                                       {txt::kColumnCohabitationPeriod, 40},
                                       {txt::kColumnCohabitationPlace, 40},
                                       {txt::kColumnNote, 40}});

  PersonGridRows kids;
  kids.ids = [this] {
    std::vector<int> ids;
    for (const editing::RelativeRow& r : model_.children) ids.push_back(r.id);
    return ids;
  };
  kids.person_of = [this](int row) { return model_.children[static_cast<size_t>(row)].id; };
  // Unlike a spouse, a child needs no new record before it gets a row: the row is built from the
  // person alone.
  kids.append = [this](int person) {
    model_.children.push_back(editing::relative_row(Owner().Session().db(), person));
  };
  children_grid_ = new CPersonGridWnd(*this, kRelationChild, std::move(kids), this);
  children_grid_->setObjectName(QString::number(person::kChildrenGrid));
  children_grid_->InitColumns(relatives_model(model_.children, kRelationChild, children_grid_), kRelativeColumns);

  spouse_buttons_ = new RowButtons(kRelationButtons, this);
  child_buttons_ = new RowButtons(kRelationButtons, this);
  for (const auto& pair : {std::pair{spouse_buttons_, spouses_grid_}, std::pair{child_buttons_, children_grid_}}) {
    // Copied into plain variables because the lambdas below capture grid, which a structured
    // binding would not allow in C++17.
    RowButtons* buttons = pair.first;
    CPersonGridWnd* grid = pair.second;
    connect_grid_commands(buttons, grid);
    // Straight to the grid, unlike the parents' moves on the Names page: a new order of spouses or
    // children is not applied at once.
    connect(buttons->Button(txt::kRowMoveUp), &QToolButton::clicked, grid, [grid] { grid->MoveFocusedRow(true); });
    connect(buttons->Button(txt::kRowMoveDown), &QToolButton::clicked, grid, [grid] { grid->MoveFocusedRow(false); });
    connect(grid, &CQVNSimpleGridWnd::rowsChanged, this, &CPDFamiliesDlg::UpdateButtons);
  }
  connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &CPDFamiliesDlg::UpdateButtons);

  spouses_label_ = make_label(this, spouses_grid_);
  children_label_ = make_label(this, children_grid_);
  auto* page = new QVBoxLayout(this);
  page->addLayout(title_row(spouses_label_, spouse_buttons_));
  page->addWidget(spouses_grid_, 1);
  page->addSpacing(4);
  page->addLayout(title_row(children_label_, child_buttons_));
  page->addWidget(children_grid_, 2);
  // Last for the same reason as on the Names page: the refill and the texts reach every widget
  // made above.
  refill_page();
  Relocalise();
}

void CPDFamiliesDlg::ReloadGrids() {
  reload(spouses_grid_);
  reload(children_grid_);
  UpdateButtons();
}

int CPDFamiliesDlg::store_page() {
  const int stored = model_.store_page();
  ReloadGrids();
  return stored;
}

void CPDFamiliesDlg::refill_page() {
  model_.refill_page();
  ReloadGrids();
  // Read after model_.refill_page, which sets these flags. A divorce date in use shows its column
  // even when the divorce place stays hidden, as each column has a flag of its own.
  const std::pair<int, bool> optional[] = {{txt::kColumnDivorceDate, model_.divorce_date_used},
                                           {txt::kColumnDivorcePlace, model_.divorce_place_used},
                                           {txt::kColumnCohabitationPeriod, model_.cohabit_date_used},
                                           {txt::kColumnCohabitationPlace, model_.cohabit_place_used},
                                           {txt::kColumnNote, model_.note_used}};
  for (const auto& [column, used] : optional) spouses_grid_->ShowColumn(column, used, false);
  children_grid_->ShowColumn(txt::kColumnType, model_.child_type_used, false);
}

bool CPDFamiliesDlg::is_editing_cell() const { return spouses_grid_->IsEditing(); }

void CPDFamiliesDlg::UpdateButtons() {
  for (auto [buttons, grid] : {std::pair{spouse_buttons_, spouses_grid_}, std::pair{child_buttons_, children_grid_}}) {
    const editing::GridButtons rules = editing::grid_buttons(grid->FocusedRow(), grid->RowCount());
    buttons->Update(rules, rules.copy, clipboard_pastes(grid));
  }
}

void CPDFamiliesDlg::ReformatDates() {
  spouses_grid_->Model().Refresh();
  // The children have no date of their own to edit here, but they show their dates of birth.
  children_grid_->Model().Refresh();
}

void CPDFamiliesDlg::AddEntry(QWidget* grid) {
  if (grid == spouses_grid_) {
    OnAddSpouse();
  } else if (grid == children_grid_) {
    OnAddChild();
  }
}

void CPDFamiliesDlg::Relocalise() {
  spouses_label_->setText(qtext::plain(txt::kSpousesPartners));
  children_label_->setText(qtext::plain(txt::kPersonChildren));
  spouses_grid_->ApplyColumns(false);
  children_grid_->ApplyColumns(false);
  spouse_buttons_->Relocalise();
  child_buttons_->Relocalise();
}

// The picker's suffix is asked of the model at each Add, while parents and children pass a fixed
// text id.
void CPDFamiliesDlg::OnAddSpouse() { add_picked(*this, spouses_grid_, model_.spouse_suffix()); }

void CPDFamiliesDlg::OnAddChild() { add_picked(*this, children_grid_, txt::kPageChild); }
