/*
 * Edits one place value through a form object that holds the working copy, with the widgets only
 * showing it. The constructor loads the value into the form and lays out the fields by the form's
 * mode. From then on the pattern is to read the widgets into the form, let the form act on a
 * settlement choice or on leaving the city box, and show the result again. The note takes its own
 * path, through a change handler and two flags. Only accept writes back to the caller's value,
 * which must outlive the dialog.
 */
#include "editing/ui/place_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/ui/qt_text.h"
#include "shell/ui/small_controls.h"
#include "texts/text_ids.h"

using editing::PlaceForm;

CPlaceDlg::CPlaceDlg(QWidget* parent, int kind_text_id, PlaceValue* place, family::Database& db,
                     bool creates_settlements)
    : CValueDlg(parent), value_(place), form_(db, kind_text_id, creates_settlements) {
  setWindowTitle(qtext::text(kind_text_id));
  const PlaceForm::Mode mode = form_.mode();
  auto make_edit = [this](int limit) {
    auto* e = new CNoSelectEdit(this);
    e->setMaxLength(limit);
    return e;
  };
  first_ = make_edit(int(PlaceForm::kFirstChars));
  city_ = new QComboBox(this);
  city_->setEditable(true);
  city_->setInsertPolicy(QComboBox::NoInsert);
  city_->lineEdit()->setMaxLength(int(PlaceForm::kCityChars));
  for (const auto& s : form_.settlements()) city_->addItem(qtext::qs(s.name), s.id);
  // Adding the first entry to an empty combo makes it current, so the choice is taken back here.
  city_->setCurrentIndex(-1);
  region_ = make_edit(int(PlaceForm::kRegionChars));
  postal_code_ = make_edit(int(PlaceForm::kPostalCodeChars));
  country_ = make_edit(int(PlaceForm::kCountryChars));
  note_ = new CMultiLineEdit(this);
  note_->setTabChangesFocus(true);
  note_->setFixedHeight(QFontMetrics(font()).lineSpacing() * 4 + 12);
  const int field_width = QFontMetrics(font()).averageCharWidth() * 30;
  first_->setMinimumWidth(field_width);

  auto* grid = new QGridLayout;
  // Counts the rows really used, so that no gap is left by a missing field: in address mode the
  // city is in row 1 and the country in row 3, in settlement mode they are in rows 0 and 2.
  int row = 0;
  auto label = [this](int id) { return new QLabel(qtext::text(id), this); };
  if (mode != PlaceForm::kSettlementMode) {
    grid->addWidget(label(mode == PlaceForm::kAddressMode ? txt::kPlaceStreet : txt::kPlaceName), row, 0);
    grid->addWidget(first_, row++, 1, 1, 3);
  } else {
    first_->hide();
  }
  grid->addWidget(label(txt::kPlaceCity), row, 0);
  grid->addWidget(city_, row++, 1, 1, 3);
  grid->addWidget(label(txt::kPlaceRegion), row, 0);
  if (mode == PlaceForm::kAddressMode) {
    grid->addWidget(region_, row, 1);
    grid->addWidget(label(txt::kPlaceZip), row, 2);
    grid->addWidget(postal_code_, row++, 3);
  } else {
    grid->addWidget(region_, row++, 1, 1, 3);
    postal_code_->hide();
  }
  grid->addWidget(label(txt::kPlaceCountry), row, 0);
  grid->addWidget(country_, row++, 1, 1, 3);
  grid->setColumnStretch(1, 1);

  auto* buttons = new QDialogButtonBox(this);
  auto* clear_button = buttons->addButton(qtext::text(txt::kClear), QDialogButtonBox::ResetRole);
  auto* ok = buttons->addButton(qtext::text(txt::kOk), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  auto* cancel = buttons->addButton(qtext::text(txt::kCancel), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &CPlaceDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CPlaceDlg::reject);
  connect(clear_button, &QPushButton::clicked, this, &CPlaceDlg::clear);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(label(txt::kDateNote));
  layout->addWidget(note_);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  if (mode == PlaceForm::kAddressMode) {
    chain_tab_order({first_, city_, region_, postal_code_, country_, note_, clear_button, ok, cancel});
  } else {
    // Outside address mode the note comes after the buttons in the tab order. Hidden fields are
    // left out of the chain.
    std::vector<QWidget*> order{city_, region_, country_, clear_button, ok, cancel, note_};
    if (mode == PlaceForm::kPlaceNameMode) order.insert(order.begin(), first_);
    chain_tab_order(order);
  }

  // Both activated and textEdited fire for the user's actions only, so show_fields can set the
  // combo without starting these handlers again.
  connect(city_, &QComboBox::activated, this, [this](int index) {
    read_fields();
    form_.choose(index);
    show_fields();
  });
  // Typing drops a chosen entry the text no longer names.
  connect(city_->lineEdit(), &QLineEdit::textEdited, this, [this] { form_.selected = -1; });
  city_->installEventFilter(this);
  // The note is taken from the editor only once the user typed in it, so
  // that a stored note comes back exactly as it was.
  connect(note_, &QPlainTextEdit::textChanged, this, [this] {
    if (filling_note_) return;
    note_edited_ = true;
    form_.note = qtext::us(note_->toPlainText());
  });

  form_.load(*place);
  show_fields();
  form_.city_focused();
  set_first_focus(city_);
}

// Opening the combo's own list also takes the focus away, with the popup reason; that must not
// count as leaving the city. The event is passed on in every case, so the combo still handles it.
bool CPlaceDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == city_) {
    if (event->type() == QEvent::FocusIn) {
      form_.city = qtext::us(city_->currentText());
      form_.city_focused();
    } else if (event->type() == QEvent::FocusOut &&
               static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
      read_fields();
      form_.leave_city();
      show_fields();
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Hidden fields are read too; they hold what show_fields put there. The note is missing here
// because its change handler keeps the form up to date.
void CPlaceDlg::read_fields() {
  form_.first = qtext::us(first_->text());
  form_.city = qtext::us(city_->currentText());
  form_.region = qtext::us(region_->text());
  form_.postal_code = qtext::us(postal_code_->text());
  form_.country = qtext::us(country_->text());
}

void CPlaceDlg::show_fields() {
  first_->setText(qtext::qs(form_.first));
  // setCurrentIndex would replace the typed text with the entry's.
  city_->setCurrentIndex(form_.selected);
  city_->setEditText(qtext::qs(form_.city));
  region_->setText(qtext::qs(form_.region));
  postal_code_->setText(qtext::qs(form_.postal_code));
  country_->setText(qtext::qs(form_.country));
  if (!note_edited_) {
    // setPlainText emits textChanged, and without this flag the handler would take the filling for
    // the user's typing.
    filling_note_ = true;
    note_->setPlainText(qtext::qs(form_.note));
    filling_note_ = false;
  }
}

// The edited flag must be dropped before show_fields, which would otherwise leave the typed note
// on screen.
void CPlaceDlg::clear() {
  form_.clear();
  note_edited_ = false;
  show_fields();
  city_->setFocus();
}

// Text typed since the last read is still only in the widgets, so it is fetched before the form
// stores it.
void CPlaceDlg::accept() {
  read_fields();
  (void)form_.store(value_);  // a refused settlement record is left to the next rebuild
  CValueDlg::accept();
}
