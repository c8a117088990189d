/*
 * Lets the user pick the program for a document from a list that joins stored programs with those
 * registered for common file types. The constructor loads the stored commands, adds the registered
 * ones and fills the list; OnAdd, OnRemove and OnEdit then change commands_. Row numbers in the
 * list serve as indexes into commands_, so the two must keep the same order. Selecting a row
 * copies its command line to chosen_, which the caller reads once the dialog has closed. A second
 * small dialog edits one command line and hands back the new text only after OK.
 */
#include "shell/ui/choose_program_dlg.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/shell.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/small_controls.h"
#include "store/last_error.h"
#include "store/trace.h"
#include "texts/text_ids.h"

namespace {

constexpr int kColumnWidth = 320;

// The buffer starts zeroed and has one unit more than the longest command line, so it reads as an
// empty string when nothing is written to it.
std::u16string registered_command(const char16_t* extension) {
  char16_t command[progcmd::kMaxCommandLine + 1] = {};
  KeepLastError keep;
  osutil::open_command_for_extension(command, std::size(command), extension, nullptr);
  return command;
}

// Returns an empty string on cancel, which OnAdd takes as "do nothing".
QString choose_executable(QWidget* parent) {
  QFileDialog dialog(parent, qtext::plain(txt::kAdd), QStringLiteral("/usr/bin"));
  // A platform's native dialog need not honour the QDir filter set below, so Qt's own is used.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  // Programs only: folders to walk through and executable files.
  dialog.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().constFirst();
}

// The picture of a desktop entry's icon: a file, or a name of the icon theme;
// programs without one get the generic program picture.
QIcon picture_of(const progcmd::ProgramLook& look, const QStyle* style) {
  const QString icon = qtext::qs(look.icon);
  QIcon picture;
  // An absolute path is used only if the file exists; other text, such as "text-editor", is looked
  // up in the icon theme. Both ways can leave the picture null, and the generic one then takes
  // over, with the style's file icon behind it for themes that lack it.
  if (QFileInfo(icon).isAbsolute()) {
    if (QFileInfo::exists(icon)) picture = QIcon(icon);
  } else if (!icon.isEmpty()) {
    picture = QIcon::fromTheme(icon);
  }
  if (picture.isNull())
    picture = QIcon::fromTheme(QStringLiteral("application-x-executable"), style->standardIcon(QStyle::SP_FileIcon));
  return picture;
}

}  // namespace

// Returns a reference to a static, so assigning to it replaces the lookup for later dialogs. The
// constructor reads it, so a replacement must be in place before the dialog is made.
CGetViewCommandDlg::OpenCommand& CGetViewCommandDlg::open_command() {
  static OpenCommand command = registered_command;
  return command;
}

// Replaceable in the same way, but read at each OnAdd, so a new chooser also works for a dialog
// that is already open.
CGetViewCommandDlg::ProgramChooser& CGetViewCommandDlg::program_chooser() {
  static ProgramChooser chooser = choose_executable;
  return chooser;
}

CGetViewCommandDlg::CGetViewCommandDlg(QWidget* parent) : QDialog(parent), list_(new CKeepSelListCtrl(this)) {
  commands_.Load();
  setWindowTitle(qtext::text(txt::kChooseProgram));

  auto* outer = new QVBoxLayout(this);
  auto* message = new QLabel(qtext::text(txt::kNoProgramForExtension), this);
  message->setWordWrap(true);
  outer->addWidget(message);

  auto* middle = new QHBoxLayout;
  list_->MakeSimpleList(kColumnWidth);
  list_->setMinimumHeight(200);
  middle->addWidget(list_, 1);
  auto* side = new QVBoxLayout;
  auto* add = new QPushButton(qtext::plain(txt::kAdd), this);
  remove_ = new QPushButton(qtext::plain(txt::kProgramRemove), this);
  edit_ = new QPushButton(qtext::plain(txt::kProgramEdit), this);
  for (QPushButton* b : {add, remove_, edit_}) {
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter would press the
    // focused one. Switching that off here keeps Enter for OK.
    b->setAutoDefault(false);
    side->addWidget(b);
  }
  side->addStretch(1);
  middle->addLayout(side);
  outer->addLayout(middle, 1);

  auto* hint = new QLabel(qtext::text(txt::kChooseProgramHelp), this);
  hint->setWordWrap(true);
  outer->addWidget(hint);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(qtext::plain(txt::kOk), QDialogButtonBox::AcceptRole);
  buttons->addButton(qtext::plain(txt::kCancel), QDialogButtonBox::RejectRole);
  ok->setDefault(true);
  outer->addWidget(buttons);

  connect(buttons, &QDialogButtonBox::accepted, this, &CGetViewCommandDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CGetViewCommandDlg::reject);
  connect(add, &QPushButton::clicked, this, &CGetViewCommandDlg::OnAdd);
  connect(remove_, &QPushButton::clicked, this, &CGetViewCommandDlg::OnRemove);
  connect(edit_, &QPushButton::clicked, this, &CGetViewCommandDlg::OnEdit);
  // Connected before the first FillList, so that the row it selects already sets chosen_. When the
  // selection becomes empty the buttons are disabled but chosen_ keeps its last value.
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] {
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    const bool any = !selected.isEmpty();
    remove_->setEnabled(any);
    edit_->setEnabled(any);
    if (any) chosen_ = commands_.At(list_->indexOfTopLevelItem(selected.constFirst())).command_line;
  });

  // The programs registered for the common types, new at every opening.
  commands_.AddGenerated(open_command(), progcmd::describe_program,
                         [this](const progcmd::ProgramLook& look) { return AddImage(look); });
  FillList();
  // The size hint counts only where it exceeds 480 by 380: a hint of 520 by 300 opens the dialog
  // at 520 by 380.
  resize(sizeHint().expandedTo(QSize(480, 380)));
}

