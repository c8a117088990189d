/*
 * Shows one settlement in a top-level window and lets the user edit it on a working copy held by
 * the window's session. The pages are filled from that session; the first page writes its fields
 * and story tree back when its tab is left and again on close. Closing then commits the session if
 * it changed, and tells the story tree whether its work was committed or discarded. Notices that
 * settlements changed elsewhere are queued and make the session look its settlement up again,
 * which may end in asking whether to keep the window. Functions returning int report failure as
 * nonzero with the reason in g_last_error, which is shown before anything else can replace it.
 */
#include "editing/ui/city_data_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "editing/person_grids.h"
#include "editing/ui/person_pages_ui.h"
#include "editing/ui/place_dlg.h"
#include "model/database.h"
#include "model/family.h"
#include "model/host.h"
#include "platform/host.h"
#include "shell/ui/child_view.h"
#include "shell/ui/cities_grid.h"
#include "shell/ui/commands.h"
#include "shell/ui/icons.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/window_placement.h"
#include "store/last_error.h"
#include "store/trace.h"
#include "texts/command_ids.h"
#include "texts/text_ids.h"

namespace {

// One id serves as menu text and as command: the constructor adds its action to the menu and turns
// its trigger into OnClose.
constexpr int kClose = txt::kPersonClose;
// The names grid's columns: header text id and width.
const std::vector<std::pair<int, int>> kNameColumns = {{txt::kSettlementName, 125},
                                                       {txt::kSettlementCountyState, 100},
                                                       {txt::kSettlementCountry, 100},
                                                       {txt::kSettlementNote, 205}};
// The first column carries no text; its cells are drawn by the icon callback in
// CCityPersonsGridWnd.
const std::vector<std::pair<int, int>> kPersonColumns = {{txt::kSettlementPersonSex, 30},
                                                         {txt::kSettlementPersonName, 180},
                                                         {txt::kSettlementPersonLived, 90},
                                                         {txt::kSettlementPersonParents, 360}};
// The place part each linked cell of a name row shows.
constexpr std::pair<int, int> kLinkedParts[] = {{txt::kSettlementCountyState, PlaceValue::kRegion},
                                                {txt::kSettlementCountry, PlaceValue::kCountry},
                                                {txt::kSettlementNote, PlaceValue::kNote}};

// Error codes double as text ids, but only from err::unknown to err::no_disk_space; a code outside
// that range has no message to show and becomes the general operation_failed.
int failure_text(int code) { return code >= err::unknown && code <= err::no_disk_space ? code : err::operation_failed; }

// Anything but an explicit Yes counts as a refusal, so a dismissed question removes nothing.
bool ask(int question) {
  return core::host().message(uitext::get_text(question), core::Buttons::YesNo) == core::Answer::Yes;
}

// The object name is how the button can be found from outside, so it must stay unique within its
// page.
QToolButton* tool_button(QWidget* parent, const QIcon& icon, const QString& name) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setIcon(icon);
  b->setAutoRaise(true);
  b->setIconSize(QSize(18, 18));
  return b;
}

// Builds the cell from the row each time it is asked for. The name cell holds the whole place
// value; the others hold only text taken from it. The links are column positions: region gets 1,
// country 2 and note 3, the name itself being column 0. kLinkedParts must therefore keep the order
// of kNameColumns after its first entry.
cells::GridCell name_cell(const settlement::NameRow& row, int id, int column_of_name) {
  if (id == txt::kSettlementName) {
    cells::GridCell cell = cells::place_cell(place::kSettlement, true);
    cell.place = row.value;
    // The other cells of the row show these parts (their columns).
    for (size_t i = 0; i < std::size(kLinkedParts); ++i) cell.links[kLinkedParts[i].second] = static_cast<int>(i) + 1;
    cell.update_text();
    return cell;
  }
  // A dependent cell is bound to the column of the name it belongs to. A note of several lines
  // shows just its first, and a part the place lacks shows as empty.
  cells::GridCell cell = cells::subordinate_cell(column_of_name);
  for (const auto& [column, part] : kLinkedParts) {
    if (column == id) cell.text = cells::first_line(row.value.part_or_empty(part));
  }
  return cell;
}

