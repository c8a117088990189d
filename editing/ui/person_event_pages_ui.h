// The Events page of the person window and the three pages of two lists
// each (Jobs, Address, Bio facts): grids over the pages' core models
// (editing/events_page_model.h, editing/person_list_pages.h). Every edit of
// a whole event goes through the Events page, which runs the event window.
#pragma once

#include <QLabel>
#include <functional>
#include <vector>

#include "editing/events_page_model.h"
#include "editing/person_list_pages.h"
#include "editing/ui/pd_tab_dlg.h"
#include "editing/ui/person_grid_wnd.h"
#include "editing/ui/person_pages_ui.h"

class CPDStoryDlg;

// The events of the person: a double click opens the event, Copy, Paste
// and drag carry events, and the menu lists the files of the row's event.
class CEventGridWnd : public CNewOnDblClickGridWnd {
  Q_OBJECT
 public:
  CEventGridWnd(CPDStoryDlg& page, QWidget* parent = nullptr);

  // The event the data carries may be pasted: known and not listed yet.
  bool CanPasteEvent(const QMimeData* mime) const;
  // The person is linked to the event of the data; false when he was
  // already, or the data names no event of the database.
  bool PasteEvent(const QMimeData* mime);
  // The row's event as clipboard data; null for none.
  QMimeData* CopyEvent(int row) const;

  void BuildContextMenu(QMenu& menu, int row) override;
  bool OnContextMenuCommand(int command, int row) override;

 protected:
  void startDrag(Qt::DropActions supported) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool event(QEvent* event) override;

 private:
  bool Takes(const QDropEvent* event) const;
  CPDStoryDlg& story_;
};

class CPDStoryDlg : public CPDTabDlg {
  Q_OBJECT
 public:
  explicit CPDStoryDlg(PersonPageOwner& owner, QWidget* parent = nullptr);

  // The page never writes the working copy itself.
  [[nodiscard]] int store_page() override { return 0; }
  void refill_page() override;
  void UpdateButtons() override;
  void ReformatDates() override;
  void AddEntry(QWidget* grid) override;
  void Relocalise() override;

  void OnNewEvent() { EditEvent(0); }
  void OnEditEvent();
  void OnRemoveEvent();
  // Runs the event window on the event (0: a new one); 0, or 1 when
  // nothing was taken.
  int EditEvent(int event_id);
  // The pages stored before an event is edited (Names, Families: the event
  // window sees the current names and couples), and the window's pages,
  // which show the edited event afterwards.
  void SetPages(const std::vector<CPDTabDlg*>& store_first, std::vector<CPDTabDlg*> all);
  // The person linked to a pasted or dropped event (the payload's bytes).
  bool PasteEvent(const std::vector<uint8_t>& payload);

  editing::EventsPageModel& Model() { return model_; }
  CEventGridWnd* Grid() const { return grid_; }
  RowButtons* Buttons() const { return buttons_; }

 private:
  void ShowRows(int focus_event);
  // The other pages from the working copies, after an event changed. Each
  // has what it showed in them already (the shown one stored, the others
  // when they were left).
  void RefillOthers();

  editing::EventsPageModel model_;
  std::vector<CPDTabDlg*> pages_;
  CEventGridWnd* grid_ = nullptr;
  RowButtons* buttons_ = nullptr;
};

// A list of the Jobs, Address or Bio facts page: the event lists open
// their rows' events, optional columns come and go through the menu.
class CPersonListGridWnd : public CNewOnDblClickGridWnd {
  Q_OBJECT
 public:
  CPersonListGridWnd(CPDTabDlg& page, editing::PersonListModel& list, std::function<void(int event)> edit_event,
                     QWidget* parent = nullptr);
  editing::PersonListModel& List() { return list_; }

  void BuildContextMenu(QMenu& menu, int row) override;
  bool OnContextMenuCommand(int command, int row) override;

 protected:
  // An attribute row left with every cell empty goes, whether the focus
  // moves to another row or out of the grid.
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  editing::PersonListModel& list_;
  std::function<void(int)> edit_event_;
};

// Two lists with their labels and buttons.
class CPDListsDlg : public CPDTabDlg {
  Q_OBJECT
 public:
  // The event window for a row's event (the Events page's EditEvent).
  using EventEditor = std::function<int(int event_id)>;
  CPDListsDlg(int caption_id, int label1, int label2, editing::PersonList first, editing::PersonList second,
              PersonPageOwner& owner, EventEditor editor, QWidget* parent = nullptr);

  [[nodiscard]] int store_page() override;
  void refill_page() override;
  bool is_editing_cell() const override;
  void UpdateButtons() override;
  void ReformatDates() override;
  void AddEntry(QWidget* grid) override;
  void Relocalise() override;

  // Add of the grid (0 or 1): a row at the end, its cell edited.
  void OnAdd(int grid);
  // Edit full record: the row's event in the event window; the page is
  // stored first and shows the event's new state after.
  void EditRowEvent(int event_id);

  editing::TwoListPage& Model() { return model_; }
  CPersonListGridWnd* Grid(int i) const { return grids_[i]; }
  RowButtons* Buttons(int i) const { return buttons_[i]; }
  QLabel* Label(int i) const { return labels_[i]; }

 private:
  CPersonListGridWnd* MakeGrid(int i);
  void ReloadGrids();

  editing::TwoListPage model_;
  int label_ids_[2];
  EventEditor editor_;
  CPersonListGridWnd* grids_[2] = {};
  RowButtons* buttons_[2] = {};
  QLabel* labels_[2] = {};
};

// The Jobs (schools, occupations), Address (residences, other attributes)
// and Bio facts (physical description, illnesses) pages.
CPDListsDlg* MakeJobsPage(PersonPageOwner& owner, CPDListsDlg::EventEditor editor, QWidget* parent);
CPDListsDlg* MakeAddressPage(PersonPageOwner& owner, CPDListsDlg::EventEditor editor, QWidget* parent);
CPDListsDlg* MakeBioFactsPage(PersonPageOwner& owner, CPDListsDlg::EventEditor editor, QWidget* parent);

// The event window on an event of the person, through the window's Events
// page; false when the pages have none.
bool EditPersonEvent(const std::vector<CPDTabDlg*>& pages, int event_id);
