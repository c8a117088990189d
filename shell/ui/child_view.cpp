#include "shell/ui/child_view.h"

#include <QApplication>
#include <QVBoxLayout>

#include "model/family.h"
#include "shell/ui/icons.h"
#include "shell/ui/persons_grid.h"
#include "shell/ui/qt_text.h"

namespace {
constexpr int kNotYetText = 27974;  // "This page is not available in this version yet."
}

CPlaceholderPage::CPlaceholderPage(int caption_id, QWidget* parent)
    : QWidget(parent), caption_id_(caption_id), title_(new QLabel(this)), note_(new QLabel(this)) {
  auto* layout = new QVBoxLayout(this);
  auto* picture = new QLabel(this);
  picture->setPixmap(icons::application().pixmap(64, 64));
  picture->setAlignment(Qt::AlignCenter);
  QFont big = title_->font();
  big.setPointSizeF(big.pointSizeF() * 1.4);
  big.setBold(true);
  title_->setFont(big);
  title_->setAlignment(Qt::AlignCenter);
  title_->setWordWrap(true);
  note_->setAlignment(Qt::AlignCenter);
  note_->setWordWrap(true);
  note_->setForegroundRole(QPalette::PlaceholderText);
  layout->addStretch(2);
  layout->addWidget(picture);
  layout->addSpacing(12);
  layout->addWidget(title_);
  layout->addWidget(note_);
  layout->addStretch(3);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
  Relocalise();
}

void CPlaceholderPage::Relocalise() {
  title_->setText(qtext::text(caption_id_));
  note_->setText(qtext::text(kNotYetText));
}

CChildView::CChildView(CommandRegistry& commands, QWidget* parent) : QTabWidget(parent) {
  setDocumentMode(true);
  setTabPosition(QTabWidget::North);
  persons_ = new CPersonsLargeGridWnd(commands, this);
  addTab(persons_, QString());
  for (int i = 1; i < kPageCount; ++i) addTab(new CPlaceholderPage(kCaptions[i], this), QString());
  Relocalise();
}

void CChildView::OnDatabaseOpened() { persons_->OnDatabaseOpened(); }

void CChildView::RefreshPages() {
  if (!family::is_open()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  persons_->FillRows();
  int current = 0;
  if (g_family_doc.get_int(0, "Family/settings/cur_person", &current) == 0 && current > 0) {
    persons_->SelectPerson(current);
  }
  QApplication::restoreOverrideCursor();
}

void CChildView::SaveViewState() {
  persons_->SaveState();
  // The list lets go of the document before the database closes.
  persons_->Clear();
}

void CChildView::ClearPages(int /*flag*/) { persons_->Clear(); }

void CChildView::Relocalise() {
  for (int i = 0; i < kPageCount; ++i) {
    setTabText(i, qtext::text(kCaptions[i]));
    if (auto* page = qobject_cast<CPlaceholderPage*>(widget(i))) page->Relocalise();
  }
  persons_->RelabelHeaders();
}
