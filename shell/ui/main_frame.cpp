/*
 * Runs the main window: builds menus, tool bars, status bar and pages, and ties commands to the
 * controller, the registry of record windows and the dialogs. A triggered action reaches
 * OnCommand, which passes its id to the controller, where AddHandlers and SetToolWindowFactory
 * register the handlers. In the other direction notices, selection changes and opening menus lead
 * to UpdateCommands, which sets the actions from one gathered CommandState. The constructor makes
 * only the wiring, and OnCreate must follow to make the pages and bars. closeEvent waits for a
 * running save and closes the database before the layout is stored.
 */
#include "shell/ui/main_frame.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QMimeData>
#include <QMimeDatabase>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <atomic>
#include <system_error>
#include <thread>

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "model/family.h"
#include "model/host.h"
#include "platform/file_dialogs.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/regstore.h"
#include "platform/shell.h"
#include "shell/document_opener.h"
#include "shell/main_menu.h"
#include "shell/theme.h"
#include "shell/ui/beside_event_loop.h"
#include "shell/ui/child_view.h"
#include "shell/ui/choose_program_dlg.h"
#include "shell/ui/cities_grid.h"
#include "shell/ui/customize_dlg.h"
#include "shell/ui/files_grid.h"
#include "shell/ui/html_ctrl.h"
#include "shell/ui/icons.h"
#include "shell/ui/new_database_dlg.h"
#include "shell/ui/persons_grid.h"
#include "shell/ui/qt_host.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/select_person_dlg.h"
#include "shell/ui/settings_dlg.h"
#include "shell/ui/splash.h"
#include "shell/ui/standard_dialogs.h"
#include "shell/ui/wait_cursor.h"
#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/trace.h"
#include "texts/command_ids.h"
#include "texts/data_folders.h"

namespace {

// The pages' painting held while what they read changes on a worker.
class PagesHeld {
 public:
  explicit PagesHeld(QWidget* pages) : pages_(pages) {
    if (pages_) pages_->setUpdatesEnabled(false);
  }
  ~PagesHeld() {
    if (pages_) pages_->setUpdatesEnabled(true);
  }
  // A copy's destructor would switch painting on again while the original still holds it.
  PagesHeld(const PagesHeld&) = delete;
  PagesHeld& operator=(const PagesHeld&) = delete;

 private:
  // A QPointer becomes null when its widget is destroyed, so the destructor does not touch pages
  // that went away meanwhile.
  QPointer<QWidget> pages_;
};

// The frames that exist, told when a background save ends.
std::vector<CMainFrame*>& live_frames() {
  // Frames enter at the end of their constructor's wiring and leave in the destructor.
  static std::vector<CMainFrame*> frames;
  return frames;
}

constexpr std::u16string_view kBarsKey = u"Software\\Merrowby\\Quorvane\\Bars";
constexpr int kLabelPane = 20105;

QByteArray read_blob(std::u16string_view name) {
  std::vector<uint8_t> data;
  KeepLastError keep;
  // A nonzero result means failure. The empty array returned then makes OnCreate use the default
  // geometry or tool bar rows.
  if (Registry::current_user().get_binary(kBarsKey, name, &data)) data.clear();
  return QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
}

// The window's layout is a convenience: a settings file that cannot be
// written is in the trace log, and the next start uses the defaults.
void write_blob(std::u16string_view name, const QByteArray& blob) {
  if (Registry::current_user().set_binary(kBarsKey, name, blob.constData(), static_cast<size_t>(blob.size())))
    trace::error("settings", "cannot store the window layout");
}

std::u16string read_setting(const char16_t* name, size_t size, bool enciphered) {
  // size is the longest text expected; one more element holds the terminating zero. A failed read
  // gives an empty string.
  std::vector<char16_t> buffer(size + 1, 0);
  KeepLastError keep;
  if (regstore::read_string(name, buffer.data(), buffer.size(), nullptr, nullptr, enciphered)) buffer[0] = 0;
  return buffer.data();
}

// Shows the wait cursor for its lifetime.
// The clipboard offers what the clipboard viewer shows: our formats or files.
bool clipboard_offers_data() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (!data) return false;
  if (clipformat::clipboard_has_ours()) return true;
  if (!data->hasUrls()) return false;
  // One local file among the URLs is enough; web addresses alone do not count.
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) return true;
  }
  return false;
}

QString recorded_name(family::Database& db, const std::string& path) {
  const char* text = nullptr;
  KeepLastError keep;
  // The document is asked only when the database is open. A closed database, a failed lookup and a
  // null text alike give an empty name; a longer one is cut to 240 characters.
  const bool found = db.is_open() && db.doc.get_text_ptr(0, path.c_str(), &text) == 0 && text;
  return found ? QString::fromUtf8(text).left(240) : QString();
}

}  // namespace

