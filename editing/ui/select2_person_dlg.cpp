/*
 * Asks for two persons and shows each choice in an information panel of its own. Both Select
 * buttons run the same Pick(), which gives a person id or 0, and their handlers keep the id in
 * first_ or second_ for the caller to read after exec(). OK starts disabled and is enabled by the
 * second choice.
 */
#include "editing/ui/select2_person_dlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "shell/person_picker.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/select_person_dlg.h"
#include "texts/text_ids.h"

CSelect2PersonDlg::CSelect2PersonDlg(family::Database& db, QWidget* parent, const QString& caption, int first)
    : QDialog(parent), db_(db), first_(first) {
  setObjectName(QStringLiteral("CSelect2PersonDlg"));
  setWindowTitle(qtext::qs(picker::caption2(qtext::us(caption))));
  frame_ = new QGroupBox(this);
  // The panels stand on the frame's own light tone.
  QPalette tone = frame_->palette();
  tone.setColor(QPalette::Window, QColor(244, 243, 238));
  frame_->setPalette(tone);
  frame_->setAutoFillBackground(true);
  panel1_ = new CDialogInfoStatic(db_, frame_);
  panel2_ = new CDialogInfoStatic(db_, frame_);
  for (CDialogInfoStatic* panel : {panel1_, panel2_}) panel->setMinimumSize(300, 260);
  select1_ = new QPushButton(qtext::plain(picker::kSelect), frame_);
  select2_ = new QPushButton(qtext::plain(picker::kSelect), frame_);
  auto* inner = new QGridLayout(frame_);
  inner->addWidget(panel1_, 0, 0);
  inner->addWidget(panel2_, 0, 1);
  inner->addWidget(select1_, 1, 0, Qt::AlignLeft);
  inner->addWidget(select2_, 1, 1, Qt::AlignLeft);
  inner->setRowStretch(0, 1);

  ok_ = new QPushButton(qtext::plain(txt::kOk), this);
  cancel_ = new QPushButton(qtext::plain(txt::kCancel), this);
  // A preset first person is not enough: only OnSelectSecond() enables OK.
  ok_->setEnabled(false);
  ok_->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame_, 1);
  layout->addLayout(buttons);

  connect(select1_, &QPushButton::clicked, this, &CSelect2PersonDlg::OnSelectFirst);
  connect(select2_, &QPushButton::clicked, this, &CSelect2PersonDlg::OnSelectSecond);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  if (first_) panel1_->ShowPerson(first_);
  // second_ is still 0 here, the id that stands for no person.
  panel2_->ShowPerson(second_);
}

// A function given to SetPicker() replaces the picker dialog. A cancelled dialog yields 0 as well,
// so the callers need a single test for both ways of picking.
int CSelect2PersonDlg::Pick() {
  if (pick_) return pick_(this);
  CSelectPersonDlg picker(db_, this, 0, 0, 0, false);
  return picker.exec() == QDialog::Accepted ? picker.PersonId() : 0;
}

void CSelect2PersonDlg::OnSelectFirst() {
  const int id = Pick();
  // Cancel keeps the earlier choice and leaves its panel as it was.
  if (id <= 0) return;
  first_ = id;
  panel1_->ShowPerson(first_);
}

void CSelect2PersonDlg::OnSelectSecond() {
  const int id = Pick();
  if (id <= 0) return;
  second_ = id;
  panel2_->ShowPerson(second_);
  ok_->setEnabled(true);
  ok_->setFocus();
}
