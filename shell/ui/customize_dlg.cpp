/*
 * Lets the user arrange the tool bars: choose a bar, move commands between the available and the
 * current list, reorder them and set whether a button shows text. The page holds no layout of its
 * own; each action goes to the shared customize::Editor by bar and row number, and the widgets are
 * then filled again from it. List rows must therefore match the editor's rows one to one. Apply is
 * where the edited layout gets saved.
 */
#include "shell/ui/customize_dlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/main_menu.h"
#include "shell/ui/commands.h"
#include "shell/ui/qt_text.h"
#include "store/trace.h"
#include "texts/text_ids.h"

namespace {

// The commands offered for the bars: those of the main window with an image.
std::vector<int> offered_commands(CommandRegistry& commands) {
  // find() is used rather than action(), so that asking does not create actions for commands
  // nobody has registered.
  std::vector<int> ids;
  for (int id : mainmenu::frame_commands()) {
    if (QAction* a = commands.find(id); a && !a->icon().isNull()) ids.push_back(id);
  }
  return ids;
}

}  // namespace

CCustomToolbarsTab::CCustomToolbarsTab(CTabDlg* parent, customize::Editor& editor, CommandRegistry& commands)
    : CTabPage(txt::kCustomizeToolbarsPage, parent),
      editor_(editor),
      commands_(commands),
      bars_(new QComboBox(this)),
      available_(new QListWidget(this)),
      current_(new QListWidget(this)),
      text_mode_(new QComboBox(this)),
      available_label_(new QLabel(this)),
      current_label_(new QLabel(this)),
      add_(new QPushButton(this)),
      remove_(new QPushButton(this)),
      up_(new QPushButton(this)),
      down_(new QPushButton(this)),
      new_(new QPushButton(this)),
      delete_(new QPushButton(this)),
      default_(new QPushButton(this)) {
  for (QListWidget* list : {available_, current_}) {
    list->setIconSize(QSize(16, 16));
    list->setMinimumSize(230, 300);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
  }
  // Two empty entries whose order carries meaning: 0 is image only, 1 is image and text.
  // Relocalise fills in the texts.
  text_mode_->addItem(QString());
  text_mode_->addItem(QString());

  auto* top = new QHBoxLayout;
  top->addWidget(bars_, 1);
  top->addWidget(new_);
  top->addWidget(delete_);
  top->addWidget(default_);

  auto* middle = new QVBoxLayout;
  middle->addStretch(1);
  middle->addWidget(add_);
  middle->addWidget(remove_);
  middle->addStretch(1);

  auto* side = new QVBoxLayout;
  side->addStretch(1);
  side->addWidget(up_);
  side->addWidget(down_);
  side->addStretch(1);

  auto* grid = new QGridLayout(this);
  grid->addLayout(top, 0, 0, 1, 4);
  grid->addWidget(available_label_, 1, 0);
  grid->addWidget(current_label_, 1, 2);
  grid->addWidget(available_, 2, 0);
  grid->addLayout(middle, 2, 1);
  grid->addWidget(current_, 2, 2);
  grid->addLayout(side, 2, 3);
  grid->addWidget(text_mode_, 3, 2);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(2, 1);

  connect(bars_, &QComboBox::currentIndexChanged, this, [this] {
    // Filling the box changes its index too; the flag stops that from refilling the lists halfway
    // through.
    if (!filling_) RefillLists();
  });
  connect(available_, &QListWidget::currentRowChanged, this, &CCustomToolbarsTab::UpdateButtons);
  connect(current_, &QListWidget::currentRowChanged, this, [this] {
    ShowTextMode();
    UpdateButtons();
  });
  connect(available_, &QListWidget::itemDoubleClicked, this, &CCustomToolbarsTab::OnAdd);
  connect(add_, &QPushButton::clicked, this, &CCustomToolbarsTab::OnAdd);
  connect(remove_, &QPushButton::clicked, this, &CCustomToolbarsTab::OnRemove);
  connect(up_, &QPushButton::clicked, this, [this] { OnMove(true); });
  connect(down_, &QPushButton::clicked, this, [this] { OnMove(false); });
  // activated is sent only for a choice by the user, so ShowTextMode can set the index without
  // writing back to the editor.
  connect(text_mode_, &QComboBox::activated, this, &CCustomToolbarsTab::OnTextMode);
  connect(new_, &QPushButton::clicked, this, &CCustomToolbarsTab::OnNewBar);
  connect(delete_, &QPushButton::clicked, this, &CCustomToolbarsTab::OnDeleteBar);
  connect(default_, &QPushButton::clicked, this, &CCustomToolbarsTab::OnDefault);

  Relocalise();
  FillBars(0);
}

void CCustomToolbarsTab::Relocalise() {
  available_label_->setText(qtext::text(txt::kAvailableCommands));
  current_label_->setText(qtext::text(txt::kCurrentSelection));
  add_->setText(qtext::text(txt::kCustomizeAdd));
  remove_->setText(qtext::text(txt::kCustomizeRemove));
  up_->setText(qtext::text(txt::kUp));
  down_->setText(qtext::text(txt::kDown));
  new_->setText(qtext::text(txt::kCustomizeNew));
  delete_->setText(qtext::text(txt::kCustomizeDelete));
  default_->setText(qtext::text(txt::kDefault));
  text_mode_->setItemText(0, qtext::text(txt::kImageOnly));
  text_mode_->setItemText(1, qtext::text(txt::kImageAndText));
  // Bar names and rows contain translated text, so they are rebuilt with the same bar selected.
  FillBars(Bar());
}

bool CCustomToolbarsTab::OnPageEnter() {
  RefillLists();
  return true;
}

int CCustomToolbarsTab::Bar() const { return bars_->currentIndex(); }

