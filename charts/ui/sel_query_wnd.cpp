/*
 * Edits a genera query in a floating panel with a title field, a grid of persons and kinds, and a
 * small dialog for one item. The panel does not hold the query: it reads it from its
 * SelQueryOwner, asks the owner for each change and then calls the owner's RebuildChart, which in
 * CSelChartDlg comes back through ShowQuery to refill the fields. remembered_ keeps the title last
 * seen or acted on, so that leaving the title field acts only when there is something to do. The
 * panel is deleted and made again as its page is left and entered, which is why its position lives
 * outside the class.
 */
#include "charts/ui/sel_query_wnd.h"

#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "model/family.h"
#include "shell/ui/icons.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/select_person_dlg.h"
#include "shell/ui/small_controls.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "texts/command_ids.h"

namespace {

// Where the panel stood when it was last closed: one place for the whole
// program, not per database.
QPoint g_panel_position(-1, -1);

constexpr size_t kMaxNameChars = 240;

// The person's first name as stored; empty for a person who is gone.
QString stored_name(family::Database& db, int person_id) {
  if (person_id <= 0) return {};
  KeepLastError keep;
  const char* text = nullptr;
  // Person 57 is looked up as Family/persons/person[id=57]/names/name[0], the first name entry.
  const std::string path = xml::format_path("Family/persons/person[id=%d]/names/name[0]", person_id);
  // A failed lookup and a missing text are treated alike: the name shown is empty.
  if (db.doc.get_text_ptr(0, path.c_str(), &text) || !text) return {};
  return qtext::qs(chart::cut_at_code_point(strutil::utf8_to_wide(text), kMaxNameChars));
}

QIcon save_icon(const QStyle* style) {
  // Platforms without an icon theme have no document-save icon; the style's own save icon stands
  // in there.
  return QIcon::fromTheme(QStringLiteral("document-save"), style->standardIcon(QStyle::SP_DialogSaveButton));
}

QToolButton* icon_button(QWidget* parent, const QIcon& icon) {
  auto* button = new QToolButton(parent);
  button->setIcon(icon);
  button->setIconSize(QSize(14, 14));
  button->setAutoRaise(true);
  return button;
}

}  // namespace

// --- One item -------------------------------------------------------------------