CMainFrame::CMainFrame(family::Database& db, FrameParts parts, QWidget* parent)
    : QMainWindow(parent),
      // The image of a type comes from the desktop's icon of the type's program.
      file_icons_([this](const std::u16string& key) {
        // Matches by extension alone, so the made-up name needs no file behind it: the key "pdf"
        // is looked up as "x.pdf".
        const QMimeType type =
            QMimeDatabase().mimeTypeForFile(QStringLiteral("x.") + qtext::qs(key), QMimeDatabase::MatchExtension);
        QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
        if (!type.isValid() || type.isDefault() || icon.isNull()) return -1;
        // The index handed out is the position in this list, behind the fixed images. New images
        // may therefore only be appended; moving an entry would change what earlier indexes show.
        file_icon_images_.push_back(icon);
        return static_cast<int>(file_icon_images_.size()) - 1;
      }),
      parts_(std::move(parts)), controller_(*this, db) {
  // The fixed images: folder, story, unknown type, link.
  file_icon_images_ = icons::file_type_pictures(style());
  setObjectName(QStringLiteral("CMainFrame"));
  connect(&commands_, &CommandRegistry::triggered, this, &CMainFrame::OnCommand);
  connect(&commands_, &CommandRegistry::preparingPopup, this, &CMainFrame::PreparePopup);
  if (QApplication::clipboard()) {
    // The answer is kept in clipboard_has_data_, because UpdateCommands runs far more often than
    // the clipboard changes and reads the flag instead of asking again.
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
      clipboard_has_data_ = clipboard_offers_data();
      UpdateCommands();
    });
  }
  // Changes made anywhere in the core reach the pages through the notice,
  // which they follow themselves; the frame follows it for its own parts.
  connect(&notices_, &ChangeNotices::closed, this, [this] {
    emit databaseClosed();
    UpdateCommands();
  });
  connect(&notices_, &ChangeNotices::personsChanged, this, [this](const PersonChangeList& list) {
    if (shellwin::RecordWindow* info = registry_.info_window()) {
      // The information window is refreshed only when the record it shows is among the changed
      // ones.
      if (list.contains(info->record_id())) info->show_record(info->record_id());
    }
    // After the pages have followed the change (the person index among them).
    QMetaObject::invokeMethod(this, &CMainFrame::UpdateCommands, Qt::QueuedConnection);
  });
  // New place and date forms: the person window again.
  connect(&notices_, &ChangeNotices::settingsChanged, this, [this] {
    if (shellwin::RecordWindow* info = registry_.info_window()) info->show_record(info->record_id());
  });
  // The end of a background save is told on its worker: taken note of here,
  // so that its busy indication ends with the write.
  family::set_save_finished_notice([] {
    // The queued call with the application as its context moves the work from the saving thread to
    // the thread of the windows.
    if (QCoreApplication* app = QCoreApplication::instance()) {
      QMetaObject::invokeMethod(
          app,
          [] {
            // The frames are looked up when the call runs and not when it was queued, so a frame
            // destroyed in between is not reached.
            for (CMainFrame* frame : live_frames()) frame->controller_.save_finished();
          },
          Qt::QueuedConnection);
    }
  });
  // The person, city and story makers are installed even without a matching part and then return
  // null. make_info is different: it stays empty without its part, because AddHandlers and
  // OpenTarget test whether it is there.
  registry_.make_person = [this](int id, int slot) -> shellwin::RecordWindow* {
    return parts_.person_window ? parts_.person_window(*this, id, slot) : nullptr;
  };
  registry_.make_city = [this](int id, int slot) -> shellwin::RecordWindow* {
    return parts_.city_window ? parts_.city_window(*this, id, slot) : nullptr;
  };
  registry_.make_story = [this](const std::u16string& path, const std::u16string& title,
                                int slot) -> shellwin::RecordWindow* {
    return parts_.story_window ? parts_.story_window(*this, path, title, slot) : nullptr;
  };
  // Without an information window a person's link opens his person window.
  if (parts_.info_window) {
    registry_.make_info = [this](int id) -> shellwin::RecordWindow* { return parts_.info_window(*this, id); };
  }
  // Must come after make_info is decided, since the handler for viewing a person is registered
  // only when it is set.
  AddHandlers();
  live_frames().push_back(this);
  // The windows below the frame reach it only through what it installs.
  CHTMLCtrl::SetDefaultLinkHandler([this](const QString& target) { OpenLink(target); });
  // Both hooks are static and hold this frame's pointer, which is why the destructor clears them.
  CSelectPersonDlg::SetPersonViewer([this](int person_id) { ShowPersonInfo(person_id); });
}

CMainFrame::~CMainFrame() {
  // The information window goes first, while the registry it leaves is here.
  delete dynamic_cast<QObject*>(registry_.info_window());
  std::erase(live_frames(), this);
  if (live_frames().empty()) family::set_save_finished_notice(nullptr);
  // The bars are child widgets and are deleted after this body has run. A visibility signal from
  // them at that point would call UpdateCommands on members that no longer exist.
  for (QToolBar* bar : toolbars_) bar->disconnect(this);
  CHTMLCtrl::SetDefaultLinkHandler(nullptr);
  CSelectPersonDlg::SetPersonViewer(nullptr);
}

// Any index outside the list, including the -1 for an unknown type, gives a null icon.
QIcon CMainFrame::FileIconImage(int index) const {
  return index >= 0 && static_cast<size_t>(index) < file_icon_images_.size() ? file_icon_images_[index] : QIcon();
}

