/*
 * Lets the user choose the language of the interface and make, edit or delete languages of their
 * own. The list mirrors uitext: the loaded languages come first, each at the row of its own index,
 * then the files that do not load, with index -1. Code that may have changed uitext's languages
 * therefore calls Fill() again before rows are used as indexes. When the current language or its
 * texts change, RelocaliseAllWindows() sends a LanguageChange event to the windows, and this
 * dialog relabels itself in changeEvent() like the others.
 */
#include "shell/ui/language_dlg.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "platform/host.h"
#include "shell/ui/language_editor.h"
#include "shell/ui/language_flags.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/standard_dialogs.h"
#include "store/fileutil.h"
#include "texts/command_ids.h"
#include "texts/language_set.h"
#include "texts/uitext.h"

namespace {

constexpr int kMaxLanguages = 36;  // the built-in four and 32 of the user's
// Longer display names are cut to this many characters in the list.
constexpr int kMaxNameLength = 31;
constexpr int kListWidth = 300;

// Texts.
constexpr int kNotLoadable = txt::kNotLoadable;           // "%s (not loadable)"
constexpr int kNotDeleted = txt::kFileCouldNotBeDeleted;  // the file could not be deleted

// Roles of a list row: the language index (-1: a file that does not load),
// the file's path and its state.
constexpr int kIndexRole = Qt::UserRole;
constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kStateRole = Qt::UserRole + 2;

void tell(int id, const std::u16string& argument) {
  core::host().message(uitext::format_text(id, argument.c_str(), nullptr), core::Buttons::Ok);
}

bool ask(int id, const std::u16string& argument) {
  return core::host().message(uitext::format_text(id, argument.c_str(), nullptr), core::Buttons::YesNo) ==
         core::Answer::Yes;
}

// Tells why a language file cannot be used; false when it can.
bool refuse_file(const std::u16string& path, langset::FileState state) {
  // A refusal text of 0 means that the file is usable, so no message appears.
  const int text = langset::refusal_text(state);
  if (text) tell(text, path);
  return text != 0;
}

}  // namespace

// --- CLanguageDlg ------------------------------------------------------------------------------

CLanguageDlg::CLanguageDlg(QWidget* parent)
    : QDialog(parent),
      list_(new QListWidget(this)),
      new_(new QPushButton(this)),
      edit_(new QPushButton(this)),
      delete_(new QPushButton(this)),
      ok_(new QPushButton(this)) {
  list_->setIconSize(QSize(flags::kWidth, flags::kHeight));
  list_->setUniformItemSizes(true);
  list_->setSpacing(1);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setMinimumWidth(kListWidth + 2 * list_->frameWidth() + 4);
  list_->setMinimumHeight(240);
  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {new_, edit_, delete_}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addLayout(buttons);
  ok_->setDefault(true);
  // A push button in a dialog is auto-default unless told otherwise, and would take the Enter key
  // from OK once it has the focus.
  for (QPushButton* b : {new_, edit_, delete_}) b->setAutoDefault(false);

  connect(list_, &QListWidget::currentRowChanged, this, &CLanguageDlg::UpdateButtons);
  connect(list_, &QListWidget::itemDoubleClicked, this, &CLanguageDlg::accept);
  connect(new_, &QPushButton::clicked, this, &CLanguageDlg::OnNew);
  connect(edit_, &QPushButton::clicked, this, &CLanguageDlg::OnEdit);
  connect(delete_, &QPushButton::clicked, this, &CLanguageDlg::OnDelete);
  connect(ok_, &QPushButton::clicked, this, &CLanguageDlg::accept);
  // The list is still empty here, so this sets only the title and the buttons; Fill() then gives
  // the rows their texts.
  Relocalise();
  Fill(uitext::current_index());
  ok_->setFocus();
}

void CLanguageDlg::Relocalise() {
  setWindowTitle(qtext::text(txt::kChangeLanguageTitle));
  new_->setText(qtext::text(txt::kLanguageNew));
  edit_->setText(qtext::text(txt::kLanguageEdit));
  delete_->setText(qtext::text(txt::kLanguageDelete));
  ok_->setText(qtext::text(txt::kOk));
  // The rows of files that do not load carry a translated note.
  for (int row = 0; row < list_->count(); ++row) {
    QListWidgetItem* item = list_->item(row);
    // Rows of loaded languages show the language's own display name and need no new text.
    if (item->data(kIndexRole).toInt() >= 0) continue;
    // The name is rebuilt from the stored path: "/a/b/x" gives "x".
    const QString name = item->data(kPathRole).toString().section(QLatin1Char('/'), -1);
    item->setText(qtext::format(kNotLoadable, name));
  }
}

