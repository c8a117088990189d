/*
 * Edits a source through a form object: the constructor builds form_ from the caller's value and
 * fills the widgets from it, and accept() copies the widgets back and stores the form into the
 * value. The address and date fields differ from the rest, since they work directly on members of
 * form_ through pointers and open dialogs of their own on a click. Cancelling the whole dialog
 * therefore drops their changes too, because the caller's value is written only by store().
 */
#include "editing/ui/source_ref_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "editing/ui/date_dlg.h"
#include "editing/ui/place_dlg.h"
#include "shell/ui/qt_text.h"
#include "texts/text_ids.h"

namespace {

// Each entry carries its text id as item data, so the selection goes by id and not by position. An
// id that is not among the choices makes findData() return -1, which leaves the box with nothing
// selected.
void fill_types(QComboBox* box, const std::vector<editing::TypeChoice>& choices, int selected) {
  for (const auto& c : choices) box->addItem(qtext::qs(c.text), c.text_id);
  box->setCurrentIndex(box->findData(selected));
}

// A box with nothing selected (index -1) counts as id 0.
int chosen(const QComboBox* box) { return box->currentIndex() < 0 ? 0 : box->currentData().toInt(); }

}  // namespace

CValueField::CValueField(QWidget* parent) : CNoSelectEdit(parent) { setReadOnly(true); }

// Calls the virtual display(), so the base constructor must not use it; each derived constructor
// calls it once its own members are set.
void CValueField::refresh() {
  setText(display());
  setCursorPosition(0);  // the start of a long text, not its end
}

// The flag tested is the field's own public member, not QWidget's isEnabled(). edit() blocks until
// its dialog closes, and the text is made anew only after OK.
void CValueField::mouseReleaseEvent(QMouseEvent* event) {
  CNoSelectEdit::mouseReleaseEvent(event);
  if (enabled && event->button() == Qt::LeftButton && edit()) refresh();
}

// The field keeps the pointer without owning the value, so the value must outlive the field. In
// the source dialog it points into form_.
CSourceRefPlaceEdit::CSourceRefPlaceEdit(family::Database& db, QWidget* parent, int kind, PlaceValue* value)
    : CValueField(parent), db_(db), kind_(kind), value_(value) {
  refresh();
}

bool CSourceRefPlaceEdit::edit() { return CPlaceDlg(this, kind_, value_, db_).exec() == QDialog::Accepted; }

QString CSourceRefPlaceEdit::display() const {
  // The buffer lives only for this call, so the text must become a QString before returning.
  char16_t text[place::kTempChars];
  return qtext::qs(place::format_value(*value_, kind_, text, place::kTempChars));
}

CSourceRefDateEdit::CSourceRefDateEdit(QWidget* parent, int kind, DateValue* value)
    : CValueField(parent), kind_(kind), value_(value) {
  refresh();
}

bool CSourceRefDateEdit::edit() { return CDateDlg(this, kind_, value_).exec() == QDialog::Accepted; }

QString CSourceRefDateEdit::display() const {
  char16_t text[date::kTempChars];
  return qtext::qs(date::format_value(*value_, 0, text, date::kTempChars));
}