// A static inside a function is built on first use, so a factory can be installed before any
// window exists. Until then it is empty, and the first page is laid out without a tree.
CCityDataDlg::StoryPartFactory& story_factory() {
  static CCityDataDlg::StoryPartFactory factory;
  return factory;
}

bool desktop_opener(const QUrl& url) { return QDesktopServices::openUrl(url); }

CCityDataDlg::UrlOpener& url_opener() {
  static CCityDataDlg::UrlOpener opener = desktop_opener;
  return opener;
}

}  // namespace

// --- CCityNamesGridWnd ---------------------------------------------------------------------

// The value dialogs of the names grid: the place dialog of a name renames
// the settlement and must not add a second settlement under the new name.
class CCityNamesGridWnd::NameDialogs : public CellDialogs {
 public:
  explicit NameDialogs(family::Database& db) : db_(db) {}
  // InstalledCellDialogs is asked at each call rather than once, so dialogs installed after the
  // grid was made are used too. EditPlace alone does not forward.
  bool EditName(QWidget* parent, editing::NameParts* name) override {
    return InstalledCellDialogs().EditName(parent, name);
  }
  bool EditNote(QWidget* parent, int caption, std::u16string* note) override {
    return InstalledCellDialogs().EditNote(parent, caption, note);
  }
  bool EditDate(QWidget* parent, int kind, DateValue* value) override {
    return InstalledCellDialogs().EditDate(parent, kind, value);
  }
  bool EditPlace(QWidget* parent, int kind, PlaceValue* value) override {
    return CPlaceDlg(parent, kind, value, db_, false).exec() == QDialog::Accepted;
  }
  bool EditSourceRef(QWidget* parent, SourceRefValue* value) override {
    return InstalledCellDialogs().EditSourceRef(parent, value);
  }

 private:
  family::Database& db_;
};

// The grid keeps a reference to the page's vector, not a copy: what is edited here is what
// CCDStoryDlg::StorePage hands to the session.
CCityNamesGridWnd::CCityNamesGridWnd(std::vector<settlement::NameRow>& rows, family::Database& db, QWidget* parent)
    : CQVNSimpleGridWnd(parent), rows_(rows), dialogs_(std::make_unique<NameDialogs>(db)) {
  setObjectName(QStringLiteral("28622"));
  std::vector<int> ids;
  for (const auto& [id, width] : kNameColumns) ids.push_back(id);
  auto* model = new RowsGridModel<settlement::NameRow>(
      rows_, ids, [](const settlement::NameRow& r, int id) { return name_cell(r, id, 0); },
      [](settlement::NameRow& r, int id, const cells::GridCell& cell) {
        // All columns are editable, yet only the name cell writes back. The county, country and
        // note are parts of the same place value, so an edit of them is kept through the name cell
        // and their text is derived again on reading.
        if (id == txt::kSettlementName) r.value = cell.place;
      },
      this);
  model->SetEditable(ids);
  // The main name stands out.
  model->SetBold([](int row, int id) { return row == 0 && id == txt::kSettlementName; });
  InitColumns(model, kNameColumns);
  SetShownRows(5);
  setItemDelegate(new CGridCellDelegate(*dialogs_, this));
}

// Defined here because the unique_ptr needs the complete NameDialogs to delete it, and the header
// only declares that class.
CCityNamesGridWnd::~CCityNamesGridWnd() = default;

// The row goes into the vector first and the model is reloaded before the focus moves, since the
// new cell does not exist for the view until then. With three names the new row is index 3.
void CCityNamesGridWnd::Add() {
  rows_.push_back(settlement::NameRow());
  Model().Reload();
  FocusCell(RowCount() - 1, txt::kSettlementName);
  setFocus();
  EditFocused();
}

void CCityNamesGridWnd::EditFocused() {
  if (RowCount() == 0) return;
  QModelIndex at = currentIndex();
  // With no current cell, editing starts at the first name instead of doing nothing.
  if (!at.isValid()) at = Model().index(0, 0);
  setCurrentIndex(at);
  edit(at);
}