// The order of the steps matters: menus and tool bars take their actions from commands_, the
// stored window state can be restored only to bars that exist, and the theme reaches the persons
// list only once the pages are made.
void CMainFrame::OnCreate() {
  // The saved language first, so that everything is made in it.
  frame::apply_language_setting(read_setting(u"Language", 143, true));
  stddialogs::apply_language();
  setWindowTitle(qtext::qs(frame::kProductName));
  setWindowIcon(icons::application());

  child_view_ = new CChildView(Db(), commands_, parts_.pages, this);
  setCentralWidget(child_view_);
  child_view_->Files()->SetIconSource(
      [this](const std::u16string& key) { return FileIconImage(FileIcons().get_icon_index(key)); });
  // A stored file opens through the document opener, which refuses anything
  // outside the store and programs.
  child_view_->Files()->SetOpener([this](const std::u16string& path, const std::u16string& title) {
    OpenDocument(qtext::qs(path), qtext::qs(title), true);
  });
  connect(child_view_->Persons(), &CPersonsLargeGridWnd::openPerson, this, [this](int id) { OpenPersonWindow(id); });
  connect(child_view_->Cities(), &CCitiesLargeGridWnd::openCity, this, [this](int id) { OpenCityWindow(id); });
  connect(child_view_, &CChildView::preparingStep, this, [this](int text_id) {
    if (controller_.busy()) show_progress(text_id);
  });
  // The title names the database when its list shows.
  connect(child_view_, &CChildView::databaseShown, this, [this] {
    setWindowTitle(qtext::qs(frame::window_title(Db().path)));
    emit databaseOpened();
  });

  // BuildToolBars looks actions up with find and leaves out a command that has none, so the action
  // of each frame command is asked for before any bar is filled.
  for (int id : mainmenu::frame_commands()) commands_.action(id);
  BuildMenuBar();

  // Status bar: the message pane and an empty label pane.
  statusBar()->setSizeGripEnabled(true);
  progress_ = new QProgressBar(this);
  progress_->setRange(0, 0);  // moving: the steps take no count of their own
  progress_->setTextVisible(false);
  progress_->setFixedWidth(160);
  progress_->hide();
  statusBar()->addPermanentWidget(progress_);
  label_pane_ = new QLabel(qtext::text(kLabelPane), this);
  label_pane_->setFixedWidth(90);
  statusBar()->addPermanentWidget(label_pane_);

  BuildToolBars(customize::load());
  // Enabling follows the page, the focused person and the menus as they open.
  clipboard_has_data_ = clipboard_offers_data();
  connect(child_view_, &QTabWidget::currentChanged, this, &CMainFrame::UpdateCommands);
  connect(child_view_->Persons()->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &CMainFrame::UpdateCommands);
  connect(child_view_->Cities()->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &CMainFrame::UpdateCommands);
  // A top-level menu brings the states up to date once more as it opens, for changes that no
  // signal has reported.
  for (QAction* item : menuBar()->actions()) {
    if (item->menu()) connect(item->menu(), &QMenu::aboutToShow, this, &CMainFrame::UpdateCommands);
  }

  const QByteArray geometry = read_blob(u"Geometry");
  const QByteArray state = read_blob(u"State");
  // Missing data and data that Qt rejects are treated alike: the window is centred at a default
  // size.
  if (geometry.isEmpty() || !restoreGeometry(geometry)) {
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : QRect(0, 0, 1280, 800);
    // Nine tenths of the available screen, but at most 1200 x 760: a screen area of 1280 x 800
    // gives 1152 x 720, and one of 1920 x 1040 gives the full 1200 x 760.
    const QSize size(std::min(1200, screen.width() * 9 / 10), std::min(760, screen.height() * 9 / 10));
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, screen));
  }
  // restoreState finds the bars by their object names, so it has to follow BuildToolBars. Without
  // a usable state the bars are laid out in rows.
  if (state.isEmpty() || !restoreState(state)) DockToolBarsInRows();

  // OnTheme returns early when the index is the current one. Starting from -1 makes sure that the
  // first theme is really applied.
  theme_index_ = -1;
  OnTheme(frame::parse_color_setting(read_setting(u"Color", 15, true)));
}

void CMainFrame::BuildMenuBar() {
  QMenuBar* bar = menuBar();
  bar->setWindowTitle(qtext::plain(txt::kMenuBar));
  for (const mainmenu::MenuNode& top : mainmenu::main_menu()) {
    QMenu* menu = bar->addMenu(qtext::qs(top.key));
    // The title changes with the language, so the key is kept as a property; Relocalise finds the
    // label's text by it.
    menu->setProperty(kMenuKeyProperty, qtext::qs(top.key));
    menu->setToolTipsVisible(true);
    build_menu(menu, top.children, commands_);
    if (top.key == u"?Window") window_menu_ = menu;
  }
  // Submenus filled when they open.
  for (QAction* item : bar->actions()) {
    QMenu* menu = item->menu();
    // Only the direct submenus of each top-level menu are searched. The pointers stay null when
    // the menu tree has no such key, and the connections below allow for that.
    for (QAction* sub : menu->actions()) {
      if (!sub->menu()) continue;
      const QString key = sub->menu()->property(kMenuKeyProperty).toString();
      if (key == QLatin1String("?Recent")) recent_menu_ = sub->menu();
      if (key == QLatin1String("?Toolbars")) toolbars_menu_ = sub->menu();
    }
  }
  if (recent_menu_) connect(recent_menu_, &QMenu::aboutToShow, this, &CMainFrame::PrepareRecentMenu);
  if (toolbars_menu_) connect(toolbars_menu_, &QMenu::aboutToShow, this, &CMainFrame::PrepareToolbarsMenu);
  if (window_menu_) connect(window_menu_, &QMenu::aboutToShow, this, &CMainFrame::OnPreparePopupLevel);

  theme_group_ = new QActionGroup(this);
  for (int id : {cmd::kThemeLunaBlue, cmd::kThemeLunaSilver, cmd::kThemeStudio2005}) {
    QAction* a = commands_.action(id);
    a->setCheckable(true);
    // An action group is exclusive by default, so checking one theme clears the mark of the
    // others.
    theme_group_->addAction(a);
  }
  // UpdateCommands sets a check mark only on actions that are checkable, so this must be done
  // before its first run.
  for (int i = 0; i < mainmenu::kMaxToolbars; ++i) commands_.action(mainmenu::kFirstToolbar + i)->setCheckable(true);
  for (int id : {cmd::kFind, cmd::kAdvancedFind, cmd::kBookmarks}) commands_.action(id)->setCheckable(true);
  // The Window menu's placeholder is replaced when the menu opens.
  commands_.action(mainmenu::kWindowPlaceholder)->setEnabled(false);
  // Loaded before Relocalise, which ends in UpdateCommands, where the Recent menu is enabled by
  // the number of entries.
  controller_.recent().load();
  Relocalise();
}