CSelQueryDlg::CSelQueryDlg(family::Database& db, QWidget* parent, int person_id, int kind)
    : QDialog(parent), db_(db), person_(person_id) {
  setObjectName(QStringLiteral("CSelQueryDlg"));
  setWindowTitle(qtext::plain(txt::kChartSelect));
  name_ = new CNoSelectEdit(this);
  name_->setReadOnly(true);
  name_->setMinimumWidth(220);
  // The field is read-only; the filter is what makes a click on it open the choice of a person.
  name_->installEventFilter(this);
  select_ = new QPushButton(qtext::plain(txt::kChartSelectItem), this);
  auto* group = new QGroupBox(this);
  // The kind numbers serve as text ids as well: the same value labels the button here and the type
  // column of the grid.
  genus_ = new QRadioButton(qtext::plain(chart::kGenusKind), group);
  ancestors_ = new QRadioButton(qtext::plain(chart::kAncestorsGeneraKind), group);
  ok_ = new QPushButton(qtext::plain(txt::kOk), this);
  ok_->setDefault(true);

  auto* person_row = new QHBoxLayout;
  person_row->addWidget(name_, 1);
  person_row->addWidget(select_);
  auto* kinds = new QVBoxLayout(group);
  kinds->addWidget(genus_);
  kinds->addWidget(ancestors_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(person_row);
  layout->addWidget(group);
  layout->addLayout(buttons);

  // Every value but the ancestors kind becomes the genus kind, including the 0 of a new item, so
  // one of the two buttons is checked from the start.
  if (kind != chart::kAncestorsGeneraKind) kind = chart::kGenusKind;
  kind_ = kind;
  QRadioButton* checked = kind == chart::kGenusKind ? genus_ : ancestors_;
  checked->setChecked(true);
  checked->setFocus();
  ShowName();
  connect(select_, &QPushButton::clicked, this, &CSelQueryDlg::OnSelect);
  connect(ok_, &QPushButton::clicked, this, &CSelQueryDlg::accept);
}

void CSelQueryDlg::ShowName() { name_->setText(stored_name(db_, person_)); }

void CSelQueryDlg::OnSelect() {
  int picked = 0;
  // A pick_ function, when set, takes the place of the dialog and returns the person id itself.
  if (pick_) {
    picked = pick_(this, person_);
  } else {
    CSelectPersonDlg picker(db_, this, person_, 0, 0, false);
    if (picker.exec() == QDialog::Accepted) picked = picker.PersonId();
  }
  // A cancelled choice leaves picked at 0, and the person shown before stays.
  if (picked <= 0) return;
  person_ = picked;
  ShowName();
}

bool CSelQueryDlg::eventFilter(QObject* watched, QEvent* event) {
  // A click on the name picks another person, once the click is over.
  if (watched == name_ && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    QMetaObject::invokeMethod(this, &CSelQueryDlg::OnSelect, Qt::QueuedConnection);
  // The event is passed on, so the field finishes its own handling of the click before the queued
  // OnSelect opens a dialog.
  return QDialog::eventFilter(watched, event);
}

void CSelQueryDlg::accept() {
  // Without a person the kind is 0 whichever button is checked. OK still closes the dialog;
  // CSelChartDlg::AskItem then turns person 0 down.
  kind_ = person_ == 0              ? 0
          : genus_->isChecked()     ? chart::kGenusKind
          : ancestors_->isChecked() ? chart::kAncestorsGeneraKind
                                    : 0;
  QDialog::accept();
}

// --- The grid -------------------------------------------------------------------

CSelQueryGridWnd::CSelQueryGridWnd(QWidget* parent) : QTableWidget(0, 2, parent) {
  setObjectName(QStringLiteral("CSelQueryGridWnd"));
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  setColumnWidth(0, 110);
  setColumnWidth(1, 127);
  // The type column takes the width that is left over, so the width given for it above does not
  // last.
  horizontalHeader()->setStretchLastSection(true);
  setWordWrap(false);
  connect(this, &QTableWidget::currentCellChanged, this, &CSelQueryGridWnd::focusChanged);
}

int CSelQueryGridWnd::FocusedRow() const {
  // Goes by the current cell. An invalid index, as ShowQuery leaves it after filling the grid,
  // gives -1.
  const QModelIndex current = currentIndex();
  return current.isValid() ? current.row() : -1;
}

void CSelQueryGridWnd::contextMenuEvent(QContextMenuEvent* event) {
  // The grid finds its panel as its top-level window; placed in any other window it shows no menu.
  const auto* panel = qobject_cast<CSelQueryWnd*>(window());
  if (!panel) return;
  QMenu menu(this);
  // Icon and enabled state are read from the panel's button, so menu and buttons agree. The action
  // only emits the grid's signal, which the panel connects to the same slot as the button.
  const auto add = [&](const QToolButton* button, int text_id, void (CSelQueryGridWnd::*signal)()) {
    QAction* action = menu.addAction(button->icon(), qtext::menu_label(text_id));
    action->setEnabled(button->isEnabled());
    connect(action, &QAction::triggered, this, signal);
  };
  add(panel->AddButton(), txt::kRowAdd, &CSelQueryGridWnd::addRequested);
  add(panel->EditButton(), txt::kRowEdit, &CSelQueryGridWnd::editRequested);
  add(panel->RemoveButton(), txt::kRowRemove, &CSelQueryGridWnd::removeRequested);
  menu.exec(event->globalPos());
}

void CSelQueryGridWnd::mouseDoubleClickEvent(QMouseEvent* event) {
  // Beside the rows a double click adds an item.
  if (event->button() == Qt::LeftButton && !indexAt(event->position().toPoint()).isValid()) {
    emit addRequested();
    return;
  }
  QTableWidget::mouseDoubleClickEvent(event);
}

// --- The panel ------------------------------------------------------------------

CSelQueryWnd::CSelQueryWnd(family::Database& db, SelQueryOwner* chart, const std::u16string& title)
    : QDialog(chart->ChartWidget(), Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), db_(db), chart_(chart),
      remembered_(chart::trim_blanks(title)) {
  setObjectName(QStringLiteral("CSelQueryWnd"));
  // The chart stays usable while the panel is open.
  setModal(false);
  title_label_ = new QLabel(this);
  title_ = new QComboBox(this);
  title_->setEditable(true);
  // By default Enter would add the typed text to the list, but the list is to hold only stored
  // titles.
  title_->setInsertPolicy(QComboBox::NoInsert);
  title_->lineEdit()->setMaxLength(static_cast<int>(chart::kMaxQueryTitle));
  // Entering and leaving the field is noticed in eventFilter, by the focus events of the line edit
  // inside the combo box.
  title_->lineEdit()->installEventFilter(this);
  save_ = icon_button(this, save_icon(style()));
  grid_ = new CSelQueryGridWnd(this);
  add_ = icon_button(this, icons::row_command(txt::kRowAdd));
  edit_ = icon_button(this, icons::row_command(txt::kEditField));
  remove_ = icon_button(this, icons::row_command(txt::kRowRemove));

  auto* title_row = new QHBoxLayout;
  title_row->addWidget(title_label_);
  title_row->addWidget(title_, 1);
  title_row->addWidget(save_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(add_);
  buttons->addWidget(edit_);
  buttons->addWidget(remove_);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(4);
  layout->addLayout(title_row);
  layout->addWidget(grid_, 1);
  layout->addLayout(buttons);
  resize(300, 190);

  // activated is emitted for a choice made by the user, not when ShowQuery sets the index.
  connect(title_, &QComboBox::activated, this, [this](int index) {
    // A title chosen from the list is taken as if the field were left.
    title_->setEditText(title_->itemText(index));
    OnTitleLeft();
    // Moving the focus away may run OnTitleLeft a second time; remembered_ then already holds the
    // title that was acted on.
    chart_->ChartWidget()->setFocus();
  });
  connect(title_->lineEdit(), &QLineEdit::returnPressed, this, &CSelQueryWnd::OnTitleLeft);
  // A title typed for the persons picked can be saved at once.
  connect(title_->lineEdit(), &QLineEdit::textEdited, this, &CSelQueryWnd::UpdateButtons);
  connect(save_, &QToolButton::clicked, this, &CSelQueryWnd::OnSave);
  connect(add_, &QToolButton::clicked, this, &CSelQueryWnd::OnAdd);
  connect(edit_, &QToolButton::clicked, this, &CSelQueryWnd::OnEdit);
  connect(remove_, &QToolButton::clicked, this, &CSelQueryWnd::OnRemove);
  connect(grid_, &CSelQueryGridWnd::addRequested, this, &CSelQueryWnd::OnAdd);
  connect(grid_, &CSelQueryGridWnd::editRequested, this, &CSelQueryWnd::OnEdit);
  connect(grid_, &CSelQueryGridWnd::removeRequested, this, &CSelQueryWnd::OnRemove);
  connect(grid_, &CSelQueryGridWnd::focusChanged, this, &CSelQueryWnd::UpdateButtons);

  if (g_panel_position.x() >= 0) {
    move(g_panel_position);
  } else {
    // First shown at the chart's top right.
    QWidget* page = chart->ChartWidget();
    // On a page 1000 wide a panel 300 wide lands at x = 1000 - 300 - 24 = 676 and y = 24. On a
    // page only 310 wide the sum is negative and x becomes 0.
    move(page->mapToGlobal(QPoint(std::max(0, page->width() - width() - 24), 24)));
    g_panel_position = pos();
  }
  Relabel();
  title_->setEditText(qtext::qs(title));
  UpdateButtons();
  // The title field does not start with the focus, because leaving it is taken as a decision about
  // the title.
  grid_->setFocus();
}

CSelQueryWnd::~CSelQueryWnd() {
  // Going away takes the focus from the title field: that is no leaving.
  title_->lineEdit()->removeEventFilter(this);
  // Kept for the next panel: CSelChartDlg deletes this one each time its page is left.
  g_panel_position = pos();
}

// Sets the texts that belong to the panel itself. The type words in the grid's rows are not among
// them, so a change of language also needs ShowQuery.
void CSelQueryWnd::Relabel() {
  setWindowTitle(qtext::plain(txt::kChartSelect));
  title_label_->setText(qtext::plain(txt::kChartTitle));
  save_->setToolTip(qtext::plain(txt::kPersonSave));
  add_->setToolTip(qtext::plain(txt::kRowAdd));
  edit_->setToolTip(qtext::plain(txt::kRowEdit));
  remove_->setToolTip(qtext::plain(txt::kRowRemove));
  grid_->setHorizontalHeaderLabels({qtext::plain(txt::kColumnName), qtext::plain(txt::kColumnType)});
}

void CSelQueryWnd::ShowQuery(const std::u16string& title, std::span<const chart::QueryItem> items) {
  {
    // Covers clearing, filling and choosing, each of which can change the current index. The line
    // edit's textEdited needs no blocking, since it is emitted for typing only.
    const QSignalBlocker block(title_);
    title_->clear();
    QStringList titles;
    if (db_.is_open()) {
      for (const std::u16string& t : chart::stored_query_titles(db_.doc)) titles << qtext::qs(t);
    }
    titles.sort(Qt::CaseInsensitive);
    titles.removeDuplicates();
    title_->addItems(titles);
    // An empty title or one not stored yet gives -1. setCurrentIndex(-1) empties the field, so the
    // text has to be set after it.
    const int found = title.empty() ? -1 : title_->findText(qtext::qs(title), Qt::MatchExactly);
    title_->setCurrentIndex(found);
    title_->setEditText(qtext::qs(title));
    if (!title.empty()) title_->lineEdit()->selectAll();
  }
  // Going through zero rows deletes the old cells; the table owns the new ones handed to setItem.
  grid_->setRowCount(0);
  grid_->setRowCount(static_cast<int>(items.size()));
  for (int row = 0; row < static_cast<int>(items.size()); ++row) {
    const chart::QueryItem& item = items[static_cast<size_t>(row)];
    grid_->setItem(row, 0, new QTableWidgetItem(stored_name(db_, item.person_id)));
    grid_->setItem(row, 1, new QTableWidgetItem(qtext::plain(item.kind)));
  }
  // No row is current after a refill, so Edit and Remove stay disabled until the user picks one.
  grid_->setCurrentIndex(QModelIndex());
  grid_->clearSelection();
  UpdateButtons();
}

void CSelQueryWnd::UpdateButtons() {
  // Reads the owner's query afresh each time, so it has to run after a change of the query, of the
  // title text or of the focused row.
  const chart::GeneraQuery& query = chart_->Query();
  save_->setEnabled(query.save_enabled(qtext::us(title_->currentText())));
  add_->setEnabled(query.can_add());
  const bool row = grid_->FocusedRow() >= 0;
  edit_->setEnabled(row);
  remove_->setEnabled(row);
}

std::u16string CSelQueryWnd::TitleText() const {
  // Blanks are trimmed before the cut, so leading ones do not use up the permitted length.
  return chart::cut_at_code_point(chart::trim_blanks(qtext::us(title_->currentText())), chart::kMaxQueryTitle);
}

void CSelQueryWnd::OnSave() {
  const std::u16string title = TitleText();
  // Saving changes no items, so there is no rebuild. The drop-down list takes in a new title only
  // at the next ShowQuery.
  chart_->SaveQuery(title);
  // The saved title is the field's now: leaving it starts nothing new.
  remembered_ = title;
  UpdateButtons();
}

void CSelQueryWnd::OnAdd() {
  chart_->AddItem();
  // Runs after a cancelled dialog too; the grid is then refilled with the same items.
  chart_->RebuildChart();
}

void CSelQueryWnd::OnEdit() {
  // Read before the owner is called, because the rebuild refills the grid and leaves no row
  // focused.
  const int row = grid_->FocusedRow();
  if (row < 0) return;
  chart_->EditItem(row);
  chart_->RebuildChart();
}

void CSelQueryWnd::OnRemove() {
  const int row = grid_->FocusedRow();
  if (row < 0) return;
  chart_->RemoveItem(row);
  chart_->RebuildChart();
}

void CSelQueryWnd::OnTitleLeft() {
  const std::u16string text = TitleText();
  std::vector<std::u16string> titles;
  for (int i = 0; i < title_->count(); ++i) titles.push_back(qtext::us(title_->itemText(i)));
  // The match is case-sensitive: with "Miller" in the list, "miller" is not found and counts as
  // another title.
  const int found = title_->findText(qtext::qs(text), Qt::MatchExactly);
  if (found >= 0) {
    // Only brings the list's current entry in line with the text; nothing should react to that.
    const QSignalBlocker block(title_);
    title_->setCurrentIndex(found);
  }
  const chart::TitleAction action = chart::title_field_action(text, remembered_, titles, chart_->Query());
  // No action means no rebuild either, so merely passing through the field leaves chart and grid
  // alone.
  if (action == chart::TitleAction::kNothing) return;
  // Acted on once: leaving the field again with the same text does nothing.
  remembered_ = text;
  // remembered_ is set before these calls because loading or starting a query can ask whether to
  // save the old one. That message box may take the focus and bring control back into this method.
  if (action == chart::TitleAction::kLoad) {
    chart_->LoadQuery(text);
  } else if (action == chart::TitleAction::kName) {
    chart_->NameQuery(text);
  } else {
    chart_->NewQuery(text);
  }
  // The rebuild also refills the title field from the query, so it shows the title the owner ended
  // up with.
  chart_->RebuildChart();
}

bool CSelQueryWnd::eventFilter(QObject* watched, QEvent* event) {
  if (watched == title_->lineEdit()) {
    if (event->type() == QEvent::FocusIn) {
      // The text on entering is the measure for the leaving: title_field_action compares the later
      // text with it.
      remembered_ = TitleText();
    } else if (event->type() == QEvent::FocusOut &&
               static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
      // Opening the drop-down list or the field's context menu takes the focus for a popup reason
      // and does not count as leaving.
      OnTitleLeft();
    }
  }
  // The filter only watches; the line edit still gets its focus events and handles cursor and
  // selection itself.
  return QDialog::eventFilter(watched, event);
}
