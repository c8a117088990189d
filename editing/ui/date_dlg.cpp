/*
 * Edits one date as two rows of year, month and day fields, with the form object holding the state
 * and making the decisions. A keystroke copies its row into the form, the form answers which field
 * comes next, and the row is written back before the focus moves. The qualifier, calendar and note
 * go into the form from their own signals, and the filling_ flag silences those handlers while the
 * code itself sets the widgets. The caller's value is read once at construction and stored after
 * the form's check has passed on OK.
 */
#include "editing/ui/date_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "model/host.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/small_controls.h"
#include "texts/text_ids.h"

using editing::DateField;

namespace {

// Without focus, the month name and weekday are passed over by Tab and by clicks.
QLineEdit* display_field(QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setReadOnly(true);
  e->setFocusPolicy(Qt::NoFocus);
  return e;
}

}  // namespace

CDateDlg::CDateDlg(QWidget* parent, int kind_text_id, DateValue* value)
    : CValueDlg(parent), value_(value), form_(kind_text_id, editing::DateForm::locale_field_order()) {
  setWindowTitle(qtext::text(kind_text_id));
  auto* grid = new QGridLayout;
  auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
  // A year takes a "/" and a second year too: a dual year stays as typed,
  // for OK to refuse, instead of losing its "/" and passing as a month.
  auto* years = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}(/[0-9]{0,4})?")), this);
  const QFontMetrics fm(font());
  const int number_width = fm.horizontalAdvance(QStringLiteral("00000")) + 12;
  // Wide enough for a dual year as typed, so the user sees what is refused.
  const int year_width = fm.horizontalAdvance(QStringLiteral("0000/00")) + 12;
  int widest_month = 0, widest_day = 0;
  // Month names are the twelve text ids after kConflictingDate and weekdays the seven after
  // kDecember, so both runs of ids must stay consecutive.
  for (int m = 1; m <= 12; ++m)
    widest_month = std::max(widest_month, fm.horizontalAdvance(qtext::text(txt::kConflictingDate + m)));
  for (int d = 1; d <= 7; ++d) widest_day = std::max(widest_day, fm.horizontalAdvance(qtext::text(txt::kDecember + d)));

  // Columns left to right in the locale's order; the month name sits right
  // of its month, the weekday right of its day.
  int column = 0;
  // Indexed by the number of the DateField, as edits_ and first_column are, not by position in the
  // locale's order.
  const int label_ids[3] = {txt::kYear, txt::kMonth, txt::kDay};
  std::array<int, 3> first_column{};
  // Day and month take two columns each, a year one. For the order day, month, year the fields
  // start at columns 0, 2 and 4, and column ends as 5, the width the qualifier spans below.
  for (DateField f : form_.order()) {
    const int i = int(f);
    first_column[i] = column;
    grid->addWidget(new QLabel(qtext::text(label_ids[i]), this), 0, column);
    column += f == DateField::kYear ? 1 : 2;
  }
  // Grid row 0 holds the labels and row 2 the qualifier between the two rows of fields.
  const int rows_at[2] = {1, 3};
  for (int r = 0; r < 2; ++r) {
    for (DateField f : form_.order()) {
      const int i = int(f);
      auto* e = new CNoSelectEdit(this);
      e->setObjectName(QStringLiteral("date%1_%2").arg(r).arg(i));
      e->setValidator(f == DateField::kYear ? years : digits);
      e->setMaxLength(int(editing::DateForm::max_typed_length(f)));
      e->setFixedWidth(f == DateField::kYear ? year_width : number_width);
      edits_[r][i] = e;
      grid->addWidget(e, rows_at[r], first_column[i]);
      e->installEventFilter(this);
      // textEdited comes from the user's typing and not from setText, so writing the form's answer
      // back does not start another round.
      connect(e, &QLineEdit::textEdited, this, [this, r, f] { field_edited(r, f); });
      connect(e, &QLineEdit::editingFinished, this, [this, r, f] { field_left(r, f); });
    }
    month_names_[r] = display_field(this);
    month_names_[r]->setMinimumWidth(widest_month + 12);
    weekdays_[r] = display_field(this);
    weekdays_[r]->setMinimumWidth(widest_day + 12);
    grid->addWidget(month_names_[r], rows_at[r], first_column[int(DateField::kMonth)] + 1);
    grid->addWidget(weekdays_[r], rows_at[r], first_column[int(DateField::kDay)] + 1);
  }
  qualifier_ = new QComboBox(this);
  // Items are added in the order of the form's entries, so an index in the box is also the form's
  // selection index.
  for (const auto& e : form_.entries()) qualifier_->addItem(qtext::text(e.text_id), e.flag);
  grid->addWidget(qualifier_, 2, 0, 1, column);
  connect(qualifier_, &QComboBox::currentIndexChanged, this, &CDateDlg::qualifier_chosen);

  gregorian_ = new QRadioButton(qtext::text(txt::kGregorianDate), this);
  julian_ = new QRadioButton(qtext::text(txt::kJulianDate), this);
  auto* calendars = new QHBoxLayout;
  calendars->addWidget(gregorian_);
  calendars->addWidget(julian_);
  calendars->addStretch();
  for (QRadioButton* b : {gregorian_, julian_})
    connect(b, &QRadioButton::toggled, this, [this](bool on) {
      // A switch of calendar toggles both buttons; the one going off is ignored, so the form
      // changes once.
      if (!on || filling_) return;
      form_.calendar = julian_->isChecked() ? date::kJulian : date::kGregorian;
      refresh_names(0);
      refresh_names(1);
    });

  note_ = new CMultiLineEdit(this);
  note_->setTabChangesFocus(true);
  note_->setFixedHeight(fm.lineSpacing() * 4 + 12);
  connect(note_, &QPlainTextEdit::textChanged, this, [this] {
    if (!filling_) form_.note = qtext::us(note_->toPlainText());
  });

  auto* buttons = new QDialogButtonBox(this);
  auto* clear_button = buttons->addButton(qtext::text(txt::kClear), QDialogButtonBox::ResetRole);
  buttons->addButton(qtext::text(txt::kOk), QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton(qtext::text(txt::kCancel), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &CDateDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CDateDlg::reject);
  connect(clear_button, &QPushButton::clicked, this, &CDateDlg::clear);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(calendars);
  layout->addWidget(new QLabel(qtext::text(txt::kDateNote), this));
  layout->addWidget(note_);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // Tab order: the first row in the order, the qualifier, the second row,
  // the calendars, the note.
  std::vector<QWidget*> order;
  for (DateField f : form_.order()) order.push_back(edits_[0][int(f)]);
  order.push_back(qualifier_);
  for (DateField f : form_.order()) order.push_back(edits_[1][int(f)]);
  order.insert(order.end(), {gregorian_, julian_, note_});
  chain_tab_order(order);

  // The form is loaded before it is shown and before it is asked for the first focus, as both
  // depend on the loaded value.
  form_.load(*value);
  show_form();
  set_first_focus(edits_[0][int(form_.initial_focus())]);
}