void CLanguageDlg::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Relocalise();
  QDialog::changeEvent(event);
}

// Rebuilds all rows from uitext and langset. Row i must stay language i, because OnEdit(),
// OnDelete() and IsUserLanguageRow() take the row number as the language index; this is why the
// files that do not load go last.
void CLanguageDlg::Fill(int select_row) {
  list_->clear();
  for (int i = 0; i < uitext::count(); ++i) {
    auto* item = new QListWidgetItem(flags::language_icon(uitext::code(i), devicePixelRatioF()),
                                     qtext::qs(uitext::display_name(i)).left(kMaxNameLength), list_);
    item->setData(kIndexRole, i);
  }
  for (const langset::UnloadedFile& file : langset::unloaded_files()) {
    auto* item = new QListWidgetItem(flags::language_icon(0), qtext::format(kNotLoadable, qtext::qs(file.name)), list_);
    item->setData(kIndexRole, -1);
    item->setData(kPathRole, qtext::qs(file.path));
    item->setData(kStateRole, static_cast<int>(file.state));
    item->setForeground(palette().brush(QPalette::Disabled, QPalette::Text));
    item->setToolTip(qtext::qs(file.path));
  }
  list_->setCurrentRow(select_row);
  // Called outright because setCurrentRow() signals only when the current row changes, while the
  // number of languages also decides whether New is enabled.
  UpdateButtons();
}

// True for the rows between the built-in languages and the files that do not load. With four
// built-in languages and a count of 6, these are rows 4 and 5; row 6 and a current row of -1 are
// refused.
bool CLanguageDlg::IsUserLanguageRow(int row) const {
  return row >= kBuiltinLanguages && row < uitext::count();
}

void CLanguageDlg::UpdateButtons() {
  const bool user = IsUserLanguageRow(list_->currentRow());
  edit_->setEnabled(user);
  delete_->setEnabled(user);
  new_->setEnabled(uitext::count() < kMaxLanguages);
}

// Reached from OK and from a double click. Each way out that does not call QDialog::accept()
// leaves the dialog open, so the user can choose again after a message.
void CLanguageDlg::accept() {
  QListWidgetItem* item = list_->currentItem();
  if (!item) return;
  const int index = item->data(kIndexRole).toInt();
  if (index < 0) {
    // The state found when the list was filled is told here; the file is not checked again.
    refuse_file(qtext::us(item->data(kPathRole).toString()),
                static_cast<langset::FileState>(item->data(kStateRole).toInt()));
    return;
  }
  if (index == uitext::current_index()) {
    QDialog::accept();
    return;
  }
  // A user language's file may have changed since it was listed.
  if (IsUserLanguageRow(index)) {
    const std::u16string path = langset::language_path(index);
    if (refuse_file(path, langset::check_file(path))) return;
  }
  uitext::select(index);
  RelocaliseAllWindows();
  // The selection did not take, so another language is current. The windows have already been
  // relabelled to match it; the file is checked once more for a reason to tell.
  if (uitext::current_index() != index) {
    const std::u16string path = langset::language_path(index);
    refuse_file(path, langset::check_file(path));
    return;
  }
  QDialog::accept();
}

void CLanguageDlg::OnNew() {
  if (uitext::count() >= kMaxLanguages) return;
  CNewLanguageDlg dialog(this);
  if (dialog.exec() != QDialog::Accepted) return;
  const std::optional<langtable::WindowsLanguage> chosen = dialog.Chosen();
  // CreateLanguage() leaves the new language's row current, and OnEdit() works on the current row,
  // so the new language opens in the editor at once.
  if (chosen && CreateLanguage(*chosen)) OnEdit();
}

// Works in a fixed order: find a path, ask about an existing file, take a listed language of that
// file out of uitext, write the new file, load it, select its row. The calls that return a number
// report failure with anything but 0.
bool CLanguageDlg::CreateLanguage(const langtable::WindowsLanguage& language) {
  const std::u16string name = langset::new_file_name(language.tag);
  const std::u16string path = langset::new_file_path(language.tag);
  if (path.empty()) {
    tell(txt::kCantCreateFile, name);
    return false;
  }
  if (fileutil::exists(path.c_str())) {
    if (!ask(txt::kFileExistsOverwrite, path)) return false;
    // A listed language of that file goes with it.
    const int in_use = uitext::find_by_file_name(name.c_str());
    // The lookup goes by file name alone. Comparing the paths as well spares a language that was
    // read from a file of the same name in another folder.
    if (in_use >= 0 && langset::language_path(in_use) == path) {
      // Must be asked before the deletion, which changes what is current.
      const bool was_current = in_use == uitext::current_index();
      const bool failed = uitext::delete_language(in_use) != 0;
      if (was_current) RelocaliseAllWindows();
      if (failed) {
        tell(kNotDeleted, path);
        Fill(uitext::current_index());
        return false;
      }
    }
  }
  if (langset::write_new_language(language, path)) {
    tell(txt::kCantCreateFile, path);
    // The list is refilled on failure too, since the replaced language may already have been
    // deleted above.
    Fill(uitext::current_index());
    return false;
  }
  if (uitext::add_language_file(path.c_str())) {
    tell(txt::kFileDamaged, path);
    Fill(uitext::current_index());
    return false;
  }
  // The language just added is the last one, so its row is the count less one.
  Fill(uitext::count() - 1);
  return true;
}

