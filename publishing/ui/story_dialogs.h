// The two small dialogs of the stories: the title of a new story, and the
// properties of a table in a story.
#pragma once

#include <QDialog>
#include <array>

#include "publishing/story_forms.h"

class QLineEdit;

class CStoryTitleDlg : public QDialog {
  Q_OBJECT
 public:
  // title: the proposed title in, the confirmed one out (trimmed, at most 80
  // units); untouched after Cancel.
  CStoryTitleDlg(QWidget* parent, std::u16string* title);
  void accept() override;
  QLineEdit* Edit() const { return edit_; }

 private:
  std::u16string* title_;
  QLineEdit* edit_ = nullptr;
};

class CTableProperties : public QDialog {
  Q_OBJECT
 public:
  // The table's attributes as it holds them; after OK, Change() gives what
  // to set.
  CTableProperties(QWidget* parent, const story::TableAttributes& stored);
  void accept() override;
  const story::TableChange& Change() const { return change_; }
  // The fields in the order of the table: border, border colour, padding,
  // spacing, width, height, background colour.
  QLineEdit* Field(int index) const { return fields_.at(static_cast<size_t>(index)); }

 private:
  std::array<QLineEdit*, 7> fields_{};
  story::TableChange change_;
};