// Makes the bars match the layout: existing bars are emptied and filled again, missing ones are
// created and surplus ones deleted. Because a bar is reused by position, its place in the window
// and its visibility are kept.
void CMainFrame::BuildToolBars(const customize::Layout& layout) {
  const size_t count = std::min<size_t>(layout.bars.size(), mainmenu::kMaxToolbars);
  for (size_t b = 0; b < count; ++b) {
    if (b == toolbars_.size()) {
      auto* bar = new QToolBar(this);
      // saveState and restoreState recognise a bar by this name. It depends on the bar's position
      // alone, so it is the same at the next start.
      bar->setObjectName(QStringLiteral("Toolbar%1").arg(mainmenu::kFirstToolbar + static_cast<int>(b)));
      bar->setIconSize(QSize(22, 22));
      bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
      // Its check mark in the View menu follows it.
      connect(bar, &QToolBar::visibilityChanged, this, &CMainFrame::UpdateCommands);
      toolbars_.push_back(bar);
    }
    QToolBar* bar = toolbars_[b];
    // Painting is off while the bar is emptied and refilled, so the half-filled bar does not show.
    bar->setUpdatesEnabled(false);
    bar->clear();
    for (const customize::Button& button : layout.bars[b].buttons) {
      if (button.id == customize::kSeparator) {
        bar->addSeparator();
        continue;
      }
      // Commands this version does not know are left out (the layout keeps them).
      QAction* action = commands_.find(button.id);
      if (!action) continue;
      bar->addAction(action);
      // The text style is set on this one button; the bar itself stays with icons only.
      if (auto* tool = qobject_cast<QToolButton*>(bar->widgetForAction(action)); tool && button.has_text)
        tool->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    bar->setUpdatesEnabled(true);
  }
  // Bars the layout no longer has go.
  while (toolbars_.size() > count) {
    // Taken out of toolbars_ first: removeToolBar hides the bar, the visibility signal runs
    // UpdateCommands, and fill_state goes through that list.
    QToolBar* bar = toolbars_.back();
    toolbars_.pop_back();
    removeToolBar(bar);
    delete bar;
  }
  Relocalise();
}

void CMainFrame::OnCustomize() {
  CCustomizeDlg dialog(this, commands_);
  if (dialog.exec() != QDialog::Accepted) return;
  BuildToolBars(dialog.Layout());
  // Changed buttons change the widths of the bars, so the rows are worked out anew.
  DockToolBarsInRows();
  UpdateCommands();
}

void CMainFrame::OnSettings() {
  CSettingsDlg dialog(this);
  if (dialog.exec() != QDialog::Accepted) return;
  ApplySettingsChange(dialog.Change());
}

// Both callables are obtained from the pages before the controller starts, and an empty one means
// that there is nothing to do. Painting is held only in the inner block, while the controller
// applies the change.
void CMainFrame::ApplySettingsChange(const settingsdlg::SettingsChange& change) {
  WaitCursor wait;
  // The charts' work on the index runs beside the recompute of the texts.
  const std::function<void()> charts =
      change.charts && child_view_ ? child_view_->PrepareSettingsChange() : std::function<void()>();
  // The list's rows and the index's texts are read on the same thread once
  // the new texts are made.
  const std::function<void()> then =
      child_view_ ? child_view_->PrepareNewTexts(change.display && !change.box_size_only, change.charts)
                  : std::function<void()>();
  {
    // The pages read the document and the person index as they paint, and
    // both change meanwhile: they keep their last picture until the new
    // texts are there, while the status bar shows the work going on.
    const PagesHeld held(child_view_);
    controller_.apply_settings(change, charts, then);
  }
  // Comes after the block that holds the pages, so they can paint the refreshed texts at once.
  if (change.charts) RefreshCharts();
}

void CMainFrame::RefreshCharts() {
  if (child_view_) child_view_->RefreshPersonIndexTexts();
}

// Fills rows from left to right by the bars' preferred widths. With a window 1200 wide and bars of
// 500, 400 and 400, the first two share a row of 900, and the third would reach 1300 and so starts
// the next one.
void CMainFrame::DockToolBarsInRows() {
  int running = 0;
  for (size_t i = 0; i < toolbars_.size(); ++i) {
    QToolBar* bar = toolbars_[i];
    removeToolBar(bar);
    const int w = bar->sizeHint().width();
    if (i > 0 && running + w < width()) {
      running += w;
    } else {
      if (i > 0) addToolBarBreak(Qt::TopToolBarArea);
      running = w;
    }
    addToolBar(Qt::TopToolBarArea, bar);
    // removeToolBar has hidden the bar, so it must be shown again. This also brings back a bar
    // that the user had hidden.
    bar->show();
  }
}

void CMainFrame::Relocalise() {
  // Menu bar: the top-level labels from their keys, then the submenus.
  for (QAction* item : menuBar()->actions()) {
    QMenu* menu = item->menu();
    if (!menu) continue;
    const int id = mainmenu::top_level_text_id(qtext::us(menu->property(kMenuKeyProperty).toString()));
    // A key without a text id gives 0, and the menu then keeps its present title.
    if (id) menu->setTitle(qtext::text(id));
    uitext::localize_menu(menu);
  }
  menuBar()->setWindowTitle(qtext::plain(txt::kMenuBar));
  for (const auto& [id, action] : commands_.actions()) {
    uitext::set_command_texts(id, commands_);
    // Notes which text the action now shows. UpdateCommands, called at the end, compares this with
    // the text the current page wants and replaces it where they differ.
    action->setProperty(kShownTextProperty, id);
  }
  for (size_t i = 0; i < toolbars_.size(); ++i) {
    // The bars share one name, and those after the first are numbered from 1: the second bar gets
    // the name followed by 1.
    QString title = qtext::plain(mainmenu::kFirstToolbar);
    if (i > 0) title += QString::number(i);
    toolbars_[i]->setWindowTitle(title.left(31));
  }
  statusBar()->clearMessage();
  // A language change may arrive before OnCreate has made the pages.
  if (child_view_) child_view_->Relocalise();
  UpdateCommands();
}

void CMainFrame::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Relocalise();
  QMainWindow::changeEvent(event);
}

