/*
 * Runs two kinds of dialog: one made of tab pages, and one with a corner button that opens a help
 * pop-up. A tab change arrives in OnTabChanged, which leaves the page remembered in current_ and
 * then enters the new one. OK leaves the current page before Apply, so Apply can work on values
 * the page has stored. The help pop-up is created on the first press, tracked through a guarded
 * pointer and reused until its dialog ends or its text becomes empty.
 */
#include "shell/ui/tab_dialog.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "shell/popup_layout.h"
#include "shell/ui/qt_text.h"
#include "texts/text_ids.h"

namespace {

popup::Area area_of(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }
}  // namespace

CTabPage::CTabPage(int template_id, CTabDlg* parent) : QWidget(parent), template_id_(template_id) {}

CTabDlg::CTabDlg(QWidget* parent) : QDialog(parent), tabs_(new QTabWidget(this)) {
  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons_->button(QDialogButtonBox::Ok);
  cancel_ = buttons_->button(QDialogButtonBox::Cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_, 1);
  layout->addWidget(buttons_);
  connect(buttons_, &QDialogButtonBox::accepted, this, &CTabDlg::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &CTabDlg::reject);
  // Connected before a page can exist, because adding the first tab emits currentChanged from
  // inside addTab.
  connect(tabs_, &QTabWidget::currentChanged, this, &CTabDlg::OnTabChanged);
  CTabDlg::Relocalise();
}

void CTabDlg::AddPage(CTabPage* page, int caption_id) {
  // Relocalise pairs caption_ids_[i] with tab i, so ids and tabs must be appended together and in
  // the same order.
  caption_ids_.push_back(caption_id);
  // The first page is entered by the tab widget's change to it.
  tabs_->addTab(page, qtext::text(caption_id));
}

CTabPage* CTabDlg::CurrentPage() const { return qobject_cast<CTabPage*>(tabs_->currentWidget()); }

bool CTabDlg::ShowPage(CTabPage* page) {
  if (!page) return false;
  return page->OnPageEnter();
}

void CTabDlg::HidePage(CTabPage* page) {
  if (page) page->OnPageLeave();
}

void CTabDlg::OnTabChanged(int index) {
  // The tab widget has already switched when this runs, so the page being left can only be found
  // through current_, which is -1 until the first tab is entered.
  if (current_ >= 0 && current_ != index) HidePage(qobject_cast<CTabPage*>(tabs_->widget(current_)));
  current_ = index;
  ShowPage(qobject_cast<CTabPage*>(tabs_->widget(index)));
}

void CTabDlg::Relocalise() {
  ok_->setText(qtext::text(txt::kOk));
  cancel_->setText(qtext::text(txt::kCancel));
  for (size_t i = 0; i < caption_ids_.size(); ++i) tabs_->setTabText(static_cast<int>(i), qtext::text(caption_ids_[i]));
}

bool CTabDlg::event(QEvent* event) {
  const bool handled = QDialog::event(event);
  if (event->type() == QEvent::LanguageChange) Relocalise();
  return handled;
}

void CTabDlg::accept() {
  // The page is left at each press of OK. If Apply then returns false, the page stays visible
  // without being entered again, so OnPageLeave may run several times in a row.
  HidePage(CurrentPage());
  if (Apply()) QDialog::accept();
}

CInfoShower::CInfoShower(CDialogWithInfoButton* owner, int owner_title_id, int help_id)
    : QDialog(owner, Qt::Tool),
      owner_(owner),
      owner_title_id_(owner_title_id),
      help_id_(help_id),
      text_(new QPlainTextEdit(this)) {
  text_->setReadOnly(true);
  QPalette p = text_->palette();
  // Background and text colour are set together, so the text stays readable when the desktop
  // palette has light text.
  p.setColor(QPalette::Base, QColor(255, 255, 204));
  p.setColor(QPalette::Text, Qt::black);
  text_->setPalette(p);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(text_);
  resize(340, 220);
  Refresh();
}

void CInfoShower::Refresh() {
  QString caption = qtext::text(txt::kInfo);
  if (owner_title_id_ > 0) caption += QStringLiteral(" - ") + qtext::plain(owner_title_id_);
  setWindowTitle(caption);
  text_->setPlainText(qtext::text(help_id_));
}

void CInfoShower::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!owner_) return;
  const QScreen* screen = owner_->screen() ? owner_->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  // The owner's rectangle includes its title bar and borders. The position is worked out at every
  // show, so the pop-up follows a dialog that has been moved.
  const QRect frame = owner_->frameGeometry();
  const popup::Point at =
      popup::place_info(area_of(frame), {width(), height()}, area_of(screen->availableGeometry()));
  move(at.x, at.y);
}

CDialogWithInfoButton::CDialogWithInfoButton(int template_id, QWidget* parent, int help_id)
    : QDialog(parent), template_id_(template_id), help_id_(help_id), info_button_(new QToolButton(this)) {
  info_button_->setText(QStringLiteral("?"));
  info_button_->setAutoRaise(true);
  // Pressing the button leaves the keyboard focus in the field being edited.
  info_button_->setFocusPolicy(Qt::NoFocus);
  connect(info_button_, &QToolButton::clicked, this, &CDialogWithInfoButton::ShowInfo);
  UpdateInfoButton();
}

CDialogWithInfoButton::~CDialogWithInfoButton() { delete shower_.data(); }

void CDialogWithInfoButton::UpdateInfoButton() {
  if (!qtext::text(help_id_).isEmpty()) {
    info_button_->show();
    info_button_->raise();
    if (shower_) shower_->Refresh();
  } else {
    info_button_->hide();
    // The guarded pointer becomes null by itself, so the next ShowInfo builds a new pop-up.
    // Deleting null does nothing.
    delete shower_.data();
  }
}

void CDialogWithInfoButton::ShowInfo() {
  if (!shower_) shower_ = new CInfoShower(this, template_id_, help_id_);
  shower_->show();
  shower_->raise();
  shower_->activateWindow();
}

void CDialogWithInfoButton::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The button sits in the top right corner, where a caption would have it.
  const QSize size = info_button_->sizeHint();
  // In a dialog 400 wide, a button 20 wide goes to x = 376, which leaves 4 pixels at the right
  // edge.
  info_button_->setGeometry(width() - size.width() - 4, 4, size.width(), size.height());
}