// The child widgets are deleted by the base class after this class's members are gone, so the
// fields' signals have to be cut in this body.
CDateDlg::~CDateDlg() {
  // A window deleted while shown hides afterwards, taking the focus out of
  // a field when the form is gone already.
  for (const auto& row : edits_)
    for (QLineEdit* e : row) e->disconnect(this);
}

void CDateDlg::show_form() {
  // Setting the qualifier, the calendar and the note emits the same signals as a user's change;
  // the flag keeps those from being written into the form halfway through.
  filling_ = true;
  qualifier_->setCurrentIndex(form_.selected());
  (form_.calendar == date::kJulian ? julian_ : gregorian_)->setChecked(true);
  for (int r = 0; r < 2; ++r) {
    for (int i = 0; i < 3; ++i) {
      edits_[r][i]->setText(qtext::qs(form_.rows[r].field(DateField(i))));
      if (r == 1) edits_[r][i]->setEnabled(form_.second_row_editable());
    }
    refresh_names(r);
  }
  note_->setPlainText(qtext::qs(form_.note));
  filling_ = false;
}

void CDateDlg::refresh_names(int row) {
  // An id of 0 means there is no name to show, and the display field is emptied.
  const int month = form_.month_name_id(row), weekday = form_.weekday_id(row);
  month_names_[row]->setText(month ? qtext::text(month) : QString());
  weekdays_[row]->setText(weekday ? qtext::text(weekday) : QString());
}