void CMainFrame::OnCommand(int id) { controller_.run(id); }

void CMainFrame::AddHandlers() {
  frame::CommandHandlers& h = controller_.handlers();
  h.add(cmd::kNewDatabase, [this] { OnNewDatabase(); });
  h.add(cmd::kOpenDatabase, [this] { OnOpenDatabase(); });
  h.add(cmd::kDeleteDatabase, [this] { OnDeleteDatabase(); });
  for (int id : {cmd::kHelpContents, cmd::kHelpIndex, cmd::kHelpSearch}) h.add(id, [this] { OnHelp(); });
  h.add(cmd::kExit, [this] { close(); });
  h.add(cmd::kAbout, [this] { OnAppAbout(); });
  // The information window lives above the shell: without it the command
  // stays disabled.
  if (registry_.make_info) h.add(cmd::kViewPerson, [this] { OnViewPerson(); });
  h.add(cmd::kCustomizeToolbars, [this] { OnCustomize(); });
  h.add(cmd::kSettings, [this] { OnSettings(); });
  // The theme index is the distance from the first theme's id, so the three ids must be
  // consecutive and in the order of the themes. OnTheme relies on the same when it turns the index
  // back into an id.
  for (int id : {cmd::kThemeLunaBlue, cmd::kThemeLunaSilver, cmd::kThemeStudio2005})
    h.add(id, [this, id] { OnTheme(id - cmd::kThemeLunaBlue); });
  for (size_t index = 0; index < mainmenu::kMaxToolbars; ++index) {
    h.add(mainmenu::kFirstToolbar + static_cast<int>(index), [this, index] {
      // Handlers are registered for the highest possible number of bars, but customizing changes
      // how many exist. The index is therefore checked when the command runs.
      if (index < toolbars_.size()) toolbars_[index]->setVisible(!toolbars_[index]->isVisible());
    });
  }
  for (const auto& command : parts_.commands)
    h.add(command.first, [this, handler = command.second] { handler(*this); });
}

// False means that the page took no part: there is no page, it is not a CommandPage, or it did not
// handle the id.
bool CMainFrame::page_command(int id) {
  auto* page = child_view_ ? dynamic_cast<CommandPage*>(child_view_->currentWidget()) : nullptr;
  return page && page->OnPageCommand(id);
}

void CMainFrame::fill_state(commands::CommandState& s) const {
  if (child_view_) {
    s.page = child_view_->currentIndex();
    // Pages that are CommandPages answer for themselves. The persons and cities lists are
    // recognised by pointer in the branches below, and the cities list sets no current person.
    if (auto* page = dynamic_cast<const CommandPage*>(child_view_->currentWidget())) {
      s.current_person = page->CurrentPersonId();
      s.current_node = page->CurrentNode();
      s.alias_box = page->CurrentIsAlias();
      s.focused_row = page->HasFocusedRow();
    } else if (child_view_->currentWidget() == child_view_->Persons()) {
      s.current_person = child_view_->Persons()->GetFocusedRowId();
      s.current_node = child_view_->Persons()->CurrentPersonIndex();
      s.focused_row = s.current_person > 0;
    } else if (child_view_->currentWidget() == child_view_->Cities()) {
      s.focused_row = child_view_->Cities()->currentIndex().isValid();
    }
  }
  // A stored function means that the chart dialog is open; calling it gives the person selected
  // there.
  if (chart_dialog_) {
    s.chart_dialog_open = true;
    s.chart_dialog_person = chart_dialog_();
  }
  s.clipboard_has_data = clipboard_has_data_;
  s.find_open = ToolWindow(cmd::kFind) != nullptr;
  s.advanced_find_open = ToolWindow(cmd::kAdvancedFind) != nullptr;
  s.bookmarks_open = ToolWindow(cmd::kBookmarks) != nullptr;
  s.toolbar_count = static_cast<int>(std::min<size_t>(toolbars_.size(), mainmenu::kMaxToolbars));
  for (int i = 0; i < s.toolbar_count; ++i) {
    // Bit i stands for bar i: with bars 0 and 2 shown the value is 5. isHidden looks at the bar's
    // own state, whereas isVisible would be false for each bar while the frame itself is not
    // shown.
    if (!toolbars_[static_cast<size_t>(i)]->isHidden()) s.visible_toolbars |= 1u << i;
  }
  s.theme = theme_index_;
}

namespace {

// A submenu whose items are all disabled is disabled itself; submenus filled
// when they open (no items yet) are left as they are.
void enable_submenus(QMenu* menu) {
  for (QAction* item : menu->actions()) {
    QMenu* sub = item->menu();
    if (!sub || sub->actions().isEmpty()) continue;
    // The inner submenus come first, because the loop below counts a submenu's entry as usable
    // only if it is already in its final state.
    enable_submenus(sub);
    bool any = false;
    for (QAction* child : sub->actions())
      any = any || (!child->isSeparator() && child->isVisible() && child->isEnabled());
    item->setEnabled(any);
  }
}

}  // namespace

