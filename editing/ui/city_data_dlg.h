// The settlement window: a top-level window over one settlement's working
// copy (editing/settlement_session.h). Its first page edits the names, the
// coordinates and the tree of chapters, stories and files; the second lists
// the persons linked to the settlement. Closing commits; a commit that fails
// keeps the window. It is made by the main frame's window registry (at most
// 8) and follows the settlement when the list of settlements is rebuilt.
#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editing/settlement_session.h"
#include "editing/ui/person_grid_wnd.h"
#include "shell/ui/change_notices.h"
#include "shell/window_registry.h"

class AppServices;
class CCityDataDlg;
class CMainFrame;
class CommandRegistry;
struct FrameParts;
class QLabel;
class QLineEdit;
class QMenuBar;
class QTabWidget;
class QToolButton;
class RowButtons;

// The story tree of the first page. The tree lives with the stories, above
// record editing, and comes through a factory installed at start-up; the
// window tells it when the settlement was committed and when the window goes
// without a commit, so that the store's references follow the memo.
class CCityStoryPart : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  // The settlement's id and the window's working and unchanged documents.
  virtual void SetDocuments(int city_id, xml* working, xml* unchanged) = 0;
  // Filled again from the working document's memo.
  virtual void Reload() = 0;
  // The memo written into the working document; 0, or 1 with g_last_error.
  [[nodiscard]] virtual int SaveToDocument() = 0;
  virtual void Committed() = 0;
  virtual void Discarded() = 0;
  virtual void UpdateButtons() = 0;
  virtual void Relocalise() = 0;
};

// The names: one row per name, the main name first; the "Name" cell holds
// the name's place value, the other cells show its parts.
class CCityNamesGridWnd : public CQVNSimpleGridWnd {
  Q_OBJECT
 public:
  CCityNamesGridWnd(std::vector<settlement::NameRow>& rows, family::Database& db, QWidget* parent = nullptr);
  ~CCityNamesGridWnd() override;

  // A new row, its name asked at once.
  void Add();
  void EditFocused();
  // An empty row goes without a question, another after Yes.
  void RemoveFocused();
  void MoveFocused(bool up);

  void BuildContextMenu(QMenu& menu, int row) override;
  bool OnContextMenuCommand(int command, int row) override;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  class NameDialogs;
  std::vector<settlement::NameRow>& rows_;
  std::unique_ptr<NameDialogs> dialogs_;
};

// The persons linked to the settlement; Edit opens the focused one's window.
class CCityPersonsGridWnd : public CQVNSimpleGridWnd {
  Q_OBJECT
 public:
  CCityPersonsGridWnd(std::vector<settlement::PersonRow>& rows, std::function<void()> edit, QWidget* parent = nullptr);
  void BuildContextMenu(QMenu& menu, int row) override;
  bool OnContextMenuCommand(int command, int row) override;

 private:
  std::function<void()> edit_;
};

// The two pages: stored when left and when the window closes, filled from
// the working copy.
class CCDTabDlg : public QWidget {
  Q_OBJECT
 public:
  CCDTabDlg(int caption_id, CCityDataDlg& owner, QWidget* parent);
  int CaptionId() const { return caption_id_; }
  // 0, or 1 with g_last_error.
  [[nodiscard]] virtual int StorePage() { return 0; }
  virtual void RefillPage() = 0;
  virtual void UpdateButtons() {}
  virtual void Relocalise() = 0;

 protected:
  CCityDataDlg& owner_;

 private:
  int caption_id_;
};

class CCDStoryDlg : public CCDTabDlg {
  Q_OBJECT
 public:
  CCDStoryDlg(CCityDataDlg& owner, QWidget* parent);

  [[nodiscard]] int StorePage() override;
  void RefillPage() override;
  void UpdateButtons() override;
  void Relocalise() override;
  // Opens the web map: the coordinates, else the first name, else the map.
  void OnWebMap();

  CCityNamesGridWnd* NamesGrid() const { return grid_; }
  RowButtons* NameButtons() const { return buttons_; }
  QLineEdit* Latitude() const { return latitude_; }
  QLineEdit* Longitude() const { return longitude_; }
  QToolButton* WebMapButton() const { return map_; }
  CCityStoryPart* StoryPart() const { return story_; }

