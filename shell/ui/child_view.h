// The tab container of the main window: the six pages under their tabs. The
// persons, settlements and files lists are built here; pages whose windows
// live above the shell are made by the factories given; the others say that
// they come later.
#pragma once

#include <QLabel>
#include <QTabWidget>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "shell/ui/frame_parts.h"
#include "texts/text_ids.h"

class CCitiesLargeGridWnd;
class CFilesLargeGridWnd;
class CommandRegistry;
class CPersonsLargeGridWnd;
struct PersonChangeList;
namespace family {
class Database;
}
namespace persons {
class PersonsTable;
}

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
  // The page that keeps the person index (the full chart) builds it anew
  // and follows changed persons itself; false leaves both to the view.
  virtual bool RebuildPersonIndex() { return false; }
  virtual bool PersonsChanged(const PersonChangeList& /*list*/) { return false; }
  // After a change of the display settings: the index's texts read again
  // (or the whole index built anew); false leaves it to the view.
  virtual bool RefreshDisplay() { return false; }
  // Asked on the page's thread when an opened database is prepared: work
  // that runs on a thread of its own once the person index is built, beside
  // the persons list's rows, and that Refill then shows (core work only;
  // nothing of the database is shown meanwhile). First what changes the
  // person index (the full chart's layout adds its alias nodes), then what
  // only reads the finished index, which runs beside the life years made
  // from it. Empty: none.
  struct OpenedWork {
    std::function<void()> index;
    std::function<void()> reading;
  };
  virtual OpenedWork PrepareOpened() { return {}; }
  // Asked on the page's thread before a change of the display settings is
  // recomputed: work on the person index alone that runs on a thread of its
  // own beside the recompute (which reads and writes only the document),
  // and that RefreshDisplay then shows. Empty: none.
  virtual std::function<void()> PrepareSettingsChange() { return {}; }
};

class CChildView : public QTabWidget {
  Q_OBJECT
 public:
  static constexpr int kPageCount = 6;
  static constexpr std::array<int, kPageCount> kCaptions = {txt::kListOfPersons,         txt::kFullGenealogicalChart,
                                                            txt::kChartOfSelectedGenera, txt::kReferencedSettlements,
                                                            txt::kMultimediaFiles,       txt::kToDoPage};

  // The pages show the database given. The windows of the pages from above
  // the shell are made by their factories, by index (a page without one is
  // a placeholder); each window is also a CChildPage.
  CChildView(family::Database& db, CommandRegistry& commands, const std::map<int, FrameParts::PageFactory>& pages = {},
             QWidget* parent = nullptr);
  family::Database& Db() const { return db_; }

  // What the pages show of a database just opened, made on another thread
  // while the user-interface thread keeps painting: core work only, on a
  // document that nothing else uses meanwhile.
  struct Prepared {
    Prepared();
    ~Prepared();
    bool index_failed = false;
    // Filled when the persons page is shown; otherwise it fills when shown.
    std::unique_ptr<persons::PersonsTable> persons;
    int current_person = 0;
    // The pages' work (CChildPage::PrepareOpened).
    std::vector<CChildPage::OpenedWork> pages;
  };
  enum class Step { Index, Persons };
  // On this thread: what to prepare for the pages as they are now.
  std::unique_ptr<Prepared> StartPreparing() const;
  // On any thread: the person index and the persons list's rows; step is
  // told as each part begins.
  static void Prepare(family::Database& db, Prepared& prepared, const std::function<void(Step)>& step);
  // Shows the database on the pages, with what was prepared (null: all of
  // it made here).
  void RefreshPages(Prepared* prepared = nullptr);
  // The persons list again (new display forms): now when it is shown,
  // when it is next shown otherwise.
  void RefillPersons();
  // The persons list follows changed persons (a list not filled yet waits
  // to be shown).
  void UpdatePersonRows(const std::vector<int>& person_ids);
  // The person index, kept as the full chart page keeps it: built when the
  // pages are refreshed or the chart options change, built anew after
  // relations changed or persons came or went, node by node after other edits.
  void RebuildPersonIndex();
  // After a change of the display settings: the person index's texts.
  void RefreshPersonIndexTexts();
  // Before a change of the display settings is recomputed: the pages' work
  // to run beside it (CChildPage::PrepareSettingsChange), one after another.
  std::function<void()> PrepareSettingsChange();
  // Before a change of the display settings is recomputed: what reads the
  // new texts once they are made, on the same thread (the persons list's
  // rows when the list will refill, the person index's texts when the
  // charts follow), so that the list and the charts only take it. Empty:
  // nothing to read.
  std::function<void()> PrepareNewTexts(bool rows, bool index_texts);
  // An empty table in the persons list's sort order when the list is shown
  // (its rows are then read ahead), null otherwise.
  std::unique_ptr<persons::PersonsTable> RowsToRead() const;
  void SaveViewState();
  void ClearPages(int flag);
  void Relocalise();

  CPersonsLargeGridWnd* Persons() const { return persons_; }
  CCitiesLargeGridWnd* Cities() const { return cities_; }
  CFilesLargeGridWnd* Files() const { return files_; }

 signals:
  // The step of preparing an opened database (a text id); emitted on the
  // thread that opened it.
  void preparingStep(int text_id);
  // The opened database is shown on the pages.
  void databaseShown();

 private:
  // The index after a person change (see RebuildPersonIndex).
  void UpdatePersonIndex(const PersonChangeList& list);
  // A list is filled when its page is shown and after its data changed.
  void MarkStale(QWidget* page);
  void FillIfShown();
  // Focuses the database's stored current person in the persons list.
  void SelectStoredPerson(int person_id);
  // The pages follow the opened database: its data prepared on the thread
  // that announced the opening, then shown on this one.
  void PrepareOpened();
  void ShowOpened();

  family::Database& db_;
  CPersonsLargeGridWnd* persons_;
  CCitiesLargeGridWnd* cities_;
  CFilesLargeGridWnd* files_;
  std::array<CChildPage*, kPageCount> made_pages_{};
  bool persons_stale_ = true;
  bool cities_stale_ = true;
  bool files_stale_ = true;
  // Made by PrepareOpened, taken by ShowOpened.
  std::unique_ptr<Prepared> opened_;
  // The rows read after a change of the display settings, until it is
  // announced.
  std::shared_ptr<persons::PersonsTable> settings_rows_;
};