void CCityNamesGridWnd::RemoveFocused() {
  const int row = FocusedRow();
  if (row < 0) return;
  if (!IsRowEmpty(row) && !ask(txt::kConfirmRemoveEntry)) return;
  // Read before the row is erased, because erasing may move the current index. An invalid index
  // has column -1, which becomes 0.
  const int column = std::max(0, currentIndex().column());
  Model().EraseRow(row);
  // The focus stays at the same position, or moves up when the last row went: removing row 2 of
  // three leaves two rows, and min(2, 1) gives row 1.
  if (RowCount() > 0) setCurrentIndex(Model().index(std::min(row, RowCount() - 1), column));
  emit rowsChanged();
}

void CCityNamesGridWnd::MoveFocused(bool up) { MoveFocusedRow(up); }

void CCityNamesGridWnd::BuildContextMenu(QMenu& menu, int row) {
  QAction* add = AddItem(menu, txt::kRowAdd, true);
  // A menu opened outside the rows offers Add as its default, matching what a double click there
  // does.
  if (row < 0) menu.setDefaultAction(add);
  AddItem(menu, txt::kRowEdit, FocusedRow() >= 0, false);
  AddItem(menu, txt::kRowRemove, FocusedRow() >= 0);
}

bool CCityNamesGridWnd::OnContextMenuCommand(int command, int /*row*/) {
  switch (command) {
    case txt::kRowAdd:
      Add();
      return true;
    case txt::kRowEdit:
      EditFocused();
      return true;
    case txt::kRowRemove:
      RemoveFocused();
      return true;
    default:
      return false;
  }
}

// A double click on the empty area adds a name; one on a cell goes to the base class.
void CCityNamesGridWnd::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && !indexAt(event->position().toPoint()).isValid()) {
    Add();
    return;
  }
  CQVNSimpleGridWnd::mouseDoubleClickEvent(event);
}

// --- CCDTabDlg -----------------------------------------------------------------------------

CCDTabDlg::CCDTabDlg(int caption_id, CCityDataDlg& owner, QWidget* parent)
    : QWidget(parent), owner_(owner), caption_id_(caption_id) {}

// --- CCDStoryDlg ---------------------------------------------------------------------------

CCDStoryDlg::CCDStoryDlg(CCityDataDlg& owner, QWidget* parent) : CCDTabDlg(txt::kSettlementData, owner, parent) {
  setObjectName(QStringLiteral("28620"));
  grid_ = new CCityNamesGridWnd(names_, owner.Db(), this);
  names_label_ = pagegrid::make_label(this, grid_);
  buttons_ = new RowButtons({txt::kRowAdd, txt::kRowRemove, txt::kRowEdit, txt::kRowMoveUp, txt::kRowMoveDown}, this);
  buttons_->Button(txt::kRowEdit)->setIcon(icons::row_command(txt::kEditField));
  buttons_->Button(txt::kRowAdd)->setObjectName(QStringLiteral("28632"));
  buttons_->Button(txt::kRowRemove)->setObjectName(QStringLiteral("28633"));
  buttons_->Button(txt::kRowEdit)->setObjectName(QStringLiteral("28639"));
  buttons_->Button(txt::kRowMoveUp)->setObjectName(QStringLiteral("28634"));
  buttons_->Button(txt::kRowMoveDown)->setObjectName(QStringLiteral("28635"));
  connect(buttons_->Button(txt::kRowAdd), &QToolButton::clicked, grid_, &CCityNamesGridWnd::Add);
  connect(buttons_->Button(txt::kRowRemove), &QToolButton::clicked, grid_, &CCityNamesGridWnd::RemoveFocused);
  connect(buttons_->Button(txt::kRowEdit), &QToolButton::clicked, grid_, &CCityNamesGridWnd::EditFocused);
  connect(buttons_->Button(txt::kRowMoveUp), &QToolButton::clicked, grid_, [this] { grid_->MoveFocused(true); });
  connect(buttons_->Button(txt::kRowMoveDown), &QToolButton::clicked, grid_, [this] { grid_->MoveFocused(false); });
  // Adding, removing or moving rows changes which commands make sense, so the grid's signal drives
  // the buttons.
  connect(grid_, &CQVNSimpleGridWnd::rowsChanged, this, &CCDStoryDlg::UpdateButtons);

  latitude_ = new QLineEdit(this);
  latitude_->setObjectName(QStringLiteral("28624"));
  longitude_ = new QLineEdit(this);
  longitude_->setObjectName(QStringLiteral("28626"));
  latitude_label_ = pagegrid::make_label(this, latitude_);
  longitude_label_ = pagegrid::make_label(this, longitude_);
  latitude_label_->setWordWrap(false);
  longitude_label_->setWordWrap(false);
  for (QLineEdit* edit : {latitude_, longitude_}) {
    // Twelve characters and a little room.
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 13 + 12);
    // Typing only: loaded text ("N47.5" from an import) stays as it is.
    connect(edit, &QLineEdit::textEdited, this, [this, edit](const QString& typed) { Filter(edit, typed); });
  }
  map_ = tool_button(this, icons::web_map(), QStringLiteral("28627"));
  map_->setIconSize(QSize(48, 18));
  map_->setAutoRaise(false);
  connect(map_, &QToolButton::clicked, this, &CCDStoryDlg::OnWebMap);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(pagegrid::title_row(names_label_, buttons_));
  layout->addWidget(grid_, 2);
  auto* where = new QHBoxLayout;
  where->addWidget(latitude_label_);
  where->addWidget(latitude_);
  where->addSpacing(12);
  where->addWidget(longitude_label_);
  where->addWidget(longitude_);
  where->addStretch(1);
  where->addWidget(map_);
  layout->addLayout(where);
  // The tree is optional twice over: no factory may be installed, and an installed one may return
  // null. The services passed on are null when the window has no frame.
  if (CCityDataDlg::StoryFactory()) story_ = CCityDataDlg::StoryFactory()(owner.Db(), owner.Services(), this);
  if (story_) {
    // The tree is given pointers to the session's own documents. It is filled later, when the
    // window's constructor calls RefillPage.
    story_->SetDocuments(owner.Session().id(), &owner.Session().working(), &owner.Session().unchanged());
    layout->addWidget(story_, 3);
  } else {
    layout->addStretch(1);
  }
  Relocalise();
}