void CLanguageDlg::OnEdit() {
  const int row = list_->currentRow();
  if (!IsUserLanguageRow(row)) return;
  const bool written = RunLanguageEditor(this, row);
  // The name may have changed; the texts too, when the language is current.
  Fill(row);
  // The windows need new labels only if the edited language is the one they show and its file was
  // really written.
  if (written && row == uitext::current_index()) RelocaliseAllWindows();
}

void CLanguageDlg::OnDelete() {
  const int row = list_->currentRow();
  if (!IsUserLanguageRow(row)) return;
  if (!ask(txt::kConfirmDeleteLanguage, uitext::display_name(row))) return;
  // This and the path are read before the deletion; afterwards the index no longer stands for this
  // language.
  const bool was_current = row == uitext::current_index();
  const std::u16string path = langset::language_path(row);
  const bool failed = uitext::delete_language(row) != 0;
  Fill(uitext::current_index());
  // English took the deleted language's place: every window shows it now.
  if (was_current) RelocaliseAllWindows();
  // Told last, when the list and the windows already show the state after the deletion.
  if (failed) tell(kNotDeleted, path);
}

// --- CNewLanguageDlg -----------------------------------------------------------------------------

CNewLanguageDlg::CNewLanguageDlg(QWidget* parent)
    : QDialog(parent),
      offered_(langtable::offered_languages(langset::language_ids())),
      list_(new QListWidget(this)),
      ok_(new QPushButton(qtext::text(txt::kOk), this)) {
  setWindowTitle(qtext::text(txt::kNewLanguage));
  for (const langtable::WindowsLanguage& language : offered_) list_->addItem(QString::fromUtf8(language.name));
  list_->setMinimumSize(kListWidth, 300);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  layout->addLayout(buttons);
  ok_->setDefault(true);
  // OK starts disabled and is enabled by the handler below when a row becomes current. The handler
  // must be connected before setCurrentRow(0) further down; with no language on offer OK stays
  // disabled.
  ok_->setEnabled(false);
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) { ok_->setEnabled(row >= 0); });
  connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  if (!offered_.empty()) list_->setCurrentRow(0);
}

// Gives a language only after the dialog was closed with OK or a double click. Row n of the list
// is offered_[n], because the constructor added the names in that order.
std::optional<langtable::WindowsLanguage> CNewLanguageDlg::Chosen() const {
  const int row = list_->currentRow();
  if (result() != QDialog::Accepted || row < 0 || row >= static_cast<int>(offered_.size())) return std::nullopt;
  return offered_[row];
}

void CNewLanguageDlg::showEvent(QShowEvent* event) {
  // The base class goes first because it gives the dialog its default place, from which the move
  // below is reckoned: 90 to the left and 30 down, on the first showing only.
  QDialog::showEvent(event);
  // Off its default place, so that the language list stays in sight.
  if (!moved_) move(pos() + QPoint(-90, 30));
  moved_ = true;
}

// --- Free functions ------------------------------------------------------------------------------

void RelocaliseAllWindows() {
  // Qt's own dialogs and buttons first, so that windows relabel with them.
  stddialogs::apply_language();
  // A widget passes the change on to its children, child windows included.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    // A window with a parent gets the event through that parent; sending it here as well would
    // relabel it twice.
    if (window->parentWidget()) continue;
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(window, &change);
  }
}

// Returns false without showing the editor when Open() refuses the file. The result of exec() is
// not used, since closing by reject() can also have written the file; Written() tells.
bool RunLanguageEditor(QWidget* parent, int index) {
  CEditLanguageDlg dialog(index, parent);
  if (!dialog.Open()) return false;
  dialog.exec();
  return dialog.Written();
}

void RegisterLanguageCommands(FrameParts& parts) {
  parts.add_command(cmd::kChangeLanguage, [](CMainFrame& frame) {
    CLanguageDlg dialog(&frame);
    dialog.exec();
  });
}
