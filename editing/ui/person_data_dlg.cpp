#include "editing/ui/person_data_dlg.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "editing/person_ops.h"
#include "editing/ui/event_data_dlg.h"
#include "editing/ui/info_static.h"
#include "editing/ui/person_commands.h"
#include "editing/ui/person_event_pages_ui.h"
#include "model/database.h"
#include "model/doc_read.h"
#include "model/family.h"
#include "model/host.h"
#include "model/mmfiles.h"
#include "platform/file_dialogs.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/qt_host.h"
#include "shell/ui/qt_text.h"
#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "store/trace.h"
#include "texts/command_ids.h"
#include "texts/text_ids.h"

namespace {

constexpr int kCloseWithoutCheck = txt::kCloseWithoutCheck;
constexpr int kClose = txt::kPersonClose;
constexpr int kSetDefaultPicture = txt::kSetDefaultPicture;
constexpr int kRemoveDefaultPicture = txt::kRemoveDefaultPicture;
constexpr int kCopy = txt::kPersonCopy;
constexpr int kPaste = txt::kPersonPaste;

// The chart commands of the Tools menu; the charts above install their
// window.
constexpr int kChartCommands[] = {
    cmd::kAncestors,   cmd::kAncestorsAndTheirFamilies, cmd::kAncestorsAndTheirGenera, cmd::kDescendants, cmd::kGenus,
    cmd::kRelationship};
constexpr int kSheetCommands[] = {cmd::kPersonSheet, cmd::kFamilyGroupSheet};
constexpr const char* kDefaultPicturePath = "person/defpic/rname";
// The summary above the pages: name, dates, parents and the picture.
constexpr int kInfoPanelHeight = 116;
constexpr size_t kPathChars = 1024;

CPersonDataDlg::SheetViewer& sheet_viewer() {
  static CPersonDataDlg::SheetViewer viewer;
  return viewer;
}

CPersonDataDlg::ChartViewer& chart_viewer() {
  static CPersonDataDlg::ChartViewer viewer;
  return viewer;
}

int failure_text(int code) { return code >= err::unknown && code <= err::no_disk_space ? code : err::operation_failed; }

struct SpareWindow {
  QPointer<CPersonDataDlg> window;
  QPointer<CMainFrame> frame;
  CPersonDataDlg::PageFunction pages = nullptr;
};

SpareWindow& spare() {
  static SpareWindow waiting;
  return waiting;
}

int clipboard_person() {
  const QClipboard* clipboard = QApplication::clipboard();
  const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
  if (!data || !data->hasFormat(QLatin1String(clipformat::kPerson))) return 0;
  return clipformat::person_from_payload(data->data(QLatin1String(clipformat::kPerson)));
}

}  // namespace

// --- CPDTabPageContainerWndOneNote ---------------------------------------------------------

CPDTabPageContainerWndOneNote::CPDTabPageContainerWndOneNote(QWidget* parent) : QTabWidget(parent) {
  setObjectName(QStringLiteral("PersonPages"));
  // Every caption stays in sight: the window is at least as wide as the
  // tabs (long captions in some languages would hide the last ones behind
  // scroll arrows).
  tabBar()->setUsesScrollButtons(false);
  tabBar()->setElideMode(Qt::ElideNone);
  tabBar()->setAcceptDrops(true);
  tabBar()->installEventFilter(this);
  connect(this, &QTabWidget::currentChanged, this, &CPDTabPageContainerWndOneNote::OnCurrentChanged);
}

void CPDTabPageContainerWndOneNote::ShowFirstUnstored() {
  reverting_ = true;
  setCurrentIndex(0);
  reverting_ = false;
  shown_ = count() > 0 ? 0 : -1;
}