// Each field has its own remembered text, against which growth is measured. A thirteenth character
// typed after twelve is refused and the old text returns; deleting one from a stored text of
// fifteen leaves fourteen, which is over the limit but shorter than before, and so is accepted.
void CCDStoryDlg::Filter(QLineEdit* edit, const QString& typed) {
  QString& before = edit == latitude_ ? typed_latitude_ : typed_longitude_;
  bool dropped = false;
  QString kept = qtext::qs(settlement::filter_coordinate(qtext::us(typed), &dropped));
  // Typing stops at twelve characters; a longer stored text is not cut.
  if (kept.size() > static_cast<qsizetype>(settlement::kCoordinateChars) && kept.size() > before.size()) {
    kept = before;
    dropped = true;
  }
  before = kept;
  // An accepted text is left alone, since setting it again would throw the cursor to the end in
  // the middle of typing. The setText below does not come back here, because textEdited is sent
  // for user edits only.
  if (!dropped) return;
  edit->setText(kept);
  edit->setCursorPosition(static_cast<int>(kept.size()));
}

int CCDStoryDlg::StorePage() {
  // An empty row left by an Add whose dialog was cancelled is no name.
  if (grid_->hasFocus() || grid_->isAncestorOf(QApplication::focusWidget())) grid_->RemoveRowIfEmpty(-1);
  settlement::Session& s = owner_.Session();
  // The steps stop at the first failure, so g_last_error still belongs to the step that failed.
  // Whatever was stored before it stays in the working copy.
  if (s.store_names(names_) || s.store_coordinates(qtext::us(latitude_->text()), qtext::us(longitude_->text())))
    return 1;
  // The tree comes last, and its result becomes that of the page; without a tree there is nothing
  // more to fail.
  return story_ ? story_->SaveToDocument() : 0;
}

// Replaces what the fields show with the session's state, so edits not yet stored by StorePage are
// lost.
void CCDStoryDlg::RefillPage() {
  core::BusyScope busy;
  settlement::Session& s = owner_.Session();
  names_ = s.names();
  grid_->Model().Reload();
  latitude_->setText(qtext::qs(s.latitude()));
  longitude_->setText(qtext::qs(s.longitude()));
  // setText sends no textEdited, so the remembered texts are set by hand. Left empty, they would
  // make the first deletion in a loaded text of fifteen characters look like growth from zero, and
  // Filter would put back an empty field.
  typed_latitude_ = latitude_->text();
  typed_longitude_ = longitude_->text();
  if (story_) story_->Reload();
  UpdateButtons();
}

