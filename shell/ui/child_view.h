// The tab container of the main window: the six pages under their tabs. The
// persons, settlements and files lists are built; the other pages say that
// they come later.
#pragma once

#include <QLabel>
#include <QTabWidget>
#include <array>

class CCitiesLargeGridWnd;
class CFilesLargeGridWnd;
class CommandRegistry;
class CPersonsLargeGridWnd;

// A page whose window comes with a later version: its caption and a short
// note, so that the page does not look broken.
class CPlaceholderPage : public QWidget {
  Q_OBJECT
 public:
  CPlaceholderPage(int caption_id, QWidget* parent = nullptr);
  void Relocalise();

 private:
  int caption_id_;
  QLabel* title_;
  QLabel* note_;
};

class CChildView : public QTabWidget {
  Q_OBJECT
 public:
  static constexpr int kPageCount = 6;
  static constexpr std::array<int, kPageCount> kCaptions = {27950, 28500, 28511, 28680, 28570, 26900};

  explicit CChildView(CommandRegistry& commands, QWidget* parent = nullptr);

  void OnDatabaseOpened();
  void RefreshPages();
  void SaveViewState();
  void ClearPages(int flag);
  void Relocalise();

  CPersonsLargeGridWnd* Persons() const { return persons_; }
  CCitiesLargeGridWnd* Cities() const { return cities_; }
  CFilesLargeGridWnd* Files() const { return files_; }

 private:
  // A list is filled when its page is shown and after its data changed.
  void MarkStale(QWidget* page);
  void FillIfShown();

  CPersonsLargeGridWnd* persons_;
  CCitiesLargeGridWnd* cities_;
  CFilesLargeGridWnd* files_;
  bool cities_stale_ = true;
  bool files_stale_ = true;
};
