/*
 * Edits the texts of one language beside those of a reference language. The langedit::Session
 * holds the texts, the current row and the search; the dialog hands it what the user does and then
 * calls Refresh(), which brings the session's state back into the list, the boxes and the buttons.
 * While the code itself fills widgets, updating_ is set, so that their signals are not taken for
 * the user's actions. Open() has to succeed before the dialog is run. The file is written only
 * through Write(), from "save and close" or from reject().
 */
#include "shell/ui/language_editor.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

#include "platform/host.h"
#include "shell/ui/qt_text.h"
#include "store/fileutil.h"
#include "texts/language_set.h"
#include "texts/text_ids.h"
#include "texts/uitext.h"

namespace {

// Texts.
constexpr int kSearchFor[2] = {txt::kEditorSearchFor1, txt::kEditorSearchFor2};
constexpr int kGo[2] = {txt::kEditorGo1, txt::kEditorGo2};

constexpr int kMaxSearchLength = 32;
constexpr int kMaxHeaderLength = 59;
// Colour of the translation in rows that the session marks.
const QColor kDifferent(255, 0, 0);

// Asks whether the changed text is to be stored; any answer but Yes counts as no. The session gets
// this function as a callback, and the dialog asks the same question when it closes.
bool ask_store() {
  return core::host().message(uitext::get_text(txt::kLanguageTextChanged), core::Buttons::KeepYesNo) ==
         core::Answer::Yes;
}

void tell(int id, const std::u16string& argument) {
  core::host().message(uitext::format_text(id, argument.c_str(), nullptr), core::Buttons::Ok);
}

// The session's texts have CR LF line ends, while QPlainTextEdit works with LF; OnTyped() converts
// the other way.
QString edit_box_text(const std::u16string& edit_form) { return qtext::qs(langedit::crlf_to_lf(edit_form)); }

}  // namespace

// The editor's list: the session's rows, their cells made when shown.
class LanguageRowsModel : public QAbstractTableModel {
 public:
  // The model refers to the session and copies nothing. A change in the session therefore shows
  // only after Reset() or TranslationChanged() has told the view to read the cells again.
  LanguageRowsModel(const langedit::Session& session, QObject* parent)
      : QAbstractTableModel(parent), session_(session) {}

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    // A table has no rows below a cell, so a valid parent gives 0.
    return parent.isValid() ? 0 : static_cast<int>(session_.rows().size());
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 2; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return QVariant();
    if (role == Qt::DisplayRole) return qtext::qs(session_.cell(index.row(), index.column()));
    if (role == Qt::ForegroundRole && index.column() == 1 && session_.marked(index.row())) return kDifferent;
    return QVariant();
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 1) return QVariant();
    return headers_[section];
  }
  void SetHeader(int section, const QString& text) {
    headers_[section] = text;
    emit headerDataChanged(Qt::Horizontal, section, section);
  }
  // Makes the view read everything anew. A reset also clears the view's current row, which
  // Refresh() sets again from the session.
  void Reset() {
    beginResetModel();
    endResetModel();
  }
  // Typing changes only the translation, so column 1 of the row is all that is redrawn.
  void TranslationChanged(int row) { emit dataChanged(index(row, 1), index(row, 1)); }

 private:
  const langedit::Session& session_;
  QString headers_[2];
};

