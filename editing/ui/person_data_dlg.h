// The person window: a top-level window over one person's edit session. Its
// pages (editing/ui/pd_tab_dlg.h) edit the working copies; every finished
// edit asks for the apply cycle, which runs once control is back in the
// event loop, however many asked meanwhile. It is made by the main frame's
// window registry (at most 16) and hands each commit to the other person
// windows through the frame.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QTabWidget>
#include <functional>
#include <vector>

#include "editing/person_edit_session.h"
#include "editing/ui/error_list_dlg.h"
#include "editing/ui/pd_tab_dlg.h"
#include "shell/ui/change_notices.h"
#include "shell/ui/commands.h"
#include "shell/window_registry.h"

class CInfoStatic;
class CMainFrame;
struct FrameParts;
class QMenuBar;
class QPushButton;

// The tab container: leaving a page stores it (a page that cannot be stored
// stays shown), the new page is entered after the switch, and a person
// dragged over a tab shows that tab.
class CPDTabPageContainerWndOneNote : public QTabWidget {
  Q_OBJECT
 public:
  explicit CPDTabPageContainerWndOneNote(QWidget* parent = nullptr);

  // Leave: stores the page being left, false when it refuses. Enter: the
  // page now shown.
  std::function<bool(int old_index, int new_index)> leave;
  std::function<void(int index)> enter;

  // The first page shown again, the one shown now left without its store
  // (a window given up).
  void ShowFirstUnstored();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnCurrentChanged(int index);

  int shown_ = -1;
  bool reverting_ = false;
};

