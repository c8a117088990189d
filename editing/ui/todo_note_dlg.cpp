/*
 * Shows one to-do note as a small tool window and writes its text back when the window is
 * dismissed. The constructor reads text and caption from the database, places the window by its
 * slot and shows it. Dismissal runs through reject(), which stores first and emits closed() last,
 * so a receiver finds the text already handled.
 */
#include "editing/ui/todo_note_dlg.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "editing/todo_notes.h"
#include "model/family.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/small_controls.h"
#include "store/trace.h"

namespace {
// The yellow of the sticky notes.
const QColor kNoteColour(0xFF, 0xFF, 0xCC);
const QSize kNoteSize(300, 220);
}  // namespace

CToDoNoteDlg::CToDoNoteDlg(family::Database& db, QWidget* owner, int slot, int todo_id)
    : QDialog(owner, Qt::Tool), db_(db), slot_(slot), todo_id_(todo_id), edit_(new CMultiLineEdit(this)) {
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(edit_);
  QPalette palette = edit_->palette();
  palette.setColor(QPalette::Base, kNoteColour);
  palette.setColor(QPalette::Text, Qt::black);
  edit_->setPalette(palette);
  edit_->setFrameShape(QFrame::NoFrame);
  edit_->setPlainText(qtext::qs(todo::text_of(db_, todo_id_)));
  setWindowTitle(qtext::qs(todo::caption_of(todo::lastmod_of(db_, todo_id_))));

  resize(kNoteSize);
  // An owned note opens on its owner's screen. With no screen at all the move is skipped.
  const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    const QRect work = screen->availableGeometry();
    const todo::Point at =
        todo::note_position(slot_, {work.x(), work.y(), work.width(), work.height()}, width(), height());
    move(at.x, at.y);
  }
  show();
  edit_->setFocus();
}

bool CToDoNoteDlg::Store() {
  bool changed = false;
  // A nonzero result is a failure and is only traced; whether the text differed comes back
  // separately through the pointer.
  if (todo::store_text(db_, todo_id_, qtext::us(edit_->toPlainText()), &changed))
    trace::error("ToDo", "the note could not be stored");
  return changed;
}

void CToDoNoteDlg::reject() {
  Store();
  QDialog::reject();
  emit closed(this);
}