CEditLanguageDlg::CEditLanguageDlg(int language_index, QWidget* parent)
    : QDialog(parent),
      session_(language_index, ask_store),
      rows_(new LanguageRowsModel(session_, this)),
      list_(new QTableView(this)),
      reference_(new QComboBox(this)),
      reference_text_(new QPlainTextEdit(this)),
      edited_name_(new QLabel(this)),
      edited_(new QPlainTextEdit(this)),
      prev_(new QPushButton(this)),
      next_(new QPushButton(this)),
      ok_(new QPushButton(this)),
      cancel_(new QPushButton(this)),
      save_(new QPushButton(this)) {
  list_->setModel(rows_);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setShowGrid(true);
  list_->setWordWrap(false);
  list_->verticalHeader()->hide();
  list_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  list_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  list_->horizontalHeader()->setHighlightSections(false);
  reference_text_->setReadOnly(true);
  reference_text_->setTabChangesFocus(true);
  // Tab moves on to the next field and so cannot be typed into a text.
  edited_->setTabChangesFocus(true);
  // Five lines of text and 12 pixels more: with a line spacing of 16 the boxes are 92 high.
  const int text_height = fontMetrics().lineSpacing() * 5 + 12;
  reference_text_->setFixedHeight(text_height);
  edited_->setFixedHeight(text_height);
  edited_name_->setMinimumHeight(reference_->sizeHint().height());

  auto* grid = new QGridLayout;
  grid->addWidget(reference_, 0, 0);
  grid->addWidget(edited_name_, 0, 1);
  grid->addWidget(reference_text_, 1, 0);
  grid->addWidget(edited_, 1, 1);
  for (int column = 0; column < 2; ++column) {
    search_label_[column] = new QLabel(this);
    search_[column] = new QLineEdit(this);
    search_[column]->setMaxLength(kMaxSearchLength);
    go_[column] = new QPushButton(this);
    go_[column]->setAutoDefault(false);
    auto* row = new QHBoxLayout;
    row->addWidget(search_label_[column]);
    row->addWidget(search_[column], 1);
    row->addWidget(go_[column]);
    grid->addLayout(row, 2, column);
    connect(search_[column], &QLineEdit::textChanged, this, [this, column] {
      // A changed search text makes the column's search start over instead of going on from the
      // last hit.
      session_.restart_search(column);
      go_[column]->setEnabled(!search_[column]->text().isEmpty());
    });
    connect(search_[column], &QLineEdit::returnPressed, this, [this, column] {
      // Enter follows the button's state, so an empty search text starts no search.
      if (go_[column]->isEnabled()) OnGo(column);
    });
    connect(go_[column], &QPushButton::clicked, this, [this, column] { OnGo(column); });
  }
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);

  auto* buttons = new QHBoxLayout;
  // Without auto-default buttons, Enter in a search field runs that search and does not also press
  // one of these.
  for (QPushButton* b : {prev_, next_, ok_, cancel_, save_}) b->setAutoDefault(false);
  buttons->addWidget(prev_);
  buttons->addWidget(next_);
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  buttons->addSpacing(16);
  buttons->addWidget(save_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  resize(780, 580);

  // The selection model exists only since setModel() above, and another setModel() would replace
  // it and lose this connection.
  connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { OnRowChosen(current.row()); });
  connect(reference_, &QComboBox::currentIndexChanged, this, &CEditLanguageDlg::OnReferenceChosen);
  connect(edited_, &QPlainTextEdit::textChanged, this, &CEditLanguageDlg::OnTyped);
  // The row buttons: the session acts, the window follows, the typing goes on.
  const auto row_button = [this](QPushButton* button, void (langedit::Session::*action)()) {
    // The member pointer is captured by value, as it must outlive the constructor.
    connect(button, &QPushButton::clicked, this, [this, action] {
      (session_.*action)();
      Refresh();
      edited_->setFocus();
    });
  };
  row_button(ok_, &langedit::Session::ok);
  row_button(cancel_, &langedit::Session::cancel);
  row_button(prev_, &langedit::Session::prev);
  row_button(next_, &langedit::Session::next);
  connect(save_, &QPushButton::clicked, this, &CEditLanguageDlg::OnSaveAndClose);
  Relocalise();
}

// Loads the language into the session and fills the window. Returns false only for a file of
// another kind, after the message; with other failures the editor still opens.
bool CEditLanguageDlg::Open() {
  const langedit::Session::Opened opened = session_.open();
  if (opened != langedit::Session::Opened::ok) {
    // A damaged or missing file shows the reference texts only, and what is
    // entered is saved; a file of another kind is not to be overwritten.
    const std::u16string path = langset::language_path(session_.language_index());
    if (const int text = langset::refusal_text(langset::check_file(path))) tell(text, path);
    if (opened == langedit::Session::Opened::foreign) return false;
  }
  // Filling the combo box makes its first entry current and signals that. The flag holds the
  // signal back, so the reference is chosen once, by the direct call below.
  updating_ = true;
  choices_ = session_.reference_choices();
  reference_->clear();
  // Entry n of the combo box stands for choices_[n], a language index; OnReferenceChosen() relies
  // on this order.
  for (int index : choices_) reference_->addItem(qtext::qs(uitext::display_name(index)));
  updating_ = false;
  // Needed again after the constructor's call, because only now does the combo box have a text for
  // the first column's header.
  Relocalise();
  if (!choices_.empty()) OnReferenceChosen(0);
  edited_->setFocus();
  return true;
}

void CEditLanguageDlg::Relocalise() {
  const QString name = qtext::qs(uitext::display_name(session_.language_index()));
  setWindowTitle(qtext::text(txt::kEditLanguage) + QStringLiteral(" (") + name + QStringLiteral(")"));
  edited_name_->setText(name);
  rows_->SetHeader(0, reference_->currentText().left(kMaxHeaderLength));
  rows_->SetHeader(1, name);
  for (int column = 0; column < 2; ++column) {
    search_label_[column]->setText(qtext::text(kSearchFor[column]));
    go_[column]->setText(qtext::text(kGo[column]));
  }
  prev_->setText(qtext::text(txt::kEditorPrev));
  next_->setText(qtext::text(txt::kEditorNext));
  ok_->setText(qtext::text(txt::kOk));
  cancel_->setText(qtext::text(txt::kCancel));
  save_->setText(qtext::text(txt::kEditorSaveAndClose));
}