void CPDTabPageContainerWndOneNote::OnCurrentChanged(int index) {
  if (reverting_) return;
  const int old = shown_;
  if (old >= 0 && index >= 0 && old != index && leave && !leave(old, index)) {
    // The page could not be stored: it stays.
    reverting_ = true;
    setCurrentIndex(old);
    reverting_ = false;
    return;
  }
  shown_ = index;
  if (index >= 0 && enter) enter(index);
}

bool CPDTabPageContainerWndOneNote::eventFilter(QObject* watched, QEvent* event) {
  if (watched != tabBar()) return QTabWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      // Only a person switches pages; other data is dropped on the grids.
      if (!drag->mimeData() || !drag->mimeData()->hasFormat(QLatin1String(clipformat::kPerson))) return false;
      if (event->type() == QEvent::DragEnter) {
        window()->activateWindow();  // best effort: the window manager decides
        drag->accept();
      } else {
        drag->ignore();  // no drop on the tabs themselves
      }
      const int tab = tabBar()->tabAt(drag->position().toPoint());
      if (tab >= 0 && tab != currentIndex()) setCurrentIndex(tab);
      return true;
    }
    case QEvent::Drop:
      event->ignore();
      return true;
    default:
      return QTabWidget::eventFilter(watched, event);
  }
}

// --- CPersonDataDlg --------------------------------------------------------------------------

CPersonDataDlg::CPersonDataDlg(family::Database& db, int person_id, int cascade, CMainFrame* frame)
    : CPersonDataDlg(db, person_id, cascade, frame, CreatePersonPages) {}

CPersonDataDlg::CPersonDataDlg(family::Database& db, int person_id, int cascade, CMainFrame* frame,
                               const PageMaker& pages)
    : QWidget(nullptr, Qt::Window), session_(db, person_id, *this), ledger_(db), frame_(frame), cascade_(cascade) {
  Build(pages);
}

CPersonDataDlg::~CPersonDataDlg() {
  // A window deleted without closing leaves no slot behind.
  if (!destroyed_ && frame_) frame_->Registry().unregister_person(this);
  destroyed_ = true;
  // The pages go while the session they hold is still here, and nothing
  // calls back meanwhile.
  disconnect(qApp, nullptr, this, nullptr);
  if (QClipboard* clipboard = QApplication::clipboard()) disconnect(clipboard, nullptr, this, nullptr);
  delete tabs_;
  tabs_ = nullptr;
  pages_.clear();
}