// Sets the actions from one snapshot of the state, then derives the submenus from their items.
// Signals from many places end here, so it has to be cheap to repeat and must leave unchanged
// texts alone.
void CMainFrame::UpdateCommands() {
  const commands::CommandState state = CommandState();
  for (const auto& [id, action] : commands_.actions()) {
    if (id == mainmenu::kWindowPlaceholder) continue;
    const commands::CommandUi ui = commands::command_ui(id, state);
    action->setEnabled(ui.enabled);
    if (action->isCheckable()) action->setChecked(ui.checked);
    // Export and publishing take other texts on the genera page.
    if (action->property(kShownTextProperty).toInt() != ui.text_id) {
      const std::u16string text = uitext::get_text(ui.text_id);
      uitext::set_command_texts(id, commands_, &text);
      action->setProperty(kShownTextProperty, ui.text_id);
    }
  }
  for (QAction* item : menuBar()->actions()) {
    if (item->menu()) enable_submenus(item->menu());
  }
  // Set last and by the count of entries, since the items in the Recent menu are those of the last
  // time it opened and say nothing about the present list.
  if (recent_menu_) recent_menu_->menuAction()->setEnabled(state.recent_count > 0);
}

void CMainFrame::PreparePopup(QMenu* menu) {
  // The actions must have their states before the submenus are judged by them. The popup is
  // handled separately because it does not hang from the menu bar.
  UpdateCommands();
  enable_submenus(menu);
}

// An empty factory leaves the handler empty as well, and that empty handler replaces the one
// registered for the command.
void CMainFrame::SetToolWindowFactory(int command, ToolWindowFactory factory) {
  frame::CommandHandlers::Handler handler;
  if (factory) {
    handler = [this, command] {
      // Find and Advanced find are never open together.
      if (command == cmd::kFind || command == cmd::kAdvancedFind) {
        const auto it = tool_windows_.find(command == cmd::kFind ? cmd::kAdvancedFind : cmd::kFind);
        // The slot is cleared as soon as close succeeds: WA_DeleteOnClose deletes the window
        // later, and until then ToolWindow would still report it as open.
        if (it != tool_windows_.end() && it->second.window && it->second.window->close()) it->second.window = nullptr;
      }
      OpenToolWindow(command);
    };
  }
  tool_windows_[command].factory = std::move(factory);
  controller_.handlers().add(command, std::move(handler));
  UpdateCommands();
}

QWidget* CMainFrame::ToolWindow(int command) const {
  const auto it = tool_windows_.find(command);
  return it == tool_windows_.end() ? nullptr : it->second.window.data();
}

// Opens at most one window per command. The factory is called only when the slot is empty;
// otherwise the window that is there is restored, raised and activated.
void CMainFrame::OpenToolWindow(int command) {
  auto it = tool_windows_.find(command);
  if (it == tool_windows_.end()) return;
  ToolWindowSlot& slot = it->second;
  if (!slot.window && slot.factory) {
    slot.window = slot.factory(this);
    if (slot.window) {
      slot.window->setAttribute(Qt::WA_DeleteOnClose);
      // Its check mark follows it.
      connect(slot.window, &QObject::destroyed, this, &CMainFrame::UpdateCommands, Qt::QueuedConnection);
    }
  }
  if (!slot.window) return;
  if (slot.window->isMinimized()) slot.window->showNormal();
  slot.window->show();
  slot.window->raise();
  slot.window->activateWindow();
  UpdateCommands();
}

void CMainFrame::CloseToolWindows() {
  for (int id : {cmd::kFind, cmd::kAdvancedFind, cmd::kRootsOfFamilies, cmd::kBookmarks}) {
    auto it = tool_windows_.find(id);
    if (it == tool_windows_.end() || !it->second.window) continue;
    // Tool windows cannot refuse: they only show the database.
    it->second.window->close();
    // Deleted at once instead of waiting for the deferred deletion after close, so that no tool
    // window still exists when the database is closed. Deleting a null pointer does nothing.
    delete it->second.window.data();
  }
}

void CMainFrame::OnDeleteDatabase() {
  WaitCursor wait;
  static_cast<void>(controller_.delete_database());
}

// Starts the program for a document. Returns false when the user cancels the choice of a program,
// leaves the command empty, or the program cannot be started; only the last goes to the trace log.
bool CMainFrame::LaunchDocument(const std::u16string& path, const std::u16string& extension) {
  char16_t command[1152] = {};
  osutil::open_command_for_extension(command, std::size(command), extension.c_str(), nullptr);
  // The buffer starts zeroed, so a first character of zero means that no command was found.
  if (!command[0]) {
    // No registered program: the user may choose one.
    CGetViewCommandDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted) return false;
    dialog.GetCommandLine(command, std::size(command));
    if (!command[0]) return false;
  }
  std::vector<std::string> argv;
  // Both calls return 0 on success, and the process is started only when the arguments could be
  // built.
  const bool started = [&] {
    KeepLastError keep;
    return progcmd::build_arguments(command, path, argv) == 0 && osutil::run_process(argv, false) == 0;
  }();
  if (!started) trace::error("documents", "the program for a document did not start");
  return started;
}

// Documents and links both end here after they were classified, so what may be opened is decided
// in one place before anything happens.
void CMainFrame::OpenTarget(const docopen::Target& target, const QString& title) {
  switch (target.action) {
    case docopen::Action::Story:
      OpenStoryWindow(target.path, qtext::us(title));
      break;
    case docopen::Action::Launch:
      LaunchDocument(target.path, target.extension);
      break;
    case docopen::Action::Person:
      // Without an information window a person's link opens his window.
      if (registry_.make_info || registry_.info_window()) {
        ShowPersonInfo(target.person_id);
      } else {
        OpenPersonWindow(target.person_id);
      }
      break;
    case docopen::Action::Missing:
      model::tell(txt::kFileNotExist, target.path.c_str());
      break;
    case docopen::Action::Refused:
      trace::error("documents", "refused to open a file outside the store or a program");
      model::tell(txt::kCantOpenFile, target.path.c_str());
      break;
    case docopen::Action::Nothing:
      break;
  }
}