void CCDStoryDlg::UpdateButtons() {
  const editing::GridButtons rules = editing::grid_buttons(grid_->FocusedRow(), grid_->RowCount());
  buttons_->Update(rules, false, false);
  buttons_->Button(txt::kRowEdit)->setEnabled(rules.edit);
  if (story_) story_->UpdateButtons();
}

void CCDStoryDlg::Relocalise() {
  names_label_->setText(qtext::plain(txt::kSettlementNames));
  latitude_label_->setText(qtext::plain(txt::kSettlementLatitude));
  longitude_label_->setText(qtext::plain(txt::kSettlementLongitude));
  map_->setToolTip(qtext::plain(txt::kSettlementWebMap));
  map_->setAccessibleName(qtext::plain(txt::kSettlementWebMap));
  buttons_->Relocalise();
  grid_->ApplyColumns(false);
  if (story_) story_->Relocalise();
}

void CCDStoryDlg::OnWebMap() {
  // The address is made from what the page shows now, not from the session, so edits not yet
  // stored count. Row 0 is the main name; without rows the name is empty.
  const std::u16string first = grid_->RowCount() > 0 ? grid_->Model().Cell(0, txt::kSettlementName).text : u"";
  const std::string address =
      settlement::map_address(qtext::us(latitude_->text()), qtext::us(longitude_->text()), first);
  // Every part is encoded already: the address goes to the opener whole.
  const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(address), QUrl::StrictMode);
  // Strict parsing makes a malformed address invalid, and then nothing is opened.
  if (url.isValid() && CCityDataDlg::Opener()) CCityDataDlg::Opener()(url);
}

// --- CCDRefsDlg ----------------------------------------------------------------------------

CCityPersonsGridWnd::CCityPersonsGridWnd(std::vector<settlement::PersonRow>& rows, std::function<void()> edit,
                                         QWidget* parent)
    : CQVNSimpleGridWnd(parent), edit_(std::move(edit)) {
  setObjectName(QStringLiteral("28647"));
  std::vector<int> ids;
  for (const auto& [id, width] : kPersonColumns) ids.push_back(id);
  auto* model = new RowsGridModel<settlement::PersonRow>(
      rows, ids,
      [](const settlement::PersonRow& r, int id) {
        switch (id) {
          case txt::kSettlementPersonName:
            return cells::text_cell(r.name);
          case txt::kSettlementPersonLived:
            return cells::text_cell(r.lived);
          case txt::kSettlementPersonParents:
            return cells::text_cell(r.parents);
          default:
            return cells::text_cell(u"");
        }
      },
      nullptr, this);
  // The sex is shown by an icon alone; a person whose sex is neither male nor female gets none.
  model->SetIcons([](const settlement::PersonRow& r, int id) {
    if (id != txt::kSettlementPersonSex) return QIcon();
    return r.sex == settlement::PersonRow::Sex::kMale     ? icons::male()
           : r.sex == settlement::PersonRow::Sex::kFemale ? icons::female()
                                                          : QIcon();
  });
  InitColumns(model, kPersonColumns);
  SetShownRows(12);
  // No cell is edited in place, which leaves the double click free to open the person's window.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index.isValid()) edit_();
  });
}

void CCityPersonsGridWnd::BuildContextMenu(QMenu& menu, int row) {
  QAction* edit = AddItem(menu, txt::kRowEdit, FocusedRow() >= 0, false);
  // Edit is the default only when the menu was opened on a row, as a double click on a row does
  // the same.
  if (row >= 0) menu.setDefaultAction(edit);
}

bool CCityPersonsGridWnd::OnContextMenuCommand(int command, int /*row*/) {
  if (command != txt::kRowEdit) return false;
  edit_();
  return true;
}