void CPersonDataDlg::Build(const PageMaker& make_pages) {
  setObjectName(QStringLiteral("CPersonDataDlg"));
  commands_ = new CommandRegistry(this);
  connect(commands_, &CommandRegistry::triggered, this, &CPersonDataDlg::OnCommand);

  menu_bar_ = new QMenuBar(this);
  QMenu* file = menu_bar_->addMenu(QString());
  file->setProperty(kTextIdProperty, txt::kFileMenu);
  file->addAction(commands_->action(kCloseWithoutCheck));
  file->addAction(commands_->action(kClose));
  QMenu* tools = menu_bar_->addMenu(QString());
  tools->setProperty(kTextIdProperty, txt::kToolsMenu);
  tools->addAction(commands_->action(kSetDefaultPicture));
  tools->addAction(commands_->action(kRemoveDefaultPicture));
  tools->addSeparator();
  for (int id : kChartCommands) tools->addAction(commands_->action(id));
  QMenu* reports = menu_bar_->addMenu(QString());
  reports->setProperty(kTextIdProperty, txt::kReportsMenu);
  for (int id : kSheetCommands) reports->addAction(commands_->action(id));
  // Copy and Paste work by their keys only.
  for (int id : {kCopy, kPaste}) {
    QAction* a = commands_->action(id);
    a->setShortcutContext(Qt::WindowShortcut);
    addAction(a);
  }

  tabs_ = new CPDTabPageContainerWndOneNote(this);
  close_button_ = new QPushButton(this);
  unchecked_button_ = new QPushButton(this);
  connect(close_button_, &QPushButton::clicked, this, [this] { OnClose(); });
  connect(unchecked_button_, &QPushButton::clicked, this, [this] { OnCloseWithoutCheck(); });

  info_ = new CInfoStatic(session_.db(), true, this);
  info_->setFixedHeight(kInfoPanelHeight);

  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(menu_bar_);
  layout->addWidget(info_);
  layout->addWidget(tabs_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(unchecked_button_);
  buttons->addWidget(close_button_);
  layout->addLayout(buttons);

  pages_ = make_pages(*this, tabs_);
  for (CPDTabDlg* page : pages_) {
    session_.add_page(page);
    tabs_->addTab(page, QString());
  }
  tabs_->leave = [this](int old_index, int new_index) {
    if (old_index < 0 || static_cast<size_t>(old_index) >= pages_.size()) return true;
    if (pages_[old_index]->OnPageLeave()) {
      model::tell(failure_text(g_last_error));
      return false;
    }
    // The session follows the shown page (it stores it again: harmless).
    return session_.show_page(new_index) || session_.shown_page() == new_index;
  };
  tabs_->enter = [this](int index) {
    if (index >= 0 && static_cast<size_t>(index) < pages_.size()) pages_[index]->OnPageEnter();
    UpdateCommands();
  };

  // Commits made elsewhere (new relatives, a deletion, a merge) reach the
  // window through the change notice; a person window's commit comes with
  // its documents through the frame and takes the place of the notice.
  connect(&notices_, &ChangeNotices::personsChanged, this, [this](const PersonChangeList& list) {
    if (destroyed_ || refresh_pending_ || !list.contains(record_id())) return;
    refresh_pending_ = true;
    QMetaObject::invokeMethod(this, &CPersonDataDlg::RefreshAfterChange, Qt::QueuedConnection);
  });
  // New date and place display settings: the pages write their cells again.
  connect(&notices_, &ChangeNotices::settingsChanged, this, &CPersonDataDlg::ReformatDates);
  if (QClipboard* clipboard = QApplication::clipboard())
    connect(clipboard, &QClipboard::dataChanged, this, &CPersonDataDlg::UpdateCommands);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now && now->window() == this) UpdateCommands();
  });

  // A spare goes with the database it was made for, and so does a closed
  // window whose deletion is still due.
  connect(&notices_, &ChangeNotices::closing, this, [this] {
    recycle_ = false;
    if (spare().window != this) return;
    spare().window = nullptr;
    deleteLater();
  });
  if (frame_) {
    connect(frame_.data(), &QObject::destroyed, this, [this] {
      if (spare().window != this) return;
      spare().window = nullptr;
      delete this;
    });
  }
  Fill(true);
}

void CPersonDataDlg::Fill(bool texts) {
  for (CPDTabDlg* page : pages_) page->refill_page();
  if (!pages_.empty()) tabs_->enter(0);
  if (texts) {
    Relocalise();
  } else {
    UpdateCaptionAndInfo();
    UpdateCommands();
  }
  resize(std::max(sizeHint().width(), 640), std::max(sizeHint().height(), 520));
}

void CPersonDataDlg::Start(int person_id, int cascade) {
  cascade_ = cascade;
  destroyed_ = false;
  session_.restart(person_id);
  Fill(false);
}

bool CPersonDataDlg::BecomeSpare() {
  SpareWindow& waiting = spare();
  if (waiting.window || !frame_ || !page_function_ || !frame_->Db().is_open() || &session_.db() != &frame_->Db()) {
    return false;
  }
  // What the deletion would have done with the files the window imported.
  if (ledger_.abandon()) trace::error("person window", "a file the window gave up was not released");
  session_.restart(editing::PersonEditSession::kNoPerson);
  tabs_->ShowFirstUnstored();
  if (QWidget* focused = focusWidget()) focused->clearFocus();
  cycles_ = 0;
  setWindowState(Qt::WindowNoState);
  Fill(false);
  waiting.window = this;
  waiting.frame = frame_.data();
  waiting.pages = page_function_;
  return true;
}

