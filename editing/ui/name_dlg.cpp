/*
 * Lets the user edit a person's name in parts, or a note, and writes the result to the caller's
 * variable on OK alone. In the name dialog the form object holds the state: show_form copies it to
 * the fields, and parts_changed copies the fields back and refreshes the full name. The name
 * fields filter their own text first. Both dialogs keep a pointer to the caller's value, which
 * must be non-null and outlive them.
 */
#include "editing/ui/name_dlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/ui/qt_text.h"
#include "shell/ui/small_controls.h"
#include "texts/text_ids.h"
#include "texts/uitext.h"

namespace {

QDialogButtonBox* ok_cancel(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(dialog);
  buttons->addButton(qtext::text(txt::kOk), QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton(qtext::text(txt::kCancel), QDialogButtonBox::RejectRole);
  // accept is virtual, so OK reaches the override of the dialog at hand, which stores the value
  // before closing.
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

}  // namespace

CEditPersonName::CEditPersonName(QWidget* parent) : QLineEdit(parent) {
  setMaxLength(int(editing::NameForm::kPartChars));
  connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
    int caret = cursorPosition();
    const std::u16string kept = editing::NameForm::filtered(qtext::us(text), &caret);
    // Equal lengths mean that nothing was dropped. This also ends the recursion: setText below
    // emits textChanged again, and that second pass must find nothing more to drop.
    if (kept.size() == size_t(text.size())) return;
    setText(qtext::qs(kept));
    // setText leaves the caret at the end, so the position adjusted by filtered is put back
    // afterwards.
    setCursorPosition(caret);
  });
}

CNameDlg::CNameDlg(QWidget* parent, editing::NameParts* name)
    : CValueDlg(parent), name_(name), form_(uitext::current_index()) {
  setWindowTitle(qtext::text(txt::kNameDialog));
  title_ = new CEditPersonName(this);
  given_ = new CEditPersonName(this);
  surname_ = new CEditPersonName(this);
  suffix_ = new CEditPersonName(this);
  full_ = new QLineEdit(this);
  full_->setReadOnly(true);
  full_->setMaxLength(int(editing::NameForm::kFullChars));
  full_->setMinimumWidth(QFontMetrics(font()).averageCharWidth() * 48);
  reverse_ = new QCheckBox(qtext::text(txt::kReverseNameOrder), this);

  // With the surname first the surname's row comes before the given name's.
  auto* grid = new QGridLayout;
  const bool surname_leads = form_.surname_leads();
  const std::pair<int, QLineEdit*> rows[] = {
      {txt::kNameTitle, title_},
      {surname_leads ? txt::kNameSurname : txt::kNameGivenName, surname_leads ? surname_ : given_},
      {surname_leads ? txt::kNameGivenName : txt::kNameSurname, surname_leads ? given_ : surname_},
      {txt::kNameSuffix, suffix_},
      {txt::kNameFullName, full_},
  };
  int row = 0;
  for (const auto& [id, edit] : rows) {
    grid->addWidget(new QLabel(qtext::text(id), this), row, 0);
    grid->addWidget(edit, row++, 1);
  }
  // The five pairs took rows 0 to 4, so row is 5 here and the check box spans both columns below
  // them.
  grid->addWidget(reverse_, row, 0, 1, 2);

  auto* buttons = ok_cancel(this);
  auto* clear_button = buttons->addButton(qtext::text(txt::kClear), QDialogButtonBox::ResetRole);
  // Empties the form and the fields only. The caller's name stays as it was until OK, and Cancel
  // still keeps it.
  connect(clear_button, &QPushButton::clicked, this, [this] {
    form_.clear();
    show_form();
    surname_->setFocus();
  });

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // Each field connected its own filter earlier, and Qt runs slots in the order of connection, so
  // parts_changed reads text that is already filtered. full_ is left out because it is derived
  // from the others.
  for (QLineEdit* e : {title_, given_, surname_, suffix_}) connect(e, &QLineEdit::textChanged, this, &CNameDlg::parts_changed);
  connect(reverse_, &QCheckBox::toggled, this, &CNameDlg::parts_changed);

  form_.load(*name);
  show_form();
  set_first_focus(surname_leads ? surname_ : given_);
}

void CNameDlg::show_form() {
  // Each setText below emits textChanged. Without the flag, setting the title would run
  // parts_changed, which would copy the old given name, surname and suffix from the fields over
  // the form's new values.
  filling_ = true;
  title_->setText(qtext::qs(form_.title));
  given_->setText(qtext::qs(form_.given));
  surname_->setText(qtext::qs(form_.surname));
  suffix_->setText(qtext::qs(form_.suffix));
  reverse_->setChecked(form_.reversed);
  full_->setText(qtext::qs(form_.full_name()));
  filling_ = false;
}

void CNameDlg::parts_changed() {
  if (filling_) return;
  form_.title = qtext::us(title_->text());
  form_.given = qtext::us(given_->text());
  form_.surname = qtext::us(surname_->text());
  form_.suffix = qtext::us(suffix_->text());
  form_.reversed = reverse_->isChecked();
  // Called after all the parts are copied and before full_name() is read for the display.
  form_.edited();
  full_->setText(qtext::qs(form_.full_name()));
}

void CNameDlg::accept() {
  *name_ = form_.result();
  CValueDlg::accept();
}

CNoteDlg::CNoteDlg(QWidget* parent, int caption_text_id, std::u16string* note)
    : CValueDlg(parent), note_(note), form_(caption_text_id, *note) {
  setWindowTitle(qtext::text(form_.caption()));
  edit_ = new CMultiLineEdit(this);
  edit_->setPlainText(qtext::qs(*note));
  // Read back from the editor, not taken from *note, so that accept compares two texts the editor
  // has normalized alike. A stored "a\r\nb" comes back as "a\nb" both times, counts as untouched,
  // and the form keeps the text it was built with.
  shown_ = edit_->toPlainText();
  const QFontMetrics fm(font());
  edit_->setMinimumSize(fm.averageCharWidth() * 60, fm.lineSpacing() * 12);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(edit_);
  layout->addWidget(ok_cancel(this));
  set_first_focus(edit_);
}

void CNoteDlg::accept() {
  // The editor turns line ends into LF: an untouched note is kept as stored.
  const QString shown = edit_->toPlainText();
  if (shown != shown_) form_.text = qtext::us(shown);
  *note_ = form_.result();
  CValueDlg::accept();
}