void CMainFrame::OpenDocument(const QString& path, const QString& title, bool absolute) {
  OpenTarget(docopen::classify_document(qtext::us(path), absolute, Db().mmfiles_dir, docopen::real_disk()), title);
}

void CMainFrame::OpenLink(const QString& target) {
  OpenTarget(docopen::classify_link(qtext::us(target), Db().mmfiles_dir, docopen::real_disk()), QString());
}

void CMainFrame::PrintHtml(const QString& html) {
  if (parts_.html_printer) {
    parts_.html_printer(*this, html);
  } else {
    model::tell(txt::kInternalPrintError);
  }
}

void CMainFrame::SetChartDialog(ChartDialogPerson selected_person) {
  // Noted before the function is moved away, since the parameter cannot be relied on afterwards.
  // Only the closing of the dialog updates the commands here.
  const bool closed = !selected_person;
  chart_dialog_ = std::move(selected_person);
  if (closed) UpdateCommands();
}

QIcon CMainFrame::FileTypeIcon(const std::u16string& key) { return FileIconImage(file_icons_.get_icon_index(key)); }

void CMainFrame::OnHelp() {
  const std::u16string page = docopen::help_page(datafolder::installation(), uitext::current_index());
  // The message below also appears when the user cancels the choice of a program for the page.
  if (fileutil::exists(page.c_str()) && LaunchDocument(page, u"html")) return;
  // No help pages installed, or no browser for them.
  model::tell(txt::kCantOpenFile, page.c_str());
}

void CMainFrame::OnNewDatabase() {
  QString path;
  CNewQVNDlg dialog(Db(), this, &path);
  if (dialog.exec() == QDialog::Accepted && !path.isEmpty()) OpenDatabase(path);
}

void CMainFrame::OnOpenDatabase() {
  std::u16string folder;
  const std::u16string& open = Db().path;
  // The dialog starts in the folder of the open database, or else in that of the last one used. If
  // the path cannot be split, the folder is emptied and Qt chooses where to start.
  const std::u16string current = open.empty() ? frame::last_database() : open;
  if (KeepLastError keep; !current.empty() && fileutil::split_path(current.c_str(), &folder, nullptr, nullptr))
    folder.clear();
  const QString path = QFileDialog::getOpenFileName(this, qtext::plain(cmd::kOpenDatabase), qtext::qs(folder),
                                                    QStringLiteral("Quorvane (*.qvn)"));
  // Paths longer than fileutil::kMaxPath are not opened.
  if (!path.isEmpty() && path.size() <= static_cast<qsizetype>(fileutil::kMaxPath)) OpenDatabase(path);
}

void CMainFrame::OnTheme(int index) {
  // Repeating the current theme changes nothing, and an index outside the table is ignored.
  if (index < 0 || index >= theme::kThemeCount || index == theme_index_) return;
  const theme::ThemeColors colors = theme::theme_colors(index);
  theme_.SetColors(QColor(colors.base.r, colors.base.g, colors.base.b),
                   QColor(colors.highlight.r, colors.highlight.g, colors.highlight.b));
  theme_index_ = index;
  commands_.action(cmd::kThemeLunaBlue + index)->setChecked(true);
  if (child_view_) {
    // The model keeps its own copy of the sort column's colour setting, so it is told the new one
    // and the visible rows are painted again.
    child_view_->Persons()->Model().SetSortColumnColor(theme_.SortColumnColor());
    child_view_->Persons()->viewport()->update();
  }
}

void CMainFrame::OnAppAbout() {
  CAboutDlg dialog(this);
  dialog.exec();
}

void CMainFrame::PrepareRecentMenu() {
  recent_menu_->clear();
  // Read again each time the menu opens, so the list shows what is stored at that moment.
  controller_.recent().load();
  const auto& entries = controller_.recent().entries();
  if (entries.empty()) {
    recent_menu_->addAction(qtext::text(shellwin::kEmptyList))->setEnabled(false);
    return;
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const QString path = qtext::qs(entries[i]);
    QString label = path;
    // A single ampersand would mark an access key and vanish from the label: "A&B.qvn" has to be
    // passed as "A&&B.qvn".
    label.replace(QLatin1Char('&'), QLatin1String("&&"));
    // The first nine carry their number as access key.
    const QString number = i < 9 ? QStringLiteral("&%1").arg(i + 1) : QString::number(i + 1);
    QAction* a = recent_menu_->addAction(number + QLatin1Char(' ') + label);
    // Captures the path as it was stored, not the label with its doubled ampersands.
    connect(a, &QAction::triggered, this, [this, path] { OpenDatabase(path); });
  }
}

void CMainFrame::PrepareToolbarsMenu() {
  for (int i = 0; i < mainmenu::kMaxToolbars; ++i) {
    QAction* a = commands_.action(mainmenu::kFirstToolbar + i);
    const bool exists = static_cast<size_t>(i) < toolbars_.size();
    // The menu has an action for each possible bar; those without a bar are hidden.
    a->setVisible(exists);
    if (exists) a->setChecked(toolbars_[i]->isVisible());
  }
}

void CMainFrame::OnPreparePopupLevel() {
  if (!window_menu_) return;
  window_menu_->clear();
  // The names are read from the document when the menu opens, so a renamed person or city appears
  // under the present name.
  const auto person_name = [this](int id) {
    return qtext::us(recorded_name(Db(), xml::format_path("Family/persons/person[id=%d]/names/name[0]", id)));
  };
  const auto city_name = [this](int id) {
    return qtext::us(recorded_name(Db(), xml::format_path("Family/cities/city[id=%d]/names/name[0]", id)));
  };
  for (const shellwin::WindowMenuItem& item : registry_.window_menu(person_name, city_name)) {
    // Command 0 marks a separator.
    if (item.command == 0) {
      window_menu_->addSeparator();
      continue;
    }
    QAction* a = window_menu_->addAction(qtext::qs(item.text));
    a->setEnabled(item.enabled);
    const int command = item.command;
    connect(a, &QAction::triggered, this, [this, command] { registry_.activate(command); });
  }
}