// Returns the index of the picture just stored, 0 for the first. Pictures are only ever appended
// to images_, so an index handed out stays valid while the dialog lives.
int CGetViewCommandDlg::AddImage(const progcmd::ProgramLook& look) {
  images_.push_back(picture_of(look, style()));
  return static_cast<int>(images_.size()) - 1;
}

// Generated commands take their picture from images_ by index, after a range check. The others go
// through added_icons_, keyed by command line, so a program is described once and found in the map
// at later refills.
QIcon CGetViewCommandDlg::IconOf(const progcmd::Command& command) {
  if (command.generated && command.icon_index >= 0 && static_cast<size_t>(command.icon_index) < images_.size())
    return images_[command.icon_index];
  // An added program's stored index belongs to the opening it was added in;
  // its picture is looked up again from the program.
  auto it = added_icons_.find(command.command_line);
  if (it == added_icons_.end())
    it = added_icons_.emplace(command.command_line, picture_of(progcmd::describe_program(command.command_line), style()))
             .first;
  return it->second;
}

// Adds one row per command in the order of All(), because the handlers pass the row number back to
// commands_. Sorting the rows in the widget would make them act on the wrong program.
void CGetViewCommandDlg::FillList() {
  list_->clear();
  for (const progcmd::Command& command : commands_.All()) {
    auto* item = new QTreeWidgetItem(list_);
    item->setText(0, qtext::qs(command.name));
    item->setIcon(0, IconOf(command));
    item->setToolTip(0, qtext::qs(command.command_line));
  }
  // Each refill goes back to the first row, whichever row was current before.
  if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));
  // Set here as well as in the selection handler, since an empty list selects nothing and may send
  // no signal.
  const bool any = !list_->selectedItems().isEmpty();
  remove_->setEnabled(any);
  edit_->setEnabled(any);
}

void CGetViewCommandDlg::OnAdd() {
  const QString path = program_chooser()(this);
  if (path.isEmpty()) return;
  const std::u16string line = progcmd::command_line_for_program(qtext::us(path));
  // A command line already present is not appended a second time; the list is merely filled again.
  if (!commands_.Contains(line)) {
    progcmd::ProgramLook look = progcmd::describe_program(line);
    look.name.resize(std::min(look.name.size(), progcmd::kMaxAddedName));
    const int image = AddImage(look);
    // AddImage has just pushed this picture, so back() is the right one. Storing it under the
    // command line spares IconOf from describing the program again.
    added_icons_[line] = images_.back();
    (void)commands_.Append({line, look.name, image, false});
  }
  FillList();
}

void CGetViewCommandDlg::OnRemove() {
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  if (selected.isEmpty()) return;
  (void)commands_.Remove(list_->indexOfTopLevelItem(selected.constFirst()));
  FillList();
}

// Edits the selected command in place without refilling the list, so the selection stays where it
// is.
void CGetViewCommandDlg::OnEdit() {
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  if (selected.isEmpty()) return;
  const int index = list_->indexOfTopLevelItem(selected.constFirst());
  CEditViewCommandDlg dialog(commands_.At(index).command_line, this);
  if (dialog.exec() != QDialog::Accepted) return;
  // A refused change ends here, with the tool tip and chosen_ still matching the stored command.
  if (!commands_.SetCommandLine(index, dialog.CommandLine())) return;
  selected.constFirst()->setToolTip(0, qtext::qs(commands_.At(index).command_line));
  // The selection has not changed, so no signal updates chosen_; without this line the caller
  // would get the command line from before the edit.
  chosen_ = commands_.At(index).command_line;
}

void CGetViewCommandDlg::accept() {
  // Save returns true on failure. That is only traced, and the dialog still closes with the choice
  // intact.
  if (commands_.Save()) trace::error("Commands", "the programs could not be stored");
  QDialog::accept();
}

void CGetViewCommandDlg::GetCommandLine(char16_t* buffer, size_t size) const {
  if (!buffer || size == 0) return;
  // One unit is kept for the terminator: with "view %f" (7 units) and a size of 5, n is 4 and the
  // buffer receives "view" and the zero.
  const size_t n = std::min(chosen_.size(), size - 1);
  chosen_.copy(buffer, n);
  buffer[n] = u'\0';
}

// The text is cut to kMaxCommandLine here, in the line edit and again in accept, so CommandLine()
// never exceeds that length.
CEditViewCommandDlg::CEditViewCommandDlg(const std::u16string& command_line, QWidget* parent)
    : QDialog(parent), edit_(new QLineEdit(this)),
      command_line_(command_line.substr(0, progcmd::kMaxCommandLine)) {
  setWindowTitle(qtext::text(txt::kEditCommandLine));
  auto* outer = new QVBoxLayout(this);
  edit_->setMaxLength(static_cast<int>(progcmd::kMaxCommandLine));
  edit_->setText(qtext::qs(command_line_));
  outer->addWidget(edit_);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(qtext::plain(txt::kOk), QDialogButtonBox::AcceptRole);
  buttons->addButton(qtext::plain(txt::kCancel), QDialogButtonBox::RejectRole);
  ok->setDefault(true);
  outer->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &CEditViewCommandDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CEditViewCommandDlg::reject);
  setMinimumWidth(520);
}

// The only place where the edited text reaches command_line_; after Cancel, CommandLine() still
// returns the text the dialog was opened with.
void CEditViewCommandDlg::accept() {
  command_line_ = qtext::us(edit_->text()).substr(0, progcmd::kMaxCommandLine);
  QDialog::accept();
}
