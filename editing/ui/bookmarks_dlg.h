// The bookmarks window: the bookmarked persons of the database; Add takes
// the current person of the active page, Remove drops a row, Find shows the
// person. The list is written back into the family document on close.
#pragma once

#include <QDialog>

#include "editing/bookmarks.h"

class CMainFrame;
class CExtGridWnd_AS_AnalyzeClick;
struct FrameParts;
class QPushButton;

class CBookmarksDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CBookmarksDlg(CMainFrame* frame, QWidget* parent = nullptr);

  void Relocalise();
  void Add();
  void Remove();
  void FindPerson();
  void UpdateButtons();

  CExtGridWnd_AS_AnalyzeClick* Grid() const { return grid_; }
  QPushButton* AddButton() const { return add_; }
  const bookmarks::List& List() const { return list_; }

 protected:
  void done(int result) override;
  void changeEvent(QEvent* event) override;

 private:
  void Fill();
  int CurrentPerson() const;

  CMainFrame* frame_;
  bookmarks::List list_;
  CExtGridWnd_AS_AnalyzeClick* grid_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* find_ = nullptr;
  bool stored_ = false;
};

void RegisterBookmarksWindow(FrameParts& parts);
