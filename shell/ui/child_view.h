// The tab container of the main window: the six pages under their tabs. The
// persons, settlements and files lists are built; the other pages say that
// they come later.
#pragma once

#include <QLabel>
#include <QTabWidget>
#include <array>
#include <functional>

#include "texts/text_ids.h"

class CCitiesLargeGridWnd;
class CFilesLargeGridWnd;
class CommandRegistry;
class CPersonsLargeGridWnd;
struct PersonChangeList;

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

// A page whose window lives in a library above the shell (the to-do notes):
// it follows the database through these calls.
class CChildPage {
 public:
  virtual ~CChildPage() = default;
  // After a database was opened and whenever the view is rebuilt.
  virtual void Refill() = 0;
  // Before the database is closed.
  virtual void StoreState() = 0;
  // After the database was closed.
  virtual void Clear() = 0;
  virtual void Relocalise() = 0;
};

class CChildView : public QTabWidget {
  Q_OBJECT
 public:
  static constexpr int kPageCount = 6;
  static constexpr std::array<int, kPageCount> kCaptions = {txt::kListOfPersons,         txt::kFullGenealogicalChart,
                                                            txt::kChartOfSelectedGenera, txt::kReferencedSettlements,
                                                            txt::kMultimediaFiles,       txt::kToDoPage};

  explicit CChildView(CommandRegistry& commands, QWidget* parent = nullptr);

  // Makes the window of a page from above the shell; registered at start-up,
  // before the view is made. The window is also a CChildPage.
  using PageFactory = std::function<QWidget*(CChildView*)>;
  static void RegisterPage(int index, PageFactory factory);

  void OnDatabaseOpened();
  void RefreshPages();
  // The person index, kept as the full chart page keeps it: built when the
  // pages are refreshed or the chart options change, built anew after
  // relations changed or persons came or went, node by node after other edits.
  void RebuildPersonIndex();
  void SaveViewState();
  void ClearPages(int flag);
  void Relocalise();

  CPersonsLargeGridWnd* Persons() const { return persons_; }
  CCitiesLargeGridWnd* Cities() const { return cities_; }
  CFilesLargeGridWnd* Files() const { return files_; }

 private:
  // The index after a person change (see RebuildPersonIndex).
  void UpdatePersonIndex(const PersonChangeList& list);
  // A list is filled when its page is shown and after its data changed.
  void MarkStale(QWidget* page);
  void FillIfShown();

  CPersonsLargeGridWnd* persons_;
  CCitiesLargeGridWnd* cities_;
  CFilesLargeGridWnd* files_;
  std::array<CChildPage*, kPageCount> made_pages_{};
  bool cities_stale_ = true;
  bool files_stale_ = true;
};