void CEditLanguageDlg::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Relocalise();
  QDialog::changeEvent(event);
}

void CEditLanguageDlg::FillList() {
  updating_ = true;
  rows_->Reset();
  // The reset has already renewed every row, so the list of changed rows is fetched only to empty
  // it.
  session_.take_changed_rows();
  updating_ = false;
}

int CEditLanguageDlg::CurrentListRow() const { return list_->currentIndex().row(); }

// Shows the session's state in all widgets. With edit_box false the text being typed stays
// untouched, and with it the cursor and the undo history, which setPlainText() would discard.
void CEditLanguageDlg::Refresh(bool edit_box) {
  updating_ = true;
  for (int row : session_.take_changed_rows()) rows_->TranslationChanged(row);
  const int row = session_.current_row();
  if (row >= 0 && row < rows_->rowCount()) {
    const QModelIndex current = rows_->index(row, 0);
    // This signals currentRowChanged; without updating_ it would lead back through OnRowChosen()
    // into Refresh().
    list_->selectionModel()->setCurrentIndex(current,
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list_->scrollTo(current);
  }
  reference_text_->setPlainText(edit_box_text(session_.reference_text()));
  if (edit_box) {
    edited_->setPlainText(edit_box_text(session_.edit_text()));
    // setPlainText() leaves the cursor at the start, so it is moved to where typing goes on.
    edited_->moveCursor(QTextCursor::End);
  }
  const langedit::Session::Buttons b = session_.buttons();
  ok_->setEnabled(b.ok);
  cancel_->setEnabled(b.cancel);
  prev_->setEnabled(b.prev);
  next_->setEnabled(b.next);
  save_->setEnabled(b.save_close);
  for (int column = 0; column < 2; ++column) go_[column]->setEnabled(!search_[column]->text().isEmpty());
  updating_ = false;
}

void CEditLanguageDlg::OnReferenceChosen(int combo_index) {
  if (updating_ || combo_index < 0 || combo_index >= static_cast<int>(choices_.size())) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  rows_->SetHeader(0, reference_->itemText(combo_index).left(kMaxHeaderLength));
  session_.choose_reference(choices_[combo_index]);
  // The list is renewed before Refresh(), which needs the new number of rows to find the current
  // one.
  FillList();
  QApplication::restoreOverrideCursor();
  Refresh();
}

void CEditLanguageDlg::OnRowChosen(int row) {
  if (updating_ || row < 0) return;
  session_.select(row);
  // The row is taken back from the session, so the list shows the row that the session holds
  // current, even if that is not the one clicked.
  Refresh();
}

void CEditLanguageDlg::OnTyped() {
  if (updating_) return;
  // When type() returns true, the edit box is loaded again from the session; otherwise only the
  // rest of the window follows and typing goes on undisturbed.
  const bool stored = session_.type(langedit::lf_to_crlf(qtext::us(edited_->toPlainText())));
  Refresh(stored);
}

void CEditLanguageDlg::OnGo(int column) {
  const langedit::SearchHit hit = session_.go(column, qtext::us(search_[column]->text()));
  Refresh();
  // The message comes after Refresh(), so the row found is already shown when it opens.
  if (hit.reached_start) core::host().message(uitext::get_text(txt::kReachedStart), core::Buttons::Ok);
  edited_->setFocus();
}

bool CEditLanguageDlg::Write() {
  if (session_.write() == 0) return true;
  // Languages are written to the user's folder, wherever they were read from.
  const std::u16string folder = uitext::program_folder();
  tell(txt::kErrorWritingFile,
       fileutil::join_path(folder.c_str(), uitext::file_name(session_.language_index()).c_str()));
  return false;
}

// The question concerns only the text still in the edit box. Whatever the answer, the file is
// written; if that fails, the dialog stays open with the text as typed.
void CEditLanguageDlg::OnSaveAndClose() {
  if (session_.text_changed() && ask_store()) session_.store();
  if (!Write()) {
    Refresh(false);
    return;
  }
  QDialog::accept();
}

// Esc and the window's close button end here too. One question covers both rows stored earlier and
// the text still in the box, which is why the box is stored only if it changed. Any answer but Yes
// closes without writing; a failed write keeps the dialog open.
void CEditLanguageDlg::reject() {
  if (session_.has_changes() && ask_store()) {
    if (session_.text_changed()) session_.store();
    if (!Write()) {
      Refresh(false);
      return;
    }
  }
  QDialog::reject();
}
