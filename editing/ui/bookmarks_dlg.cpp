/*
 * Shows the bookmarks in a modeless tool window and keeps a working list beside the grid. The list
 * is loaded once on construction; Add and Remove change list and grid in step, and done() writes
 * the list to the database when the window closes. The buttons follow the grid's current row and
 * the person current in the main frame. The command's first use installs the window factory and
 * then sends the command again.
 */
#include "editing/ui/bookmarks_dlg.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "editing/ui/search_dlg.h"
#include "model/database.h"
#include "model/family.h"
#include "model/host.h"
#include "shell/ui/child_view.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/qt_text.h"
#include "texts/command_ids.h"

namespace {

// Where the window was when it last closed, kept in memory for the next one; -1 means that none
// has closed yet.
QPoint g_position(-1, -1);

}  // namespace

CBookmarksDlg::CBookmarksDlg(CMainFrame* frame, QWidget* parent) : QDialog(parent, Qt::Tool), frame_(frame) {
  setObjectName(QStringLiteral("Bookmarks"));
  setModal(false);
  grid_ = new CExtGridWnd_AS_AnalyzeClick([this](int id) { ShowPersonOnActivePage(frame_, id); }, 3, this);
  add_ = new QPushButton(this);
  remove_ = new QPushButton(this);
  find_ = new QPushButton(this);
  find_->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(add_);
  buttons->addWidget(remove_);
  buttons->addStretch();
  buttons->addWidget(find_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(grid_, 1);
  layout->addLayout(buttons);
  connect(add_, &QPushButton::clicked, this, &CBookmarksDlg::Add);
  connect(remove_, &QPushButton::clicked, this, &CBookmarksDlg::Remove);
  connect(find_, &QPushButton::clicked, this, &CBookmarksDlg::FindPerson);
  connect(grid_, &CExtGridWnd_AS_AnalyzeClick::currentRowChanged, this, [this] { UpdateButtons(); });
  QApplication::setOverrideCursor(Qt::WaitCursor);
  list_.load(frame_->Db());
  Fill();
  QApplication::restoreOverrideCursor();
  // Needs the grid and the buttons to exist; it sets their texts, which the constructor has left
  // empty.
  Relocalise();
  resize(380, 300);
  if (g_position.x() >= 0) move(g_position);
  UpdateButtons();
}

// Grid rows keep the order of list_.rows(). Remove() relies on this, using one row number for
// both.
void CBookmarksDlg::Fill() {
  std::vector<CExtGridWnd_AS_AnalyzeClick::Row> rows;
  for (const bookmarks::Row& r : list_.rows())
    rows.push_back({r.person, QIcon(), {qtext::qs(r.name), qtext::qs(r.lived), qtext::qs(r.places)}});
  grid_->SetRows(std::move(rows));
}

void CBookmarksDlg::Relocalise() {
  setWindowTitle(qtext::plain(txt::kBookmarks));
  grid_->SetHeaders(
      {qtext::plain(txt::kSearchName), qtext::plain(txt::kSearchLived), qtext::plain(txt::kSearchReferencedPlaces)},
      {130, 90});
  add_->setText(qtext::plain(txt::kSearchAdd));
  remove_->setText(qtext::plain(txt::kSearchRemove));
  find_->setText(qtext::plain(txt::kFindButton));
}

// Gives 0, which disables Add, without a child view or when its page index is above 2.
int CBookmarksDlg::CurrentPerson() const {
  if (!frame_ || !frame_->ChildView() || frame_->ChildView()->currentIndex() > 2) return 0;
  return frame_->CommandState().current_person;
}

void CBookmarksDlg::UpdateButtons() {
  const bool row = grid_->currentRow() >= 0;
  find_->setEnabled(row);
  remove_->setEnabled(row);
  add_->setEnabled(CurrentPerson() > 0);
}

void CBookmarksDlg::Add() {
  const int person = CurrentPerson();
  if (person <= 0 || !list_.add(frame_->Db(), person)) return;
  // The row just added is the last one, so appending it to the grid keeps both in the same order.
  const bookmarks::Row& r = list_.rows().back();
  grid_->AppendRow({r.person, QIcon(), {qtext::qs(r.name), qtext::qs(r.lived), qtext::qs(r.places)}});
  UpdateButtons();
}

void CBookmarksDlg::Remove() {
  const int row = grid_->currentRow();
  if (row < 0) return;
  list_.remove(row);
  grid_->RemoveRow(row);
  UpdateButtons();
}

void CBookmarksDlg::FindPerson() {
  const int row = grid_->currentRow();
  if (row >= 0) ShowPersonOnActivePage(frame_, grid_->PersonAt(row));
}

void CBookmarksDlg::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The event comes on losing activation too. The refresh is for gaining it, as the current person
  // may have changed in the main window meanwhile.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) UpdateButtons();
}

// Accepting, rejecting and closing a QDialog all end here, so this one place does the writing.
void CBookmarksDlg::done(int result) {
  g_position = pos();
  if (!stored_ && frame_->Db().is_open()) {
    // Set before the write, so a second call does not store again, even when the first one failed.
    stored_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int failed = list_.store(frame_->Db());
    QApplication::restoreOverrideCursor();
    if (failed) model::tell(txt::kOperationFailed);
  }
  QDialog::done(result);
}

void RegisterBookmarksWindow(FrameParts& parts) {
  parts.add_command(cmd::kBookmarks, [](CMainFrame& frame) {
    QPointer<CMainFrame> f(&frame);
    // Installing replaces this handler: after it has returned.
    QTimer::singleShot(0, &frame, [f] {
      if (!f) return;
      // From here on the command reaches the factory. It is sent again below because the click
      // that led here has not opened a window yet.
      f->SetToolWindowFactory(cmd::kBookmarks, [](CMainFrame* m) -> QWidget* { return new CBookmarksDlg(m, m); });
      f->OnCommand(cmd::kBookmarks);
    });
  });
}