CPersonDataDlg::PageFunction CPersonDataDlg::FunctionOf(const PageMaker& pages) {
  const PageFunction* function = pages.target<PageFunction>();
  return function ? *function : nullptr;
}

CPersonDataDlg* CPersonDataDlg::Spare() { return spare().window; }

CPersonDataDlg* CPersonDataDlg::TakeSpare(CMainFrame& frame, PageFunction pages) {
  SpareWindow& waiting = spare();
  if (!waiting.window || waiting.frame != &frame || waiting.pages != pages || !pages ||
      &waiting.window->session_.db() != &frame.Db()) {
    return nullptr;
  }
  CPersonDataDlg* window = waiting.window;
  waiting.window = nullptr;
  return window;
}

void CPersonDataDlg::PrepareSpare(CMainFrame& frame, const PageMaker& pages) {
  SpareWindow& waiting = spare();
  const PageFunction function = FunctionOf(pages);
  if (!function || !frame.Db().is_open()) return;
  if (waiting.window && waiting.frame == &frame && waiting.pages == function) return;
  delete waiting.window;
  auto* window = new CPersonDataDlg(frame.Db(), editing::PersonEditSession::kNoPerson, 0, &frame, pages);
  // Not in the registry until it is taken.
  window->destroyed_ = true;
  window->page_function_ = function;
  waiting.window = window;
  waiting.frame = &frame;
  waiting.pages = function;
}