class CPersonDataDlg : public QWidget,
                       public shellwin::RecordWindow,
                       public editing::PersonWindowHost,
                       public PersonPageOwner {
  Q_OBJECT
 public:
  // Opens the person (0: a new one) of the open database; the registry slot
  // gives the cascade. frame may be null (tests, benchmarks): the window
  // then tells only itself of its commits and opens no other window.
  CPersonDataDlg(family::Database& db, int person_id, int cascade, CMainFrame* frame);
  // Pages made by the given maker instead of the program's own (tests).
  using PageMaker = std::function<std::vector<CPDTabDlg*>(PersonPageOwner&, QWidget*)>;
  using PageFunction = std::vector<CPDTabDlg*> (*)(PersonPageOwner&, QWidget*);
  CPersonDataDlg(family::Database& db, int person_id, int cascade, CMainFrame* frame, const PageMaker& pages);
  ~CPersonDataDlg() override;

  // The registry's factory for a frame: the window placed (centred in the
  // work area, 20 pixels further per cascade step) and shown.
  // A window of the spare (below) when one waits for this frame and pages.
  static CPersonDataDlg* Open(CMainFrame& frame, int person_id, int cascade,
                              const PageMaker& pages = CreatePersonPages);
  // The spare window, hidden and with no person, taken by the next Open of
  // the same frame and pages: a closed window itself once the program is
  // idle (its native window and painting buffer kept, the costly part of a
  // show), or a new one when none could be kept. A closed window becomes a
  // spare only after everything of its person left it: the working copies,
  // the pages' rows and texts, the caption, the files it imported, its
  // problems window and its size and state. It goes with the database or
  // the frame. Null while none waits.
  static CPersonDataDlg* Spare();
  static void PrepareSpare(CMainFrame& frame, const PageMaker& pages);
  // Person Sheet and Family Group Sheet, installed by the reports above.
  using SheetViewer = std::function<void(family::Database& db, QWidget* parent, int command, int person_id)>;
  static void SetSheetViewer(SheetViewer viewer);
  // The chart commands (ancestors, descendants, relationship, genera),
  // installed by the charts above: command, the window's person.
  using ChartViewer =
      std::function<void(family::Database& db, CMainFrame* frame, QWidget* parent, int command, int person_id)>;
  static void SetChartViewer(ChartViewer viewer);

  // RecordWindow.
  bool close_window() override;
  void bring_to_front() override;
  void minimize() override;
  int record_id() const override;
  void family_changed(xml* person, xml* couples) override;

  // PersonWindowHost.
  void broadcast(const PersonChangeList& changes, xml& person, xml& couples) override;
  void show_problems(const PersonProblems& problems) override;
  void close_problems() override;
  void delete_person(int id) override;
  void destroy() override;
  void open_person(int id) override;

  // PersonPageOwner.
  editing::PersonEditSession& Session() override { return session_; }
  editing::FileLedger& Ledger() override { return ledger_; }
  void ApplyChanges() override;
  void request_apply(editing::PersonEditSession&) override { ApplyChanges(); }
  void OpenPerson(int person_id) override { open_person(person_id); }
  void ShowPage(int caption_id) override;
  bool OpenEvent(int event_id) override;
  editing::EventWindowEnd RunEventWindow(editing::EventWindowModel& model) override;

  // "&Close" and "Close without check"; false when the window stays.
  bool OnClose();
  bool OnCloseWithoutCheck();
  // The field of a problem: the page of the caption text id shown, its
  // control of that dialog id focused, a grid on the row that shows the
  // entry of that @sort.
  void JumpToControl(int page_text_id, int control_id, int row);
  void Relocalise();
  void ReformatDates();
  // The window's commands (texts of the table, ids of the command table).
  void OnCommand(int id);
  void UpdateCommands();

  // What the tests and the benchmark look at.
  CPDTabPageContainerWndOneNote* Tabs() const { return tabs_; }
  const std::vector<CPDTabDlg*>& Pages() const { return pages_; }
  QAction* Action(int id) const { return commands_->find(id); }
  QPushButton* CloseButton() const { return close_button_; }
  QPushButton* CloseWithoutCheckButton() const { return unchecked_button_; }
  CErrorListDlg* ProblemsWindow() const { return problems_; }
  CInfoStatic* InfoPanel() const { return info_; }
  QMenuBar* MenuBar() const { return menu_bar_; }
  bool ApplyPending() const { return apply_pending_; }
  // Apply cycles run so far.
  int Cycles() const { return cycles_; }

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  static PageFunction FunctionOf(const PageMaker& pages);
  static CPersonDataDlg* TakeSpare(CMainFrame& frame, PageFunction pages);
  void Build(const PageMaker& pages);
  // The pages filled for the session's person, the first one entered, the
  // caption and commands, and the size: the end of a window's making (the
  // texts too), and of a spare's start (its texts follow language changes).
  void Fill(bool texts);
  // The closed window emptied and kept as the spare: false when it cannot
  // be (one waits already, the database or the frame went).
  bool BecomeSpare();
  // The end of a close: kept as the spare, or deleted.
  void Retire();
  class ClosedWindow : public QObject {
   public:
    explicit ClosedWindow(CPersonDataDlg* window) : window_(window) {}
    ~ClosedWindow() override;

   private:
    QPointer<CPersonDataDlg> window_;
  };
  void Start(int person_id, int cascade);
  void RunApplyCycle();
  void RefreshAfterChange();
  void UpdateCaptionAndInfo();
  void OnCopy();
  void OnPaste();
  void OnSetDefaultPicture();
  void OnRemoveDefaultPicture();
  PersonClipboardTarget* FocusedClipboardTarget() const;
  std::u16string DefaultPicture();

  editing::PersonEditSession session_;
  editing::FileLedger ledger_;
  QPointer<CMainFrame> frame_;
  int cascade_ = 0;
  // The pages' maker when it is a plain function: a spare is made with it
  // after the close.
  PageFunction page_function_ = nullptr;
  CommandRegistry* commands_ = nullptr;
  QMenuBar* menu_bar_ = nullptr;
  CPDTabPageContainerWndOneNote* tabs_ = nullptr;
  CInfoStatic* info_ = nullptr;
  QPushButton* close_button_ = nullptr;
  QPushButton* unchecked_button_ = nullptr;
  std::vector<CPDTabDlg*> pages_;
  QPointer<CErrorListDlg> problems_;
  ChangeNotices notices_;
  bool apply_pending_ = false;
  bool in_cycle_ = false;
  bool refresh_pending_ = false;
  bool destroyed_ = false;
  // Closed, its deletion due: it may become the spare instead.
  bool recycle_ = false;
  int cycles_ = 0;
};

// The person window in the main frame's parts: the registry's factory, New
// person and Edit person's data.
void RegisterPersonWindow(FrameParts& parts);