 private:
  // What a coordinate field keeps of what was typed.
  void Filter(QLineEdit* edit, const QString& typed);

  std::vector<settlement::NameRow> names_;
  QLabel* names_label_ = nullptr;
  CCityNamesGridWnd* grid_ = nullptr;
  RowButtons* buttons_ = nullptr;
  QLabel* latitude_label_ = nullptr;
  QLabel* longitude_label_ = nullptr;
  QLineEdit* latitude_ = nullptr;
  QLineEdit* longitude_ = nullptr;
  QToolButton* map_ = nullptr;
  CCityStoryPart* story_ = nullptr;
  // The fields' texts before the last typing.
  QString typed_latitude_, typed_longitude_;
};

class CCDRefsDlg : public CCDTabDlg {
  Q_OBJECT
 public:
  CCDRefsDlg(CCityDataDlg& owner, QWidget* parent);

  void RefillPage() override;
  void UpdateButtons() override;
  void Relocalise() override;
  // The person window of the focused row.
  void OnEdit();

  CCityPersonsGridWnd* Grid() const { return grid_; }
  QToolButton* EditButton() const { return edit_; }
  const std::vector<settlement::PersonRow>& Rows() const { return rows_; }

 private:
  std::vector<settlement::PersonRow> rows_;
  QLabel* label_ = nullptr;
  CCityPersonsGridWnd* grid_ = nullptr;
  QToolButton* edit_ = nullptr;
};

class CCityDataDlg : public QWidget, public shellwin::RecordWindow {
  Q_OBJECT
 public:
  // Opens the settlement of the database; the registry slot gives the
  // cascade. frame may be null (tests): no person window is opened then.
  CCityDataDlg(family::Database& db, int city_id, int cascade, CMainFrame* frame);
  ~CCityDataDlg() override;

  // The registry's factory for a frame: the window placed and shown.
  static CCityDataDlg* Open(CMainFrame& frame, int city_id, int cascade);
  using StoryPartFactory = std::function<CCityStoryPart*(family::Database& db, AppServices* services, QWidget* parent)>;
  static void SetStoryPartFactory(StoryPartFactory factory);
  // Opens the web map's address; the desktop's opener unless replaced (tests;
  // null puts the desktop's back).
  using UrlOpener = std::function<bool(const QUrl& url)>;
  static void SetUrlOpener(UrlOpener opener);

  // RecordWindow.
  bool close_window() override { return OnClose(); }
  void bring_to_front() override;
  void minimize() override;
  int record_id() const override { return session_.id(); }

  // "&Close": the pages stored, the settlement committed when it changed,
  // the window gone; false when the commit failed (the window stays).
  bool OnClose();
  // After the settlements were rebuilt or committed elsewhere: the
  // settlement is looked up again.
  void OnFamilyChanged();
  void Relocalise();
  void UpdateButtons();
  void OpenPerson(int person_id);

  settlement::Session& Session() { return session_; }
  family::Database& Db() { return db_; }
  // The main window's services (null: none).
  AppServices* Services();
  QTabWidget* Tabs() const { return tabs_; }
  CCDStoryDlg* StoryPage() const { return story_page_; }
  CCDRefsDlg* RefsPage() const { return refs_page_; }
  QMenuBar* MenuBar() const { return menu_bar_; }
  static UrlOpener& Opener();
  static StoryPartFactory& StoryFactory();

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void OnTabChanged(int index);
  // The window goes; with discard, what the story tree took is given back.
  void Destroy(bool discard);
  void UpdateCaption();

  family::Database& db_;
  settlement::Session session_;
  QPointer<CMainFrame> frame_;
  CommandRegistry* commands_ = nullptr;
  QMenuBar* menu_bar_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  CCDStoryDlg* story_page_ = nullptr;
  CCDRefsDlg* refs_page_ = nullptr;
  ChangeNotices notices_;
  int shown_page_ = 0;
  bool destroyed_ = false;
  bool closing_ = false;
  bool refind_pending_ = false;
  bool vanished_told_ = false;
};

// The settlement window in the main frame's parts: the registry's factory
// and Edit settlement.
void RegisterCityWindow(FrameParts& parts);