CPersonDataDlg* CPersonDataDlg::Open(CMainFrame& frame, int person_id, int cascade, const PageMaker& pages) {
  if (!frame.Db().is_open()) return nullptr;
  CPersonDataDlg* window = TakeSpare(frame, FunctionOf(pages));
  if (window) {
    window->Start(person_id, cascade);
  } else {
    window = new CPersonDataDlg(frame.Db(), person_id, cascade, &frame, pages);
    window->page_function_ = FunctionOf(pages);
  }
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
  const editing::WindowPlace place = editing::person_window_place(area.x(), area.y(), area.width(), area.height(),
                                                                  window->width(), window->height(), cascade);
  window->move(place.x, place.y);
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

void CPersonDataDlg::SetSheetViewer(SheetViewer viewer) { sheet_viewer() = std::move(viewer); }
void CPersonDataDlg::SetChartViewer(ChartViewer viewer) { chart_viewer() = std::move(viewer); }

// --- The window registry's side ---

bool CPersonDataDlg::close_window() {
  if (destroyed_) return true;
  return session_.destroy_window();
}

void CPersonDataDlg::bring_to_front() {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void CPersonDataDlg::minimize() { showMinimized(); }

int CPersonDataDlg::record_id() const { return session_.person_id(); }

void CPersonDataDlg::family_changed(xml* person, xml* couples) {
  refresh_pending_ = false;
  if (destroyed_) return;
  session_.on_family_changed(person, couples);
  if (ledger_.settle()) trace::error("person window", "a file the window gave up was not released");
  UpdateCaptionAndInfo();
  UpdateCommands();
}

void CPersonDataDlg::RefreshAfterChange() {
  if (!refresh_pending_) return;  // a commit's documents came meanwhile
  family_changed(nullptr, nullptr);
}

// --- What the session asks ---

void CPersonDataDlg::broadcast(const PersonChangeList& changes, xml& person, xml& couples) {
  // The commit has told the lists already; the person windows get the
  // documents instead of the notice.
  refresh_pending_ = false;
  if (frame_) {
    frame_->BroadcastPersonChanges(changes, &person, &couples);
  } else {
    family_changed(&person, &couples);
  }
}

void CPersonDataDlg::show_problems(const PersonProblems& problems) {
  const QString name = qtext::qs(session_.main_name());
  if (!problems_) {
    problems_ = new CErrorListDlg(
        problems, name, [this](int, int page, int control, int row) { JumpToControl(page, control, row); }, this);
    // Beside the window, on the screen.
    const QRect frame = frameGeometry();
    const QScreen* screen = this->screen();
    const QRect area = screen ? screen->availableGeometry() : frame;
    int x = frame.right() + 4;
    if (x + problems_->width() > area.right()) x = std::max(area.left(), frame.left() - problems_->width() - 4);
    problems_->move(x, frame.top());
  } else {
    problems_->SetPersonName(name);
    problems_->Refresh(problems);
  }
  problems_->show();
  problems_->raise();
}

void CPersonDataDlg::close_problems() {
  if (!problems_) return;
  problems_->hide();
  problems_->deleteLater();
  problems_ = nullptr;
}

void CPersonDataDlg::delete_person(int id) {
  if (frame_) {
    // This window goes right after; it stays registered until then.
    static_cast<void>(personcmd::DeletePerson(*frame_, id, false));
    return;
  }
  const personops::Result result = personops::delete_person(session_.db(), id);
  if (!result.done() && result.status == personops::Status::Failed) model::tell(txt::kOperationFailed);
}

void CPersonDataDlg::destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  apply_pending_ = false;
  refresh_pending_ = false;
  if (frame_) frame_->Registry().unregister_person(this);
  close_problems();
  hide();
  // Once the call that closed it is over, as a deferred deletion would be:
  // the window is kept as the spare then, or deleted. (Its own deferred
  // deletion cannot serve: Qt drops a second one for an object it kept.)
  recycle_ = frame_ && page_function_;
  (new ClosedWindow(this))->deleteLater();
}

CPersonDataDlg::ClosedWindow::~ClosedWindow() {
  if (window_) window_->Retire();
}

void CPersonDataDlg::Retire() {
  const bool keep = recycle_;
  recycle_ = false;
  if (keep && BecomeSpare()) return;
  // A new spare is made while the program waits, unless one waits already.
  if (frame_ && page_function_ && !spare().window) {
    const PageFunction pages = page_function_;
    QTimer::singleShot(0, frame_.data(), [frame = frame_.data(), pages] { PrepareSpare(*frame, pages); });
  }
  delete this;
}

bool CPersonDataDlg::OpenEvent(int event_id) {
  // Through the Events page, which stores and refills the other pages around
  // the event window, so that none writes its old values back.
  return !destroyed_ && EditPersonEvent(pages_, event_id);
}

editing::EventWindowEnd CPersonDataDlg::RunEventWindow(editing::EventWindowModel& model) {
  return ExecEventWindow(this, frame_.data(), model);
}

void CPersonDataDlg::open_person(int id) {
  if (frame_ && id > 0) frame_->OpenPersonWindow(id);
}

// --- The apply cycle ---

void CPersonDataDlg::ApplyChanges() {
  // Asked for from inside a cycle (a page's store or refill): the running
  // cycle takes it along. Several asks before the loop turns: one cycle.
  if (destroyed_ || in_cycle_ || apply_pending_) return;
  apply_pending_ = true;
  QPointer<CPersonDataDlg> self(this);
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (self) self->RunApplyCycle();
      },
      Qt::QueuedConnection);
}

void CPersonDataDlg::RunApplyCycle() {
  if (!apply_pending_) return;
  apply_pending_ = false;
  if (destroyed_ || session_.is_destroyed()) return;
  in_cycle_ = true;
  ++cycles_;
  session_.apply_changes();
  in_cycle_ = false;
  // Files given up in the window are released once the commit took them out.
  if (ledger_.settle()) trace::error("person window", "a file the window gave up was not released");
  if (destroyed_) return;
  UpdateCaptionAndInfo();
  UpdateCommands();
}

bool CPersonDataDlg::OnClose() {
  if (destroyed_) return true;
  return session_.close(true);
}

bool CPersonDataDlg::OnCloseWithoutCheck() {
  if (destroyed_) return true;
  return session_.close(false);
}