CSourceRefDlg::CSourceRefDlg(family::Database& db, QWidget* parent, SourceRefValue* value)
    : CValueDlg(parent), value_(value), form_(*value) {
  using F = editing::SourceRefForm;
  setWindowTitle(qtext::text(txt::kSource));
  // QLineEdit cuts a text longer than its maximum length, so what accept() reads back never
  // exceeds the limit.
  auto edit = [this](const std::u16string& text, size_t limit) {
    auto* e = new CNoSelectEdit(this);
    e->setMaxLength(int(limit));
    e->setText(qtext::qs(text));
    return e;
  };
  type_ = new QComboBox(this);
  fill_types(type_, F::type_choices(), form_.type_id);
  author_ = edit(form_.author, F::kTitleChars);
  title_ = edit(form_.title, F::kTitleChars);
  publ_ = edit(form_.publ, F::kTitleChars);
  repo_name_ = edit(form_.repo_name, F::kRepoNameChars);
  address_ = new CSourceRefPlaceEdit(db, this, F::kAddressKind, &form_.address);
  phone_ = edit(form_.phone, F::kPhoneChars);
  email_ = edit(form_.email, F::kEmailChars);
  caln_ = edit(form_.caln, F::kCallNumberChars);
  media_ = new QComboBox(this);
  fill_types(media_, F::media_choices(), form_.media_id);
  date_ = new CSourceRefDateEdit(this, F::kDateKind, &form_.date);
  note_ = new CMultiLineEdit(this);
  note_->setTabChangesFocus(true);
  note_->setPlainText(qtext::qs(form_.note));
  // Read back from the editor and not taken from form_.note, so that accept() compares two texts
  // that went through the same conversion.
  shown_note_ = note_->toPlainText();
  // Four text lines and 12 pixels more: a line spacing of 16 gives a height of 76.
  note_->setFixedHeight(QFontMetrics(font()).lineSpacing() * 4 + 12);
  const int wide_field = QFontMetrics(font()).averageCharWidth() * 50;
  title_->setMinimumWidth(wide_field);
  address_->setMinimumWidth(wide_field);

  // One label width for both groups, so that their fields line up.
  int label_width = 0;
  for (int id : {txt::kSourceType, txt::kSourceAuthor, txt::kSourceTitle, txt::kSourcePublication,
                 txt::kSourceNameArchive, txt::kSourcePostalAddress, txt::kSourcePhone, txt::kSourceEmail,
                 txt::kSourceIdentifier, txt::kSourceMedia, txt::kSourceDate, txt::kSourceNote})
    label_width = std::max(label_width, QFontMetrics(font()).horizontalAdvance(qtext::text(id)));
  auto group = [this, label_width](int caption, std::initializer_list<std::pair<int, QWidget*>> rows) {
    auto* box = new QGroupBox(qtext::text(caption), this);
    auto* grid = new QGridLayout(box);
    int row = 0;
    for (const auto& [label, widget] : rows) {
      grid->addWidget(new QLabel(qtext::text(label), box), row, 0);
      // The label and its field share a row, so the row number moves on only here. The layout also
      // makes the group box the parent of the field, which was created as a child of the dialog.
      grid->addWidget(widget, row++, 1);
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(0, label_width);
    return box;
  };
  auto* content = group(txt::kSourceContent, {{txt::kSourceType, type_},
                                              {txt::kSourceAuthor, author_},
                                              {txt::kSourceTitle, title_},
                                              {txt::kSourcePublication, publ_}});
  auto* location = group(txt::kSourceLocation, {{txt::kSourceNameArchive, repo_name_},
                                                {txt::kSourcePostalAddress, address_},
                                                {txt::kSourcePhone, phone_},
                                                {txt::kSourceEmail, email_},
                                                {txt::kSourceIdentifier, caln_},
                                                {txt::kSourceMedia, media_},
                                                {txt::kSourceDate, date_},
                                                {txt::kSourceNote, note_}});

  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(qtext::text(txt::kOk), QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton(qtext::text(txt::kCancel), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &CSourceRefDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CSourceRefDlg::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(content);
  layout->addWidget(location);
  layout->addWidget(buttons);
  // The dialog keeps the size its layout asks for and cannot be resized by the user.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  set_first_focus(title_);
}

// Address and date are not copied here, because their fields have already changed form_ in place.
void CSourceRefDlg::accept() {
  form_.type_id = chosen(type_);
  form_.media_id = chosen(media_);
  form_.title = qtext::us(title_->text());
  form_.author = qtext::us(author_->text());
  form_.publ = qtext::us(publ_->text());
  form_.repo_name = qtext::us(repo_name_->text());
  form_.phone = qtext::us(phone_->text());
  form_.email = qtext::us(email_->text());
  form_.caln = qtext::us(caln_->text());
  // The editor turns line ends into LF: an untouched note is kept as stored.
  if (note_->toPlainText() != shown_note_) form_.note = qtext::us(note_->toPlainText());
  // When store() returns false the dialog closes as rejected even though OK was pressed, so the
  // caller can skip its own update.
  if (form_.store(value_)) {
    CValueDlg::accept();
  } else {
    CValueDlg::reject();
  }
}
