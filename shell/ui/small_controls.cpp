/*
 * Adapts standard Qt widgets by stepping in before or after the base class's handling of focus,
 * wheel, key, mouse and popup events, and wraps the choice of a folder in a modal call. Events
 * that a handler deals with alone are accepted, so they do not travel on to the parent widget.
 */
#include "shell/ui/small_controls.h"

#include <QFileDialog>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

// The base class selects the whole text for these three reasons, so the deselect has to come after
// it. A mouse click is left alone and keeps the caret where it put it.
void CNoSelectEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  const Qt::FocusReason reason = event->reason();
  if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason) {
    deselect();
    setCursorPosition(static_cast<int>(text().size()));
  }
}

void CMultiLineEdit::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  if (delta != 0) {
    QScrollBar* bar = verticalScrollBar();
    // Only the sign of the delta counts: -120 and -240 both move down one step. setValue clamps at
    // the ends of the range.
    bar->setValue(bar->value() + (delta < 0 ? 1 : -1));
  }
  event->accept();
}

// Enter and Esc stop here, so they cannot also press a dialog's default button or close the
// dialog. The editor does not close itself; that is left to whoever receives endEdit.
void CTreeLabelEdit::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      emit endEdit(true);
      event->accept();
      return;
    case Qt::Key_Escape:
      emit endEdit(false);
      event->accept();
      return;
    case Qt::Key_Delete:
      // Without a selection the character at the caret goes.
      if (!hasSelectedText()) cursorForward(true, 1);
      del();
      event->accept();
      return;
    default:
      QLineEdit::keyPressEvent(event);
  }
}

// The inner line edit exists only once the box is editable, so this order lets SetEditMode make it
// read-only.
CEdtOrStatComboBox::CEdtOrStatComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  SetEditMode(false);
}

bool CEdtOrStatComboBox::SetEditMode(bool edit) {
  const bool previous = edit_;
  edit_ = edit;
  if (lineEdit()) lineEdit()->setReadOnly(!edit);
  return previous;
}

void CEdtOrStatComboBox::showPopup() {
  if (!edit_) QComboBox::showPopup();
}

void CKeepSelListCtrl::MakeSimpleList(int column_width) {
  setHeaderHidden(true);
  setColumnCount(1);
  setRootIsDecorated(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setIconSize(QSize(16, 16));
  setUniformRowHeights(true);
  header()->setStretchLastSection(true);
  setMinimumWidth(column_width + 4);
}

// On empty space the base class is not called, so its selection handling never runs.
void CKeepSelListCtrl::mousePressEvent(QMouseEvent* event) {
  if (!indexAt(event->position().toPoint()).isValid()) {
    event->accept();
    return;
  }
  QTreeWidget::mousePressEvent(event);
}

void CKeepSelListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!indexAt(event->position().toPoint()).isValid()) {
    event->accept();
    return;
  }
  QTreeWidget::mouseDoubleClickEvent(event);
}

CFlatButton::CFlatButton(const QString& text, QWidget* parent) : QPushButton(text, parent) { setFlat(true); }

CFolderDialog::CFolderDialog(const QString& title, const QString& initial_folder, QWidget* owner)
    : title_(title), initial_(initial_folder), owner_(owner) {}

CFolderDialog::Chooser& CFolderDialog::chooser() {
  static Chooser choose = [](const QString& title, const QString& initial, QWidget* owner) {
    return QFileDialog::getExistingDirectory(owner, title, initial);
  };
  return choose;
}

// An empty chooser function counts as a cancel. path_ is then left as it was, so test the result
// before using Path().
int CFolderDialog::DoModal() {
  const QString chosen = chooser() ? chooser()(title_, initial_, owner_) : QString();
  if (chosen.isEmpty()) return 2;
  path_ = chosen;
  return 1;
}