void CPersonDataDlg::closeEvent(QCloseEvent* event) {
  // The window goes through its session's close, which destroys it.
  event->ignore();
  OnClose();
}

void CPersonDataDlg::ShowPage(int caption_id) {
  for (size_t i = 0; i < pages_.size(); ++i) {
    if (pages_[i]->CaptionId() == caption_id) {
      tabs_->setCurrentIndex(static_cast<int>(i));
      return;
    }
  }
}

void CPersonDataDlg::JumpToControl(int page_text_id, int control_id, int row) {
  if (destroyed_) return;
  ShowPage(page_text_id);
  const int shown = tabs_->currentIndex();
  // An unknown page, or one the shown page would not let go of.
  if (shown < 0 || static_cast<size_t>(shown) >= pages_.size() || pages_[shown]->CaptionId() != page_text_id) return;
  bring_to_front();
  pages_[shown]->FocusControl(control_id, row);
}

// --- Texts ---

void CPersonDataDlg::UpdateCaptionAndInfo() {
  setWindowTitle(qtext::qs(session_.caption()));
  // The summary shows the committed person (a new one has none yet).
  if (info_) info_->ShowPerson(record_id());
}

void CPersonDataDlg::Relocalise() {
  // The caption is read again: the name, or "Personal data" in the new language.
  UpdateCaptionAndInfo();
  for (QAction* item : menu_bar_->actions()) {
    if (QMenu* menu = item->menu()) menu->setTitle(qtext::text(menu->property(kTextIdProperty).toInt()));
  }
  for (const auto& [id, action] : commands_->actions()) uitext::set_command_texts(id, *commands_);
  close_button_->setText(qtext::menu_label(kClose));
  unchecked_button_->setText(qtext::menu_label(kCloseWithoutCheck));
  for (size_t i = 0; i < pages_.size(); ++i) {
    tabs_->setTabText(static_cast<int>(i), qtext::plain(pages_[i]->CaptionId()));
    pages_[i]->Relocalise();
  }
  if (problems_) problems_->Relocalise();
  UpdateCommands();
}

void CPersonDataDlg::ReformatDates() {
  for (CPDTabDlg* page : pages_) page->ReformatDates();
}

void CPersonDataDlg::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Relocalise();
  QWidget::changeEvent(event);
}

// --- Commands ---

std::u16string CPersonDataDlg::DefaultPicture() {
  return strutil::utf8_to_wide(model::read(session_.working(), 0, kDefaultPicturePath));
}

PersonClipboardTarget* CPersonDataDlg::FocusedClipboardTarget() const {
  QWidget* page = tabs_->currentWidget();
  for (QWidget* w = QApplication::focusWidget(); w && w != this; w = w->parentWidget()) {
    if (auto* target = dynamic_cast<PersonClipboardTarget*>(w)) return target;
    if (w == page) break;
  }
  return nullptr;
}

void CPersonDataDlg::UpdateCommands() {
  if (destroyed_ || !commands_) return;
  // Stored: in the person index (a look-up of the document by id could
  // make it index all persons again after a commit).
  const bool stored = session_.db().graph.id_map.find(session_.person_id()) >= 0;
  commands_->action(kRemoveDefaultPicture)->setEnabled(!DefaultPicture().empty());
  commands_->action(kSetDefaultPicture)->setEnabled(true);
  for (int id : kChartCommands) commands_->action(id)->setEnabled(stored && chart_viewer() != nullptr);
  for (int id : kSheetCommands) commands_->action(id)->setEnabled(stored && sheet_viewer() != nullptr);
  PersonClipboardTarget* target = FocusedClipboardTarget();
  commands_->action(kCopy)->setEnabled(target && target->CopiedPerson() > 0);
  const int pasted = clipboard_person();
  commands_->action(kPaste)->setEnabled(target && pasted > 0 && target->CanPastePerson(pasted));
  for (CPDTabDlg* page : pages_) page->UpdateButtons();
}