CCDRefsDlg::CCDRefsDlg(CCityDataDlg& owner, QWidget* parent) : CCDTabDlg(txt::kSettlementLinkedPersons, owner, parent) {
  setObjectName(QStringLiteral("28645"));
  grid_ = new CCityPersonsGridWnd(
      rows_, [this] { OnEdit(); }, this);
  label_ = pagegrid::make_label(this, grid_);
  edit_ = tool_button(this, icons::row_command(txt::kEditFullRecord), QStringLiteral("28659"));
  connect(edit_, &QToolButton::clicked, this, &CCDRefsDlg::OnEdit);
  connect(grid_, &CQVNSimpleGridWnd::rowsChanged, this, &CCDRefsDlg::UpdateButtons);

  auto* layout = new QVBoxLayout(this);
  auto* title = new QHBoxLayout;
  title->addWidget(label_, 1);
  title->addWidget(edit_, 0, Qt::AlignRight | Qt::AlignBottom);
  layout->addLayout(title);
  layout->addWidget(grid_, 1);
  Relocalise();
}

void CCDRefsDlg::RefillPage() {
  core::BusyScope busy;
  // The rows and the grid are refreshed together because OnEdit uses the grid's row number as an
  // index into rows_.
  rows_ = owner_.Session().persons();
  grid_->Model().Reload();
  UpdateButtons();
}

void CCDRefsDlg::UpdateButtons() { edit_->setEnabled(grid_->FocusedRow() >= 0); }

void CCDRefsDlg::Relocalise() {
  label_->setText(qtext::plain(txt::kSettlementLinkedPersonsTitle));
  edit_->setToolTip(qtext::plain(txt::kRowEdit));
  edit_->setAccessibleName(qtext::plain(txt::kRowEdit));
  grid_->ApplyColumns(false);
}

void CCDRefsDlg::OnEdit() {
  const int row = grid_->FocusedRow();
  // The index is checked against the vector as well, and a row without a positive person id opens
  // nothing.
  if (row >= 0 && static_cast<size_t>(row) < rows_.size() && rows_[row].person > 0)
    owner_.OpenPerson(rows_[row].person);
}

// --- CCityDataDlg --------------------------------------------------------------------------

CCityDataDlg::StoryPartFactory& CCityDataDlg::StoryFactory() { return story_factory(); }

// The frame is held by a QPointer, so this turns null by itself once the frame is destroyed.
AppServices* CCityDataDlg::Services() { return frame_.data(); }
CCityDataDlg::UrlOpener& CCityDataDlg::Opener() { return url_opener(); }
void CCityDataDlg::SetStoryPartFactory(StoryPartFactory factory) { story_factory() = std::move(factory); }
// An empty opener is replaced here, which keeps OnWebMap working after a caller resets it.
void CCityDataDlg::SetUrlOpener(UrlOpener opener) { url_opener() = opener ? std::move(opener) : desktop_opener; }

CCityDataDlg::CCityDataDlg(family::Database& db, int city_id, int cascade, CMainFrame* frame)
    : QWidget(nullptr, Qt::Window), db_(db), session_(db, city_id), frame_(frame) {
  // The slot matters only to Open, which places the window; the constructor does no placing.
  static_cast<void>(cascade);
  setObjectName(QStringLiteral("CCityDataDlg"));
  setWindowIcon(icons::application());
  {
    core::BusyScope busy;
    // A settlement that cannot be copied shows as an empty window.
    if (session_.load()) model::tell(failure_text(g_last_error));
  }
  commands_ = new CommandRegistry(this);
  connect(commands_, &CommandRegistry::triggered, this, [this](int id) {
    if (id == kClose) OnClose();
  });
  menu_bar_ = new QMenuBar(this);
  QMenu* file = menu_bar_->addMenu(QString());
  file->setProperty(kTextIdProperty, txt::kFileMenu);
  file->addAction(commands_->action(kClose));

  tabs_ = new QTabWidget(this);
  story_page_ = new CCDStoryDlg(*this, tabs_);
  refs_page_ = new CCDRefsDlg(*this, tabs_);
  tabs_->addTab(story_page_, QString());
  tabs_->addTab(refs_page_, QString());
  // Both pages are filled from the session loaded above, before the window is ever shown.
  story_page_->RefillPage();
  refs_page_->RefillPage();
  // Connected only after the tabs are added, because adding the first one already changes the
  // current index and would run OnTabChanged on a half-built window.
  connect(tabs_, &QTabWidget::currentChanged, this, &CCityDataDlg::OnTabChanged);

  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(menu_bar_);
  layout->addWidget(tabs_, 1);

  // Rebuilt or committed elsewhere: found again once the loop turns.
  connect(&notices_, &ChangeNotices::settlementsChanged, this, [this] {
    if (destroyed_ || closing_ || refind_pending_) return;
    // Several notices in a row lead to one lookup: the flag holds until OnFamilyChanged clears it.
    // A notice arriving while the window closes, for instance during its own commit, is ignored.
    refind_pending_ = true;
    QMetaObject::invokeMethod(this, &CCityDataDlg::OnFamilyChanged, Qt::QueuedConnection);
  });
  // The signal covers the whole application, so only focus arriving in this window refreshes its
  // buttons.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now && now->window() == this) UpdateButtons();
  });

  Relocalise();
  resize(std::max(sizeHint().width(), 620), std::max(sizeHint().height(), 600));
}

