/*
 * Two modal forms that hand their result over in accept(). The title dialog checks the text first
 * and stays open when it yields no title; the table dialog turns its seven fields into a change
 * that the caller reads after exec(). Both do this before QDialog::accept(), so the result is
 * ready when exec() returns. Cancel or Esc leaves the caller's title and the stored attributes as
 * they were.
 */
#include "publishing/ui/story_dialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/host.h"
#include "shell/ui/qt_text.h"
#include "texts/text_ids.h"

CStoryTitleDlg::CStoryTitleDlg(QWidget* parent, std::u16string* title) : QDialog(parent), title_(title) {
  setWindowTitle(qtext::text(txt::kTitleOfStory));
  edit_ = new QLineEdit(this);
  edit_->setMaxLength(static_cast<int>(story::kMaxStoryTitle));
  // title may be null: the field then starts empty and accept() has nowhere to write.
  edit_->setText(qtext::qs(title_ ? *title_ : std::u16string()));
  edit_->selectAll();
  edit_->setMinimumWidth(QFontMetrics(font()).averageCharWidth() * 50);
  auto* form = new QFormLayout;
  form->addRow(qtext::text(txt::kStoryTitle), edit_);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(qtext::text(txt::kOk), QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton(qtext::text(txt::kCancel), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  // The layout fixes the dialog at its size hint, so the user can't resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CStoryTitleDlg::accept() {
  // The checked form of the text, not the raw input, is what goes out.
  const auto title = story::story_title(qtext::us(edit_->text()));
  if (!title) {
    // The dialog stays for a title.
    model::tell(txt::kEmptyTitleNotAllowed);
    edit_->setFocus();
    return;
  }
  if (title_) *title_ = *title;
  QDialog::accept();
}

CTableProperties::CTableProperties(QWidget* parent, const story::TableAttributes& stored) : QDialog(parent) {
  setWindowTitle(qtext::text(txt::kTablePropertiesTitle));
  const story::TableAttributes shown = story::shown_table_attributes(stored);
  // The pointers lead into shown, which must therefore outlive the loop below. The order is that
  // of fields_ and of the targets in accept(): a new attribute needs its place in all three.
  const std::pair<int, const std::u16string*> rows[] = {{txt::kTableBorderWidth, &shown.border},
                                                        {txt::kTableBorderColor, &shown.border_color},
                                                        {txt::kTableCellPadding, &shown.cell_padding},
                                                        {txt::kTableCellSpacing, &shown.cell_spacing},
                                                        {txt::kTableWidth, &shown.width},
                                                        {txt::kTableHeight, &shown.height},
                                                        {txt::kTableBackgroundColor, &shown.bg_color}};
  auto* form = new QFormLayout;
  for (size_t i = 0; i < fields_.size(); ++i) {
    fields_[i] = new QLineEdit(qtext::qs(*rows[i].second), this);
    fields_[i]->setMinimumWidth(QFontMetrics(font()).averageCharWidth() * 14);
    form->addRow(qtext::text(rows[i].first), fields_[i]);
  }
  // OK only; Esc still cancels.
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(qtext::text(txt::kOk), QDialogButtonBox::AcceptRole)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CTableProperties::accept() {
  story::TableAttributes typed;
  std::u16string* targets[] = {&typed.border, &typed.border_color, &typed.cell_padding, &typed.cell_spacing,
                               &typed.width,  &typed.height,       &typed.bg_color};
  // Pairs field i with target i; blanks around the typed value are dropped.
  for (size_t i = 0; i < fields_.size(); ++i) *targets[i] = qtext::us(fields_[i]->text().trimmed());
  change_ = story::table_change(typed);
  QDialog::accept();
}