shellwin::RecordWindow* CMainFrame::OpenPersonWindow(int person_id) {
  WaitCursor wait;
  return registry_.open_person(person_id);
}

shellwin::RecordWindow* CMainFrame::OpenCityWindow(int city_id) {
  if (city_id <= 0) return nullptr;
  WaitCursor wait;
  return registry_.open_city(city_id);
}

shellwin::RecordWindow* CMainFrame::OpenStoryWindow(const std::u16string& path, const std::u16string& title) {
  if (path.empty()) return nullptr;
  WaitCursor wait;
  return registry_.open_story(path, title);
}

void CMainFrame::ShowPersonInfo(int person_id) { registry_.show_person_info(person_id); }

void CMainFrame::OnViewPerson() {
  const int person = CommandState().current_person;
  if (person > 0) ShowPersonInfo(person);
}

void CMainFrame::ShowPersonOnActivePage(int person_id) {
  if (!child_view_ || person_id <= 0) return;
  QWidget* page = child_view_->currentWidget();
  if (page == child_view_->Persons()) {
    child_view_->Persons()->SelectPerson(person_id);
  } else if (auto* chart = dynamic_cast<CommandPage*>(page); chart && !chart->ShowPerson(person_id)) {
    uint32_t flag = 0;
    if (chart->FindsNodes(&flag)) model::tell(txt::kFindNoMatchFound);
  }
}

bool CMainFrame::OpenDatabase(const QString& path) {
  WaitCursor wait;
  return controller_.open(qtext::us(path));
}

bool CMainFrame::CloseDatabase(int /*flag*/) {
  WaitCursor wait;
  return controller_.close();
}

bool CMainFrame::close_windows() {
  // The record windows are asked first because they can refuse. The tool windows go only after all
  // of them agreed, so a refusal leaves them open.
  if (!registry_.close_all()) return false;
  CloseToolWindows();
  return true;
}

void CMainFrame::clear_own_clipboard() {
  // Data that another program put on the clipboard stays there.
  if (clipformat::clipboard_has_ours()) QApplication::clipboard()->clear();
}

void CMainFrame::set_title(const std::u16string& title) { setWindowTitle(qtext::qs(title)); }

void CMainFrame::run_beside(const std::function<void()>& work, bool to_modal) {
  run_beside_event_loop(work, to_modal ? BesideInput::reaches_windows : BesideInput::waits);
  // closeEvent only notes a request that arrives during the work. While the controller is still
  // busy the note is kept; otherwise the close is queued, so that the callers of this method
  // finish before the window goes.
  if (!controller_.busy() && close_pending_) {
    // The window was asked to close meanwhile.
    close_pending_ = false;
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
  }
}

void CMainFrame::ShowStatusMessage(const QString& text) { statusBar()->showMessage(text); }

void CMainFrame::show_progress(int text_id) {
  // Text id 0 ends the indication; any other id names the step and shows the moving bar.
  if (text_id == 0) {
    statusBar()->clearMessage();
    progress_->hide();
    return;
  }
  statusBar()->showMessage(qtext::text(text_id));
  progress_->show();
}

void CMainFrame::BroadcastPersonChanges(const PersonChangeList& list, xml* person_doc, xml* couples_doc) {
  // Without documents the change is announced for the whole database. With at least one, it goes
  // straight to the open person windows whose record is in the list.
  if (!person_doc && !couples_doc) {
    family::announce_persons(Db(), list);
    return;
  }
  // By slot: a window may leave the registry while it follows the change.
  for (int slot = 0; slot < shellwin::WindowRegistry::kPersonSlots; ++slot) {
    shellwin::RecordWindow* window = registry_.person_window(slot);
    if (window && list.contains(window->record_id())) window->family_changed(person_doc, couples_doc);
  }
}

void CMainFrame::SaveSettings() {
  // Runs once per frame, even if a further close event follows.
  if (settings_saved_) return;
  settings_saved_ = true;
  child_view_->Persons()->SaveColumnLayout();
  write_blob(u"State", saveState());
  write_blob(u"Geometry", saveGeometry());
  const std::u16string language = frame::language_setting();
  // Before any theme was applied the index is -1, which is stored as 0.
  const std::u16string color = qtext::us(QString::number(std::max(0, theme_index_)));
  if (regstore::write_string(u"Language", language.c_str(), nullptr, nullptr, true) ||
      regstore::write_string(u"Color", color.c_str(), nullptr, nullptr, true))
    trace::error("settings", "cannot store the language and the colour theme");
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // Closing the database can wait and ask questions, and a second close request may arrive
  // meanwhile. It is ignored, so that the sequence does not start again inside itself.
  if (closing_) {
    event->ignore();
    return;
  }
  if (controller_.busy()) {
    // A database is being opened or closed: the window closes after that.
    close_pending_ = true;
    event->ignore();
    return;
  }
  closing_ = true;
  {
    model::BusyScope busy;
    // The database is closed only after a background save has finished writing.
    family::wait_for_save();
  }
  // A window that refuses to close (its question was answered No) keeps
  // the program open and usable, as the question promised. When the program
  // is ending, no window refuses and the database closes all the same.
  if (!CloseDatabase(0) && !core::stopped_asking()) {
    // Reset so that a later attempt to close is not taken for a nested one.
    closing_ = false;
    event->ignore();
    return;
  }
  // Reached only when the window is certain to close, so a refused close stores nothing.
  SaveSettings();
  closing_ = false;
  event->accept();
}
