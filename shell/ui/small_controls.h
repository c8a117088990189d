// Controls that many dialogs share, each with one behaviour of its own, and
// the folder dialog.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QTreeWidget>
#include <functional>

// A line edit that keeps its text unselected when the keyboard moves the
// focus into it.
class CNoSelectEdit : public QLineEdit {
  Q_OBJECT
 public:
  using QLineEdit::QLineEdit;

 protected:
  void focusInEvent(QFocusEvent* event) override;
};

// A multi-line edit whose wheel scrolls one line a notch.
class CMultiLineEdit : public QPlainTextEdit {
  Q_OBJECT
 public:
  using QPlainTextEdit::QPlainTextEdit;

 protected:
  void wheelEvent(QWheelEvent* event) override;
};

// The label editor of a tree item: Enter keeps the text, Esc drops it.
class CTreeLabelEdit : public QLineEdit {
  Q_OBJECT
 public:
  using QLineEdit::QLineEdit;

 signals:
  void endEdit(bool keep);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// A combo box that is either a chooser (list mode: the text cannot be typed)
// or a free text field (edit mode: the list cannot be opened).
class CEdtOrStatComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit CEdtOrStatComboBox(QWidget* parent = nullptr);
  // Sets the mode and returns the previous one (true: edit mode).
  bool SetEditMode(bool edit);
  bool EditMode() const { return edit_; }
  void showPopup() override;

 private:
  bool edit_ = false;
};

// A list that keeps its selection when a click hits no item.
class CKeepSelListCtrl : public QTreeWidget {
  Q_OBJECT
 public:
  using QTreeWidget::QTreeWidget;
  // One column of small-icon rows without a header, single selection, at
  // least the column's width wide.
  void MakeSimpleList(int column_width);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// A push button drawn flat.
class CFlatButton : public QPushButton {
  Q_OBJECT
 public:
  explicit CFlatButton(const QString& text = QString(), QWidget* parent = nullptr);
};

// The folder chooser.
class CFolderDialog {
 public:
  CFolderDialog(const QString& title, const QString& initial_folder, QWidget* owner);
  // 1 with the chosen folder in Path(), 2 when cancelled.
  int DoModal();
  const QString& Path() const { return path_; }

  // What asks the user (title, initial folder, owner) → the folder or "";
  // tests put their own here.
  using Chooser = std::function<QString(const QString&, const QString&, QWidget*)>;
  static Chooser& chooser();

 private:
  QString title_;
  QString initial_;
  QWidget* owner_;
  QString path_;
};