void CPersonDataDlg::OnCommand(int id) {
  switch (id) {
    case kClose:
      OnClose();
      return;
    case kCloseWithoutCheck:
      OnCloseWithoutCheck();
      return;
    case kSetDefaultPicture:
      OnSetDefaultPicture();
      return;
    case kRemoveDefaultPicture:
      OnRemoveDefaultPicture();
      return;
    case kCopy:
      OnCopy();
      return;
    case kPaste:
      OnPaste();
      return;
    case cmd::kPersonSheet:
    case cmd::kFamilyGroupSheet:
      // The sheets show the committed state.
      if (sheet_viewer()) sheet_viewer()(session_.db(), this, id, session_.person_id());
      return;
    default:
      // The charts show the stored state too.
      if (std::find(std::begin(kChartCommands), std::end(kChartCommands), id) != std::end(kChartCommands) &&
          chart_viewer())
        chart_viewer()(session_.db(), frame_.data(), this, id, session_.person_id());
      return;
  }
}

void CPersonDataDlg::OnCopy() {
  PersonClipboardTarget* target = FocusedClipboardTarget();
  const int person = target ? target->CopiedPerson() : 0;
  if (person <= 0) return;
  auto* payload = new QMimeData;
  payload->setData(QLatin1String(clipformat::kPerson), clipformat::person_payload(person));
  QApplication::clipboard()->setMimeData(payload);
}

void CPersonDataDlg::OnPaste() {
  PersonClipboardTarget* target = FocusedClipboardTarget();
  const int person = clipboard_person();
  if (target && person > 0 && target->CanPastePerson(person)) target->PastePerson(person);
}

void CPersonDataDlg::OnSetDefaultPicture() {
  char16_t chosen[kPathChars + 1] = {};
  {
    KeepLastError keep;
    if (osutil::choose_open_file(chosen, std::size(chosen), nullptr) || !chosen[0] || !fileutil::exists(chosen)) return;
  }
  family::Database& db = session_.db();
  xml& working = session_.working();
  const std::u16string old = DefaultPicture();
  if (!old.empty()) {
    if (KeepLastError keep; mmfiles::release(db, old.c_str()))
      trace::error("person window", "the old default picture was not released");
    if (working.set_text_mark_diff(0, kDefaultPicturePath, session_.unchanged(), 0, "")) {
      model::tell(failure_text(g_last_error));
      return;
    }
  }
  char16_t stored[kPathChars + 1] = {};
  if (mmfiles::import_file(db, chosen, stored, std::size(stored))) {
    model::tell(failure_text(g_last_error));
  } else if (working.set_text_w_mark_diff(0, kDefaultPicturePath, session_.unchanged(), 0, stored)) {
    model::tell(failure_text(g_last_error));
  }
  ApplyChanges();
}

void CPersonDataDlg::OnRemoveDefaultPicture() {
  const std::u16string old = DefaultPicture();
  if (old.empty()) return;
  if (KeepLastError keep; mmfiles::release(session_.db(), old.c_str()))
    trace::error("person window", "the default picture was not released");
  if (session_.working().set_text_mark_diff(0, kDefaultPicturePath, session_.unchanged(), 0, "")) {
    model::tell(failure_text(g_last_error));
    return;
  }
  ApplyChanges();
}

// --- Installation ---

void RegisterPersonWindow(FrameParts& parts) {
  parts.person_window = [](CMainFrame& frame, int id, int slot) -> shellwin::RecordWindow* {
    return CPersonDataDlg::Open(frame, id, slot);
  };
  parts.add_command(cmd::kNewPerson, [](CMainFrame& frame) { frame.OpenPersonWindow(0); });
  parts.add_command(cmd::kEditPerson, [](CMainFrame& frame) {
    const int person = frame.CommandState().current_person;
    if (person > 0) frame.OpenPersonWindow(person);
  });
}