CCityDataDlg::~CCityDataDlg() {
  // Destroy has already unregistered a window that closed normally; this covers one deleted
  // directly.
  if (!destroyed_ && frame_) frame_->Registry().unregister_city(this);
  // Set before the pages are deleted, so that UpdateButtons returns early. The focus signal is cut
  // for the same reason: deleting a focused child moves the focus.
  destroyed_ = true;
  disconnect(qApp, nullptr, this, nullptr);
  // The pages go while the session they show is still here.
  delete tabs_;
  tabs_ = nullptr;
}

CCityDataDlg* CCityDataDlg::Open(CMainFrame& frame, int city_id, int cascade) {
  // No window is made over a closed database, so callers must expect null.
  if (!frame.Db().is_open()) return nullptr;
  auto* window = new CCityDataDlg(frame.Db(), city_id, cascade, &frame);
  placement::show_cascaded(window, cascade);
  return window;
}

void CCityDataDlg::bring_to_front() {
  // Raising alone would leave a minimized window in the task bar, so it is restored first.
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void CCityDataDlg::minimize() { showMinimized(); }

void CCityDataDlg::OnTabChanged(int index) {
  // The page left stores itself; one that cannot stays shown.
  if (shown_page_ == 0 && index != 0 && story_page_->StorePage()) {
    model::tell(failure_text(g_last_error));
    // The tab has already switched when this runs, so it is switched back. The blocker keeps that
    // from calling OnTabChanged again, and shown_page_ stays 0 because the page was never really
    // left.
    const QSignalBlocker block(tabs_);
    tabs_->setCurrentIndex(0);
    return;
  }
  shown_page_ = index;
  UpdateButtons();
}

bool CCityDataDlg::OnClose() {
  if (destroyed_) return true;
  // A message box or the commit may let a second close request in; it is told the window is still
  // there instead of starting another commit.
  if (closing_) return false;
  closing_ = true;
  // The program is ending and nobody can answer: the window never stays;
  // what could not be kept is named in the trace.
  const bool ending = core::stopped_asking();
  // What could not be kept: true when the window stays.
  const auto stays = [this, ending](const char* what) {
    if (ending) {
      trace::error("settlement window", "the %s of settlement %d could not be kept at the end", what, record_id());
      return false;
    }
    // Cleared so that the user can mend the problem and close again.
    closing_ = false;
    return true;
  };
  // The page is stored before changed() is asked, otherwise edits still in the fields would not
  // count as a change and would be dropped.
  if (story_page_->StorePage()) {
    model::tell(failure_text(g_last_error));
    if (stays("story tree")) return false;
  }
  if (!session_.changed()) {
    // Nothing to write: what the tree took in the store goes back.
    Destroy(true);
    return true;
  }
  {
    core::BusyScope busy;
    if (session_.commit()) {
      // The window keeps the edits; the user is told why it stays.
      const int code = failure_text(g_last_error);
      model::tell(code);
      if (stays("edits")) return false;
      Destroy(true);
      return true;
    }
  }
  // The tree hears of the commit before the window goes; Destroy(false) then leaves out the
  // discard.
  if (CCityStoryPart* story = story_page_->StoryPart()) story->Committed();
  Destroy(false);
  return true;
}

// Runs once at most. The tree is told to discard while the window still counts as alive, then the
// registry entry is freed at once, without waiting for the deletion.
void CCityDataDlg::Destroy(bool discard) {
  if (destroyed_) return;
  if (discard) {
    if (CCityStoryPart* story = story_page_->StoryPart()) story->Discarded();
  }
  destroyed_ = true;
  refind_pending_ = false;
  if (frame_) frame_->Registry().unregister_city(this);
  hide();
  // Deferred because the call often comes from this window's own close event or menu command,
  // which must return before the object disappears.
  deleteLater();
}

void CCityDataDlg::OnFamilyChanged() {
  refind_pending_ = false;
  // Checked again, since the window may have been closed between the queuing of this call and its
  // run.
  if (destroyed_ || closing_) return;
  // A rebuilt list can give the same settlement another id; the tree then needs the new id and the
  // documents handed over again.
  const int before = session_.id();
  if (session_.refind() == settlement::Session::Refind::kFound) {
    // Found again, so a later disappearance is a new event and will be asked about.
    vanished_told_ = false;
    if (session_.id() != before) {
      if (CCityStoryPart* story = story_page_->StoryPart())
        story->SetDocuments(session_.id(), &session_.working(), &session_.unchanged());
    }
    // Only the linked persons are refreshed. Refilling the first page too would overwrite what the
    // user has typed there.
    refs_page_->RefillPage();
    return;
  }
  // Gone from the list: the edits are the user's to keep or drop, never
  // dropped silently. Asked once while it stays gone.
  if (vanished_told_) return;
  // Set before the question, because the message box turns the event loop and another notice could
  // otherwise ask a second time.
  vanished_told_ = true;
  if (model::tell(txt::kSettlementVanished, nullptr, model::Buttons::KeepYesNo) == model::Answer::Yes) return;
  // The window may have been closed while the question was open.
  if (!destroyed_) Destroy(true);
}

void CCityDataDlg::OpenPerson(int person_id) {
  if (frame_ && person_id > 0) frame_->OpenPersonWindow(person_id);
}

// A settlement without a caption, such as one that failed to load, gets the general title.
void CCityDataDlg::UpdateCaption() {
  const std::u16string name = session_.caption();
  setWindowTitle(name.empty() ? qtext::plain(txt::kSettlementDataTitle) : qtext::qs(name));
}

void CCityDataDlg::Relocalise() {
  UpdateCaption();
  for (QAction* item : menu_bar_->actions()) {
    // Menus have no command of their own, so their text id travels in a property set when the menu
    // is made.
    if (QMenu* menu = item->menu()) menu->setTitle(qtext::text(menu->property(kTextIdProperty).toInt()));
  }
  for (const auto& [id, action] : commands_->actions()) uitext::set_command_texts(id, *commands_);
  // The indices follow the order of addTab in the constructor; OnTabChanged relies on the same
  // order when it takes 0 for the story page.
  tabs_->setTabText(0, qtext::plain(story_page_->CaptionId()));
  tabs_->setTabText(1, qtext::plain(refs_page_->CaptionId()));
  story_page_->Relocalise();
  refs_page_->Relocalise();
  UpdateButtons();
}

void CCityDataDlg::UpdateButtons() {
  // Signals can reach this while the window is being built or torn down, when the pages are not
  // there to update.
  if (destroyed_ || !story_page_) return;
  story_page_->UpdateButtons();
  refs_page_->UpdateButtons();
}

void CCityDataDlg::changeEvent(QEvent* event) {
  // The pages are not left to handle the language change themselves; Relocalise passes it on to
  // them.
  if (event->type() == QEvent::LanguageChange) Relocalise();
  QWidget::changeEvent(event);
}

void CCityDataDlg::closeEvent(QCloseEvent* event) {
  // The window goes through its close, which commits.
  event->ignore();
  OnClose();
}

// --- Installation --------------------------------------------------------------------------

void RegisterCityWindow(FrameParts& parts) {
  // The result may be null when the database is closed.
  parts.city_window = [](CMainFrame& frame, int id, int slot) -> shellwin::RecordWindow* {
    return CCityDataDlg::Open(frame, id, slot);
  };
  parts.add_command(cmd::kEditSettlement, [](CMainFrame& frame) {
    if (!frame.ChildView()) return;
    // Zero or less means no settlement row has the focus. The window is then asked of the frame,
    // not made by Open directly, so that it passes through the registry.
    const int id = frame.ChildView()->Cities()->GetFocusedRowId();
    if (id > 0) frame.OpenCityWindow(id);
  });
}