void CDateDlg::read_row(int row) {
  for (int i = 0; i < 3; ++i) form_.rows[row].field(DateField(i)) = qtext::us(edits_[row][i]->text());
}

void CDateDlg::show_row(int row) {
  for (int i = 0; i < 3; ++i) {
    const QString text = qtext::qs(form_.rows[row].field(DateField(i)));
    // Equal text is left alone because setText would move the cursor to the end and drop the undo
    // history.
    if (edits_[row][i]->text() != text) edits_[row][i]->setText(text);
  }
  refresh_names(row);
}

void CDateDlg::focus_moved(int row, DateField from, DateField to) {
  // The row is shown before the focus moves: leaving a field runs field_left, which reads the row
  // back, and stale text would then overwrite the form's answer.
  show_row(row);
  if (to != from) edits_[row][int(to)]->setFocus();
}

void CDateDlg::field_edited(int row, DateField f) {
  read_row(row);
  if (row == 0 && f == DateField::kYear) {
    // A typed first year may make the form select another qualifier. The box then follows under
    // filling_, so that qualifier_chosen does not treat it as the user's choice.
    const int before = form_.selected();
    form_.first_year_typed();
    if (form_.selected() != before) {
      filling_ = true;
      qualifier_->setCurrentIndex(form_.selected());
      filling_ = false;
    }
  }
  focus_moved(row, f, form_.typed(row, f));
}

bool CDateDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return CValueDlg::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  for (int r = 0; r < 2; ++r) {
    for (int i = 0; i < 3; ++i) {
      if (edits_[r][i] != watched) continue;
      const DateField f = DateField(i);
      // Returning true swallows the Tab, so the focus stays; false lets it move on as usual.
      if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier) return form_.tab_stays(r, f);
      // The form decides every "/": a dual year's, or a separator.
      if (key->text() == QStringLiteral("/")) {
        read_row(r);
        focus_moved(r, f, form_.slash_typed(r, f));
        // The key is consumed whatever the form answers, so the field itself does not insert the
        // "/".
        return true;
      }
      // Any other key press ends the special case of the Tab, which holds just for the next key
      // after an advance.
      form_.forget_advance();
    }
  }
  return CValueDlg::eventFilter(watched, event);
}

void CDateDlg::field_left(int row, DateField f) {
  read_row(row);
  form_.left(row, f);
  show_row(row);
}

void CDateDlg::qualifier_chosen(int index) {
  if (filling_) return;
  form_.select(index);
  for (int i = 0; i < 3; ++i) {
    edits_[1][i]->setEnabled(form_.second_row_editable());
    // A second row that cannot be edited is emptied too, so no leftover text is read from it on
    // OK.
    if (!form_.second_row_editable()) edits_[1][i]->clear();
  }
  refresh_names(0);
  refresh_names(1);
}

void CDateDlg::clear() {
  form_.clear();
  show_form();
  edits_[0][int(form_.order()[0])]->setFocus();
}

void CDateDlg::accept() {
  // Both rows are read again, as OK must count what the fields hold now. The form then finishes
  // the texts, and they are shown before the check so that a refusal refers to what the user sees.
  read_row(0);
  read_row(1);
  form_.finish();
  show_row(0);
  show_row(1);
  // A message of 0 means nothing was refused. Otherwise the dialog stays open with the focus on
  // the refused field, and the caller's value is untouched.
  if (const editing::DateForm::Refusal refused = form_.check(); refused.message) {
    (void)model::tell(refused.message);
    edits_[refused.row][int(refused.field)]->setFocus();
    return;
  }
  (void)form_.store(value_);
  CValueDlg::accept();
}