void CCustomToolbarsTab::FillBars(int select) {
  filling_ = true;
  bars_->clear();
  for (int i = 0; i < editor_.bar_count(); ++i) {
    // The first bar has the bare name and later ones add their index, so the third bar ends in 2.
    QString name = qtext::plain(mainmenu::kFirstToolbar);
    if (i > 0) name += QString::number(i);
    bars_->addItem(name);
  }
  // An index out of range, including the -1 of an empty box, selects the first bar.
  bars_->setCurrentIndex(select >= 0 && select < editor_.bar_count() ? select : 0);
  filling_ = false;
  RefillLists();
}

// Rebuilds both lists for the chosen bar, then selects the given row of the current list; a row
// out of range selects nothing.
void CCustomToolbarsTab::RefillLists(int select_current) {
  filling_ = true;
  const int bar = Bar();
  current_->clear();
  // A command shows its image and plain text; a separator only its name.
  const auto add_row = [this](QListWidget* list, int id) {
    QAction* a = id == customize::kSeparator ? nullptr : commands_.find(id);
    const QString text = id == customize::kSeparator ? qtext::text(txt::kSeparator) : qtext::plain(id);
    list->addItem(new QListWidgetItem(a ? a->icon() : QIcon(), text));
  };
  for (const customize::Row& row : editor_.current_rows(bar)) add_row(current_, row.id);
  available_->clear();
  for (int id : editor_.available_rows(bar)) add_row(available_, id);
  // Cleared before the selection is made, because UpdateButtons does nothing while the flag is
  // set.
  filling_ = false;
  SelectCurrent(select_current);
  // Called directly as well, since no signal comes when no row gets selected.
  ShowTextMode();
  UpdateButtons();
}

// Also moves the focus to the current list, so the keyboard carries on from the row just added or
// moved.
void CCustomToolbarsTab::SelectCurrent(int row) {
  if (row < 0 || row >= current_->count()) return;
  current_->setCurrentRow(row);
  current_->scrollToItem(current_->item(row));
  current_->setFocus();
}

// Shows the mode of the selected command. A separator or no selection gives index -1, which leaves
// the box blank; the check row >= 0 must come first, as at() would throw for a negative row cast
// to size_t.
void CCustomToolbarsTab::ShowTextMode() {
  const int row = current_->currentRow();
  const bool command = row >= 0 && editor_.current_rows(Bar()).at(static_cast<size_t>(row)).id != customize::kSeparator;
  text_mode_->setCurrentIndex(command ? (editor_.has_text(Bar(), row) ? 1 : 0) : -1);
}

// The editor decides what is possible from the bar and both selected rows, where -1 means no
// selection.
void CCustomToolbarsTab::UpdateButtons() {
  if (filling_) return;
  const customize::ButtonStates s = editor_.buttons(Bar(), available_->currentRow(), current_->currentRow());
  add_->setEnabled(s.add);
  remove_->setEnabled(s.remove);
  up_->setEnabled(s.up);
  down_->setEnabled(s.down);
  text_mode_->setEnabled(s.text_mode);
  delete_->setEnabled(s.delete_bar);
  new_->setEnabled(s.new_bar);
}

void CCustomToolbarsTab::OnAdd() {
  // A negative result means nothing was added, and the lists stay as they are. Otherwise it is the
  // new row, which is selected so that the next command can follow it.
  const int row = editor_.add(Bar(), available_->currentRow());
  if (row >= 0) RefillLists(row);
}

void CCustomToolbarsTab::OnRemove() {
  if (editor_.remove(Bar(), current_->currentRow())) RefillLists();
}

// The selection follows the moved row, so repeated clicks carry the same entry further.
void CCustomToolbarsTab::OnMove(bool up) {
  const int row = current_->currentRow();
  const int moved = up ? editor_.move_up(Bar(), row) : editor_.move_down(Bar(), row);
  if (moved >= 0) RefillLists(moved);
}

// The rows look the same in both modes, so no refill is needed.
void CCustomToolbarsTab::OnTextMode(int index) {
  const int row = current_->currentRow();
  editor_.set_has_text(Bar(), row, index == 1);
}

void CCustomToolbarsTab::OnNewBar() {
  const int bar = editor_.new_bar();
  // The new bar is selected at once; a negative result leaves the bars unchanged.
  if (bar >= 0) FillBars(bar);
}

void CCustomToolbarsTab::OnDeleteBar() {
  if (editor_.delete_bar(Bar())) FillBars(0);
}

void CCustomToolbarsTab::OnDefault() {
  editor_.reset();
  // Stays on the same bar if it still exists. With index 2 selected and two bars left after the
  // reset, FillBars falls back to the first.
  FillBars(Bar());
}

// The page reads the editor while it is being constructed, so editor_ must be initialised before
// page_. The lambda holds the registry by reference, so the registry has to outlive the dialog.
CCustomizeDlg::CCustomizeDlg(QWidget* parent, CommandRegistry& commands)
    : CTabDlg(parent),
      editor_(customize::load(), [&commands](int id) { return commands.find(id) != nullptr; },
              offered_commands(commands)),
      page_(new CCustomToolbarsTab(this, editor_, commands)) {
  AddPage(page_, txt::kCustomizeToolbarsPage);
  Relocalise();
}

void CCustomizeDlg::Relocalise() {
  CTabDlg::Relocalise();
  setWindowTitle(qtext::plain(txt::kCustomizeTitle));
  page_->Relocalise();
}

bool CCustomizeDlg::Apply() {
  // save returns true on failure. The error is only traced, and Apply reports success either way.
  if (customize::save(editor_.layout())) trace::error("settings", "cannot store the tool-bar layout");
  return true;
}
