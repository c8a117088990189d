/*
 * The window that edits one story in an embedded web page, with menus, two tool bars and a find
 * bar around the editor. Menus and bars share the actions of one CommandRegistry, and a triggered
 * action ends in RunCommand. UpdateCommands takes a snapshot with State() and lets the rules in
 * story:: decide what is enabled or checked; the editor's signals call it again as the page
 * changes. Loading ends later, in OnEditorReady, and until then loaded_ is false and Save refuses.
 * Closing runs through OnClose, which may ask, and ends in Destroy.
 */
#include "publishing/ui/story_dlg.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QCursor>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWidgetAction>
#include <algorithm>

#include "model/database.h"
#include "model/family.h"
#include "platform/file_dialogs.h"
#include "platform/host.h"
#include "publishing/ui/html_edit_view.h"
#include "publishing/ui/story_dialogs.h"
#include "shell/ui/commands.h"
#include "shell/ui/icons.h"
#include "shell/ui/kept_work.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/wait_cursor.h"
#include "shell/ui/window_placement.h"
#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "store/trace.h"
#include "texts/text_ids.h"

// The tool bars' pictures, linked in from a static library.
static void register_story_icons() { Q_INIT_RESOURCE(story_icons); }

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 550;
// Counted in UTF-16 units, not in characters.
constexpr size_t kMaxTitle = 80;

// The freedesktop name of each command's picture, and ours where the desktop
// has none.
struct CommandPicture {
  int id;
  // Null where our own picture is to be used on every desktop.
  const char* theme;
  const char* own;
};
constexpr CommandPicture kPictures[] = {
    {txt::kStorySave, "document-save", "save"},
    {txt::kStoryPrint, "document-print", "print"},
    {txt::kCut, "edit-cut", "cut"},
    {txt::kStoryCopy, "edit-copy", "copy"},
    {txt::kStoryPaste, "edit-paste", "paste"},
    {txt::kUndo, "edit-undo", "undo"},
    {txt::kRedo, "edit-redo", "redo"},
    {txt::kFileLink, "insert-link", "file-link"},
    {txt::kPicture, "insert-image", "picture"},
    {txt::kStoryFind, "edit-find", "find"},
    {txt::kInsertTable, "insert-table", "table"},
    {txt::kFont, "preferences-desktop-font", "font"},
    {txt::kBold, "format-text-bold", "bold"},
    {txt::kItalic, "format-text-italic", "italic"},
    {txt::kUnderline, "format-text-underline", "underline"},
    {txt::kAlignLeft, "format-justify-left", "align-left"},
    {txt::kCenter, "format-justify-center", "center"},
    {txt::kAlignRight, "format-justify-right", "align-right"},
    {txt::kJustified, "format-justify-fill", "justify"},
    {txt::kBullets, "format-list-unordered", "bullets"},
    {txt::kDecreaseIndent, "format-indent-less", "outdent"},
    {txt::kIncreaseIndent, "format-indent-more", "indent"},
    {txt::kFontColor, nullptr, "font-color"},
    {txt::kHighlighting, nullptr, "highlighting"},
    {txt::kStoryBackgroundColor, nullptr, "background"},
};

QIcon own_picture(const char* name) {
  // The static's initialiser registers the resources once, before the first picture is loaded.
  // Q_INIT_RESOURCE may not stand inside a namespace, which is why it has a function of its own
  // above.
  static const bool registered = (register_story_icons(), true);
  static_cast<void>(registered);
  return QIcon(QStringLiteral(":/story-icons/%1.svg").arg(QLatin1String(name)));
}

QIcon command_picture(int id) {
  for (const CommandPicture& p : kPictures) {
    if (p.id != id) continue;
    const QIcon own = own_picture(p.own);
    // The desktop's theme goes first; our picture is the fallback Qt uses when the theme lacks the
    // name.
    return p.theme ? QIcon::fromTheme(QLatin1String(p.theme), own) : own;
  }
  return QIcon();
}

// A colour button's picture: its command's picture over a bar of the colour.
QIcon color_picture(int id, const QColor& color) {
  const QIcon base = command_picture(id);
  QIcon icon;
  for (int size : {16, 24, 32, 48}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // The bar takes a sixth of the height but at least 3 pixels: at 24 it is 4 high and leaves 20
    // for the picture, at 16 it is 3 and leaves 13.
    const int bar = std::max(3, size / 6);
    base.paint(&painter, QRect(0, 0, size, size - bar));
    const QRect swatch(1, size - bar, size - 2, bar);
    painter.fillRect(swatch, color.isValid() ? color : QColor(Qt::black));
    painter.setPen(QColor(0, 0, 0, 110));
    // drawRect with a one pixel pen covers one pixel more than the rectangle's size, so the frame
    // is drawn one smaller to stay on the swatch.
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
    // The painter has to let go of the pixmap before the icon takes it.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

// The colours the buttons' menus offer, eight to a row.
constexpr const char* kPalette[] = {
    "#000000", "#993300", "#333300", "#003300", "#003366", "#000080", "#333399", "#333333", "#800000", "#ff6600",
    "#808000", "#008000", "#008080", "#0000ff", "#666699", "#808080", "#ff0000", "#ff9900", "#99cc00", "#339966",
    "#33cccc", "#3366ff", "#800080", "#999999", "#ff00ff", "#ffcc00", "#ffff00", "#00ff00", "#00ffff", "#00ccff",
    "#993366", "#c0c0c0", "#ff99cc", "#ffcc99", "#ffff99", "#ccffcc", "#ccffff", "#99ccff", "#cc99ff", "#ffffff",
};

QColor to_qcolor(const std::optional<story::Rgb>& rgb) {
  // No colour becomes an invalid QColor, which SetSelectedColor ignores.
  return rgb ? QColor(rgb->red, rgb->green, rgb->blue) : QColor();
}

// A colour of the page: its own forms, else a colour name.
QColor page_color(const QString& text) {
  if (const auto rgb = story::parse_color(qtext::us(text))) return to_qcolor(rgb);
  const QColor named = QColor::fromString(text.trimmed());
  return named.isValid() ? named : QColor();
}

// What closing needs of the editor.
class EditorPort : public story::ClosingEditor {
 public:
  EditorPort(CHtmlEditor& editor, CStoryDlg& window) : editor_(editor), window_(window) {}
  bool modified() const override { return editor_.IsModified(); }
  // Goes through the window and not straight to the editor, so that Save's test for a loaded story
  // and its refresh of the commands apply here as well.
  bool save() override { return window_.Save(); }

 private:
  CHtmlEditor& editor_;
  CStoryDlg& window_;
};

std::u16string cut_title(const std::u16string& title) {
  if (title.size() <= kMaxTitle) return title;
  // If the 80th unit is the first half of a pair, the cut moves back to 79 units, so the title
  // ends before that character.
  size_t n = kMaxTitle;
  // Never half of a surrogate pair.
  if (title[n - 1] >= 0xD800 && title[n - 1] < 0xDC00) --n;
  return title.substr(0, n);
}

}  // namespace

CStoryDlg::CStoryDlg(family::Database& db, const std::u16string& title, const std::u16string& story_path,
                     CMainFrame* frame)
    : QMainWindow(nullptr, Qt::Window), db_(db), frame_(frame), title_(cut_title(title)), path_(story_path) {
  setObjectName(QStringLiteral("CStoryDlg"));
  // Closing must not delete the window behind the back of its own code: Destroy does that with
  // deleteLater.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setWindowIcon(icons::application());
  // The tool bars stay where they are; no menu offers to hide them.
  setContextMenuPolicy(Qt::NoContextMenu);

  editor_ = new CHtmlEditor(db_, this);
  // The story's links to files and stories open as the main window opens them.
  editor_->SetOpenHook([frame = frame_](const QString& path, const QString& link_title) {
    // The frame may be null, and links to files then open nothing.
    if (frame) frame->OpenDocument(path, link_title, true);
  });
  setCentralWidget(editor_);
  // The registry has to exist before the menus and bars, which take their actions from it.
  commands_ = new CommandRegistry(this);
  connect(commands_, &CommandRegistry::triggered, this, &CStoryDlg::RunCommand);
  BuildMenus();
  BuildBars();
  statusBar()->setSizeGripEnabled(true);

  connect(editor_, &CHtmlEditor::documentReady, this, &CStoryDlg::OnEditorReady);
  connect(editor_, &CHtmlEditor::stateChanged, this, &CStoryDlg::UpdateCommands);
  // Asked while the editor waited for its page: asked again when the wait
  // is over, so that nothing stays greyed.
  connect(
      editor_, &CHtmlEditor::waitOver, this,
      [this] {
        // update_pending_ was set by UpdateCommands when it found the editor unusable. The queued
        // connection lets this run from the event loop, after the editor has finished what emitted
        // the signal.
        if (!update_pending_) return;
        update_pending_ = false;
        UpdateCommands();
      },
      Qt::QueuedConnection);
  connect(editor_, &CHtmlEditor::modifiedChanged, this, &CStoryDlg::UpdateCommands);
  connect(editor_, &CHtmlEditor::hovered, this, [this](const QString& address, const QString& alt) {
    // An empty address, when the pointer leaves a link, clears the status bar.
    statusBar()->showMessage(address);
    if (alt.isEmpty()) {
      QToolTip::hideText();
    } else {
      QToolTip::showText(QCursor::pos(), alt, editor_);
    }
  });

  // Comes after the builders, which leave the menu titles, tips and colour menu entries empty for
  // it to fill.
  Relocalise();
  resize(kWidth, kHeight);
}

// After Destroy or a failed Open, destroyed_ is already true and the frame is not told again. The
// editor is deleted here by hand: as a mere child it would go in the QObject base, when the
// members of this class are gone.
CStoryDlg::~CStoryDlg() {
  if (!destroyed_ && frame_) frame_->UnregisterStoryWindow(this);
  destroyed_ = true;
  QToolTip::hideText();
  // The editor goes while the window it tells is whole.
  editor_->disconnect(this);
  delete editor_;
  editor_ = nullptr;
}

// Gives null when no database is open or the story can't be loaded. The window has no parent; once
// shown, it lives until Destroy deletes it.
CStoryDlg* CStoryDlg::Open(CMainFrame& frame, const std::u16string& path, const std::u16string& title, int cascade) {
  if (!frame.Db().is_open()) return nullptr;
  auto* window = new CStoryDlg(frame.Db(), title, path, &frame);
  if (!window->Load()) {
    // Set by hand so that the destructor does not unregister a window that was never handed to the
    // frame.
    window->destroyed_ = true;
    delete window;
    return nullptr;
  }
  placement::show_cascaded(window, cascade);
  return window;
}

bool CStoryDlg::Load() {
  if (path_.empty()) return false;
  WaitCursor wait;
  // Lowered before the load begins; OnEditorReady raises it when the story's document is in. A
  // true result here therefore does not yet mean that the story can be saved.
  loaded_ = false;
  return editor_->OpenStory(path_);
}

void CStoryDlg::BuildMenus() {
  for (const story::Menu& m : story::window_menus()) {
    QMenu* menu = menuBar()->addMenu(QString());
    // The text's id stays with the menu, so that Relocalise can name it in any language.
    menu->setProperty(kTextIdProperty, m.text);
    menu->setToolTipsVisible(true);
    for (int id : m.items) {
      if (id == 0) {
        menu->addSeparator();
      } else {
        // The registry gives the same action to menu and tool bar, so enabling or checking it once
        // changes both.
        menu->addAction(commands_->action(id));
      }
    }
  }
  for (int id : story::window_commands()) {
    // The E-mail button is hidden and the Delete key is the editor's own.
    if (id == txt::kEmail || id == txt::kStoryDelete) continue;
    QAction* a = commands_->action(id);
    a->setIcon(command_picture(id));
    // Relies on the ids from kBold to kBullets being one unbroken block of on/off commands. An id
    // placed between them becomes checkable too.
    a->setCheckable(id >= txt::kBold && id <= txt::kBullets);
  }
}

void CStoryDlg::BuildBars() {
  edit_bar_ = addToolBar(QString());
  edit_bar_->setObjectName(QStringLiteral("27482"));
  // As in the menus, 0 stands for a separator.
  for (int id : {txt::kStorySave, txt::kStoryPrint, 0, txt::kCut, txt::kStoryCopy, txt::kStoryPaste, 0, txt::kUndo,
                 txt::kRedo, 0, txt::kFileLink, txt::kStoryFind}) {
    if (id == 0) {
      edit_bar_->addSeparator();
    } else {
      edit_bar_->addAction(commands_->action(id));
    }
  }
  addToolBarBreak();
  format_bar_ = addToolBar(QString());
  format_bar_->setObjectName(QStringLiteral("27483"));
  format_bar_->addAction(commands_->action(txt::kFont));

  font_name_ = new QComboBox(format_bar_);
  font_name_->setObjectName(QStringLiteral("27521"));
  font_name_->setFixedWidth(150);
  font_name_->setMaxVisibleItems(20);
  QStringList families;
  for (const QString& family : QFontDatabase::families()) {
    // Vertical fonts are not for running text.
    if (!family.startsWith(QLatin1Char('@')) && !families.contains(family)) families << family;
  }
  families.sort(Qt::CaseInsensitive);
  font_name_->addItems(families);
  // No entry is selected until the page tells the font at the caret.
  font_name_->setCurrentIndex(-1);
  format_bar_->addWidget(font_name_);
  auto* gap = new QWidget(format_bar_);
  gap->setFixedWidth(6);
  format_bar_->addWidget(gap);
  font_size_ = new QComboBox(format_bar_);
  font_size_->setObjectName(QStringLiteral("27522"));
  // The entries run from 1 to 7 in order, so size n sits at index n - 1; UpdateFontBoxes counts on
  // that.
  for (int size = 1; size <= 7; ++size) font_size_->addItem(QString::number(size));
  font_size_->setCurrentIndex(-1);
  font_size_->setMinimumContentsLength(2);
  format_bar_->addWidget(font_size_);
  // activated is sent for the user's choice, not for setCurrentIndex. So when UpdateFontBoxes
  // follows the caret, no font command goes back into the page.
  connect(font_name_, &QComboBox::activated, this, &CStoryDlg::OnFontName);
  connect(font_size_, &QComboBox::activated, this, &CStoryDlg::OnFontSize);

  for (int id : {0, txt::kBold, txt::kItalic, txt::kUnderline, 0, txt::kAlignLeft, txt::kCenter, txt::kAlignRight,
                 txt::kJustified, 0, txt::kBullets, txt::kDecreaseIndent, txt::kIncreaseIndent, 0}) {
    if (id == 0) {
      format_bar_->addSeparator();
    } else {
      format_bar_->addAction(commands_->action(id));
    }
  }
  BuildColorButton(txt::kFontColor, QColor(0, 0, 0));
  BuildColorButton(txt::kHighlighting, QColor(255, 255, 255));
  BuildColorButton(txt::kStoryBackgroundColor, QColor(255, 255, 255));

  for (QToolBar* bar : {edit_bar_, format_bar_}) {
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(20, 20));
  }

  // Find: a bar below the story, shown by Ctrl+F.
  find_bar_ = new QToolBar(this);
  find_bar_->setObjectName(QStringLiteral("find"));
  find_bar_->setMovable(false);
  find_bar_->setFloatable(false);
  find_field_ = new QLineEdit(find_bar_);
  find_field_->setClearButtonEnabled(true);
  find_field_->setFixedWidth(260);
  // The filter sees the keys before the field does; eventFilter takes Esc and Shift+Enter from it.
  find_field_->installEventFilter(this);
  find_bar_->addWidget(find_field_);
  addToolBar(Qt::BottomToolBarArea, find_bar_);
  find_bar_->hide();
  // Enter alone searches forward. Shift+Enter never gets here, because the event filter consumes
  // it.
  connect(find_field_, &QLineEdit::returnPressed, this, [this] { FindNext(false); });
  // Typing takes away the colour that FindNext gave the field when nothing was found.
  connect(find_field_, &QLineEdit::textEdited, this, [this] { find_field_->setStyleSheet(QString()); });
}

// Builds one colour button with its menu: the default colour, a grid of swatches and a free
// choice. The parts are stored under the command's id, where OnColorChosen and the updates find
// them; the texts come from Relocalise.
void CStoryDlg::BuildColorButton(int id, const QColor& default_value) {
  ColorButtonParts parts;
  parts.default_value = default_value;
  parts.selected = default_value;
  parts.button = new QToolButton(format_bar_);
  parts.button->setObjectName(QString::number(id));
  parts.button->setPopupMode(QToolButton::InstantPopup);
  parts.button->setAutoRaise(true);
  parts.menu = new QMenu(parts.button);
  parts.default_color = parts.menu->addAction(QString());
  // No colour means the default; OnColorChosen puts in the button's default_value.
  connect(parts.default_color, &QAction::triggered, this, [this, id] { OnColorChosen(id, std::nullopt); });
  // A menu takes actions, not widgets; the QWidgetAction carries the grid of swatches into it.
  auto* grid_action = new QWidgetAction(parts.menu);
  auto* grid = new QWidget(parts.menu);
  auto* layout = new QGridLayout(grid);
  layout->setContentsMargins(6, 2, 6, 2);
  layout->setSpacing(2);
  int index = 0;
  for (const char* name : kPalette) {
    const QColor color = QColor::fromString(QLatin1String(name));
    auto* swatch = new QToolButton(grid);
    QPixmap pixmap(14, 14);
    pixmap.fill(color);
    {
      // The inner block ends the painter before the pixmap is copied into the icon.
      QPainter painter(&pixmap);
      painter.setPen(QColor(0, 0, 0, 110));
      painter.drawRect(0, 0, 13, 13);
    }
    swatch->setIcon(QIcon(pixmap));
    swatch->setIconSize(QSize(14, 14));
    swatch->setAutoRaise(true);
    swatch->setToolTip(QLatin1String(name));
    connect(swatch, &QToolButton::clicked, this, [this, id, color, menu = parts.menu] {
      // A click on a widget inside a menu does not close the menu as an ordinary entry would.
      menu->close();
      OnColorChosen(id, color);
    });
    // Eight to a row: swatch 10 goes to row 1, column 2, both counted from 0.
    layout->addWidget(swatch, index / 8, index % 8);
    ++index;
  }
  grid_action->setDefaultWidget(grid);
  parts.menu->addAction(grid_action);
  parts.menu->addSeparator();
  parts.custom_color = parts.menu->addAction(QString());
  connect(parts.custom_color, &QAction::triggered, this, [this, id] {
    const QColor chosen = QColorDialog::getColor(SelectedColor(id), this);
    // A cancelled dialog returns an invalid colour, and the text keeps the one it has.
    if (chosen.isValid()) OnColorChosen(id, chosen);
  });
  parts.button->setMenu(parts.menu);
  parts.button->setIcon(color_picture(id, default_value));
  format_bar_->addWidget(parts.button);
  colors_[id] = parts;
}

QToolButton* CStoryDlg::ColorButton(int id) const {
  const auto it = colors_.find(id);
  return it == colors_.end() ? nullptr : it->second.button;
}

QColor CStoryDlg::SelectedColor(int id) const {
  const auto it = colors_.find(id);
  return it == colors_.end() ? QColor() : it->second.selected;
}

void CStoryDlg::SetSelectedColor(int id, const QColor& color) {
  const auto it = colors_.find(id);
  // Called on each update of the commands, so an unchanged colour returns early and the icon is
  // not painted again. An invalid one leaves the last known colour on the button.
  if (it == colors_.end() || !color.isValid() || it->second.selected == color) return;
  it->second.selected = color;
  it->second.button->setIcon(color_picture(id, color));
}

void CStoryDlg::OnEditorReady() {
  if (destroyed_) return;
  // Only the story's own load counts, not the empty document before it.
  loaded_ = editor_->StoryName() == path_ && !path_.empty();
  // Remembered here, because State() is asked often and reads design_ instead of the editor.
  design_ = editor_->IsDesignMode();
  UpdateCommands();
  // Emitted last, when the commands already match the loaded story.
  if (loaded_) emit storyLoaded();
}

// Collects what the rules in story:: need to judge a command. The tests for a null editor matter
// at the end, when the destructor has cleared editor_.
story::WindowState CStoryDlg::State() const {
  story::WindowState s;
  s.usable = editor_ && editor_->IsReady();
  s.design = s.usable && design_;
  s.modified = editor_ && editor_->IsModified();
  s.has_story = loaded_;
  s.in_cell = editor_ && editor_->HasCurrentCell();
  s.has_body = editor_ && editor_->HasBody();
  CHtmlEditor* editor = editor_;
  // Captures the bare editor pointer, so a state is for use on the spot and must not be kept past
  // the editor's life.
  s.query = [editor](int command) { return editor ? editor->QueryCommand(command) : 0; };
  return s;
}

void CStoryDlg::UpdateCommands() {
  if (destroyed_ || !commands_) return;
  const story::WindowState state = State();
  // Asked while the editor waits for its page (its state comes in then
  // too): the end of the wait asks again.
  update_pending_ = loaded_ && !state.usable;
  for (const auto& [id, action] : commands_->actions()) {
    action->setEnabled(story::command_enabled(id, state));
    // Anything but 1 counts as unchecked, including an answer that is neither on nor off.
    if (action->isCheckable()) action->setChecked(story::command_check(id, state) == 1);
  }
  // The font name's rule stands for both font boxes and for the two text colours; the background
  // has a rule of its own.
  const bool design = story::command_enabled(txt::kFontName, state);
  UpdateFontBoxes(design);
  UpdateColorButtons(design, story::command_enabled(txt::kStoryBackgroundColor, state));
}

void CStoryDlg::UpdateFontBoxes(bool enabled) {
  font_name_->setEnabled(enabled);
  font_size_->setEnabled(enabled);
  if (!enabled) return;
  // While the list is open the user is choosing, and a change of the index would move the
  // selection under the pointer.
  if (!font_name_->view()->isVisible()) {
    const QString name = qtext::qs(story::first_font_family(qtext::us(editor_->CommandValue(18))));
    if (name.isEmpty()) {
      font_name_->setCurrentIndex(-1);
      last_font_name_.clear();
    } else if (name != last_font_name_) {
      // A font the page uses but the system lacks gives -1 and leaves the box blank. The name is
      // remembered even so, which spares the search while the caret stays in that font.
      font_name_->setCurrentIndex(font_name_->findText(name, Qt::MatchStartsWith));
      last_font_name_ = name;
    }
  }
  if (!font_size_->view()->isVisible()) {
    const std::optional<int> size = story::font_size_choice(qtext::us(editor_->CommandValue(19)));
    if (!size) {
      font_size_->setCurrentIndex(-1);
      // 0 is no size of the list, so the next real size is sure to differ and be shown.
      last_font_size_ = 0;
    } else if (*size != last_font_size_) {
      font_size_->setCurrentIndex(*size - 1);
      last_font_size_ = *size;
    }
  }
}

void CStoryDlg::UpdateColorButtons(bool enabled, bool background) {
  for (auto& [id, parts] : colors_) {
    parts.button->setEnabled(id == txt::kStoryBackgroundColor ? background : enabled);
  }
  // Outside design mode the buttons keep the colours they last showed.
  if (!enabled) return;
  SetSelectedColor(txt::kFontColor, page_color(editor_->CommandValue(55)));
  SetSelectedColor(txt::kHighlighting, page_color(editor_->CommandValue(51)));
  if (background) SetSelectedColor(txt::kStoryBackgroundColor, page_color(editor_->BackgroundColor()));
}

void CStoryDlg::OnFontName(int index) {
  // The index is checked because a box can be without a selection; the rule is asked again because
  // the page may have changed since the box was enabled.
  if (index < 0 || !editor_->IsReady() || !story::command_enabled(txt::kFontName, State())) return;
  const QString name = font_name_->itemText(index);
  editor_->ExecCommand(story::page_command(txt::kFontName), name);
  // Remembered at once: UpdateFontBoxes then finds the same name and leaves the box alone.
  last_font_name_ = name;
  // Hands the keyboard back from the box to the text, so that typing goes on in the new font.
  editor_->FocusDocument();
}

void CStoryDlg::OnFontSize(int index) {
  if (index < 0 || !editor_->IsReady() || !story::command_enabled(txt::kFontSize, State())) return;
  const std::optional<int> size = story::font_size_choice(qtext::us(font_size_->itemText(index)));
  if (!size) return;
  editor_->ExecCommand(story::page_command(txt::kFontSize), QString::number(*size));
  last_font_size_ = *size;
  editor_->FocusDocument();
}

void CStoryDlg::OnColorChosen(int id, std::optional<QColor> color) {
  const auto it = colors_.find(id);
  if (it == colors_.end() || !editor_->IsReady()) return;
  // Without a valid colour, as from the default entry, the button's own default is applied.
  const QColor chosen = color && color->isValid() ? *color : it->second.default_value;
  const QString text = QString::fromStdString(story::color_text(story::Rgb{
      static_cast<uint8_t>(chosen.red()), static_cast<uint8_t>(chosen.green()), static_cast<uint8_t>(chosen.blue())}));
  // The background belongs to the whole document and has a call of its own; the other two are page
  // commands on the text.
  if (id == txt::kStoryBackgroundColor) {
    editor_->SetBackgroundColor(text);
  } else {
    editor_->ExecCommand(story::page_command(id), text);
  }
  SetSelectedColor(id, chosen);
  editor_->FocusDocument();
  UpdateCommands();
}

void CStoryDlg::RunCommand(int id) {
  if (destroyed_) return;
  // Handled before the rules are asked, so that the window can be closed even when the editor
  // isn't usable. It returns at once, since nothing is left to update after a close.
  if (id == txt::kStoryClose) {
    close();
    return;
  }
  // An action may have been enabled for an earlier state, so the rule is asked once more at the
  // moment of running.
  if (!story::command_enabled(id, State())) return;
  using Table = CHtmlEditor::TableCommand;
  switch (id) {
    case txt::kStorySave:
      Save();
      break;
    case txt::kStoryPrint:
      editor_->Print(this, windowTitle());
      break;
    case txt::kStoryFind:
      OnFind();
      break;
    case txt::kFileLink:
      OnFileLink(false);
      break;
    case txt::kPicture:
      OnFileLink(true);
      break;
    case txt::kFont:
      OnFont();
      break;
    case txt::kInsertTable:
      editor_->InsertTable(2, 2);
      break;
    case txt::kInsertRow:
      editor_->RunTableCommand(Table::kNewRow);
      break;
    case txt::kDeleteRow:
      editor_->RunTableCommand(Table::kDeleteRow);
      break;
    case txt::kInsertColumn:
      editor_->RunTableCommand(Table::kNewColumn);
      break;
    case txt::kDeleteColumn:
      editor_->RunTableCommand(Table::kDeleteColumn);
      break;
    case txt::kCombineCells:
      editor_->RunTableCommand(Table::kCombineCells);
      break;
    case txt::kSplitCell:
      editor_->RunTableCommand(Table::kSplitCell);
      break;
    case txt::kTableProperties:
      OnTableProperties();
      break;
    default:
      // Commands without a case of their own go to the page, if page_command knows a number for
      // them; 0 means there is nothing to run.
      if (const int command = story::page_command(id)) editor_->ExecCommand(command);
      break;
  }
  UpdateCommands();
}

bool CStoryDlg::Save() {
  // Before the story has loaded, the editor holds the empty document that precedes it, and that
  // must not be written as the story.
  if (!loaded_ || !editor_->IsReady()) return false;
  const bool saved = editor_->Save();
  UpdateCommands();
  return saved;
}

void CStoryDlg::OnFont() {
  QFont initial = font();
  // The dialog opens on the font at the caret as UpdateFontBoxes last saw it, else on the window's
  // font.
  if (!last_font_name_.isEmpty()) initial.setFamily(last_font_name_);
  initial.setBold((editor_->QueryCommand(95) & 4) != 0);
  initial.setItalic((editor_->QueryCommand(96) & 4) != 0);
  initial.setUnderline((editor_->QueryCommand(97) & 4) != 0);
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, initial, this, qtext::plain(txt::kFont));
  // The dialog runs its own event loop, during which the editor may have become busy, so it is
  // asked again. The same holds after the table dialog.
  if (!ok || !editor_->IsReady()) return;
  editor_->ExecCommand(story::page_command(txt::kFontName), chosen.family());
  // pointSizeF is -1 for a font whose size is given in pixels; the size in the text then stays.
  if (chosen.pointSizeF() > 0)
    editor_->ExecCommand(story::page_command(txt::kFontSize),
                         QString::number(story::font_size_for_points(chosen.pointSizeF())));
  // Bold, italic and underline toggle: each is run where it differs.
  const std::pair<int, bool> styles[] = {
      {txt::kBold, chosen.bold()}, {txt::kItalic, chosen.italic()}, {txt::kUnderline, chosen.underline()}};
  for (const auto& [id, wanted] : styles) {
    // The state is asked anew for each style. Running a toggle for a style that already is as
    // wanted would reverse it.
    if (story::command_check(id, State()) == 1 && !wanted) editor_->ExecCommand(story::page_command(id));
    if (story::command_check(id, State()) != 1 && wanted) editor_->ExecCommand(story::page_command(id));
  }
  editor_->FocusDocument();
}

void CStoryDlg::OnFileLink(bool picture) {
  char16_t chosen[fileutil::kPathBuffer] = {};
  {
    KeepLastError keep;  // cancelled is no failure
    // Either a non-zero result or an empty path means that no file was chosen.
    if (osutil::choose_open_file(chosen, std::size(chosen), nullptr) || !chosen[0]) return;
  }
  const QString path = qtext::qs(chosen);
  // The file goes into the store when the story is saved.
  if (picture) {
    editor_->InsertPicture(path);
  } else {
    editor_->InsertFileLink(path);
  }
  editor_->FocusDocument();
}

void CStoryDlg::OnTableProperties() {
  const std::optional<story::TableAttributes> stored = editor_->TableAttributes();
  // No attributes, no table to change: the dialog isn't shown.
  if (!stored) return;
  CTableProperties dialog(this, *stored);
  if (dialog.exec() != QDialog::Accepted || !editor_->IsReady()) return;
  static_cast<void>(editor_->SetTableAttributes(dialog.Change()));
}

void CStoryDlg::OnFind() {
  find_bar_->show();
  find_field_->setFocus();
  // With the old text selected, typing starts a new search and Enter repeats the last one.
  find_field_->selectAll();
  activateWindow();
}

void CStoryDlg::FindNext(bool backward) {
  const QString text = find_field_->text();
  if (text.isEmpty() || !editor_->page()) return;
  QWebEnginePage::FindFlags flags;
  if (backward) flags |= QWebEnginePage::FindBackward;
  // The result arrives later through the callback, when the window may be gone; the QPointer is
  // then null.
  QPointer<QLineEdit> field(find_field_);
  editor_->page()->findText(text, flags, [field](const QWebEngineFindTextResult& result) {
    // Nothing found: the field says so by its colour.
    if (field)
      field->setStyleSheet(result.numberOfMatches() == 0 ? QStringLiteral("QLineEdit { background: #f8d7d7; }")
                                                         : QString());
  });
}

bool CStoryDlg::eventFilter(QObject* watched, QEvent* event) {
  // Returning true consumes the key. Esc hides the bar and gives the keyboard back to the story;
  // Shift+Enter searches backwards. Other keys pass on, plain Enter among them, which reaches the
  // field's returnPressed.
  if (watched == find_field_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
      find_bar_->hide();
      editor_->FocusDocument();
      return true;
    }
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers().testFlag(Qt::ShiftModifier)) {
      FindNext(true);
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

story::CloseAnswer CStoryDlg::AskSave() {
  QMessageBox box(QMessageBox::Question, windowTitle(), qtext::text(txt::kStoryChangedSave),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
  box.setDefaultButton(QMessageBox::Yes);
  // Esc or closing the box counts as Cancel, so the window and its edits stay.
  box.setEscapeButton(QMessageBox::Cancel);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return story::CloseAnswer::kYes;
    case QMessageBox::No:
      return story::CloseAnswer::kNo;
    default:
      return story::CloseAnswer::kCancel;
  }
}

// Returns true when the window is gone or on its way out, false when it stays.
bool CStoryDlg::OnClose() {
  if (destroyed_) return true;
  // The question runs an event loop, so a second request to close can arrive while it is open. It
  // is refused, and no second question appears.
  if (closing_) return false;
  if (core::stopped_asking()) {
    // The program is ending with nobody to answer: the edits are kept as
    // Save keeps them, as every other change is kept at once, and the
    // window goes, so that the end is not held up.
    if (editor_->IsModified() && !Save()) KeepCopyAtEnd();
    Destroy();
    return true;
  }
  closing_ = true;
  // A minimised window is restored first, so that the question is seen with the story it is about.
  if (isMinimized()) showNormal();
  EditorPort port(*editor_, *this);
  // The decision is made in story::may_close, which reaches the editor through the port and the
  // user through this lambda. The window comes to the front just when there is something to ask.
  const bool go = story::may_close(port, [this] {
    raise();
    activateWindow();
    return AskSave();
  });
  closing_ = false;
  if (!go) return false;
  Destroy();
  return true;
}

void CStoryDlg::KeepCopyAtEnd() {
  // What the story's own file could not take goes where the next start
  // finds it.
  const QString html = editor_->IsReady() ? editor_->DocumentHtml() : QString();
  // An editor that isn't ready gives no text, so nothing is kept. In that case, as when keeping
  // fails, kept is empty and the loss is traced as an error.
  const QString kept =
      html.isEmpty() ? QString() : keptwork::keep(windowTitle(), QStringLiteral(".html"), html.toUtf8());
  if (kept.isEmpty()) {
    trace::error("story window", "the changes of %s could not be saved at the end, nor kept",
                 strutil::wide_to_utf8(path_).c_str());
  } else {
    trace::info("story window", "the changes of %s could not be saved at the end: kept as %s",
                strutil::wide_to_utf8(path_).c_str(), kept.toUtf8().constData());
  }
}

void CStoryDlg::Destroy() {
  if (destroyed_) return;
  // Set before the rest, so that a call coming back from the frame returns at once and the
  // destructor does not unregister the window twice.
  destroyed_ = true;
  QToolTip::hideText();
  if (frame_) frame_->UnregisterStoryWindow(this);
  hide();
  // Deleted from the event loop and not here, because the call may come from the window's own
  // closeEvent or an action's signal, whose code still runs on this object.
  deleteLater();
}

void CStoryDlg::bring_to_front() {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void CStoryDlg::minimize() { showMinimized(); }

void CStoryDlg::Relocalise() {
  // A story without a title gets the general word for a story.
  setWindowTitle(title_.empty() ? qtext::plain(txt::kStory) : qtext::qs(title_));
  for (QAction* item : menuBar()->actions()) {
    if (QMenu* menu = item->menu()) menu->setTitle(qtext::text(menu->property(kTextIdProperty).toInt()));
  }
  // The actions get their texts first, because the tips of the font boxes and colour buttons below
  // are copied from them.
  for (const auto& [id, action] : commands_->actions()) uitext::set_command_texts(id, *commands_);
  edit_bar_->setWindowTitle(qtext::plain(txt::kEditMenu));
  format_bar_->setWindowTitle(qtext::plain(txt::kFormatMenu));
  font_name_->setToolTip(commands_->action(txt::kFontName)->toolTip());
  font_size_->setToolTip(commands_->action(txt::kFontSize)->toolTip());
  for (auto& [id, parts] : colors_) {
    parts.button->setToolTip(commands_->action(id)->toolTip());
    parts.button->setStatusTip(commands_->action(id)->statusTip());
    parts.default_color->setText(qtext::text(txt::kDefaultColor));
    parts.custom_color->setText(qtext::text(txt::kCustomColor));
  }
  find_field_->setPlaceholderText(qtext::plain(txt::kStoryFind));
  UpdateCommands();
}

void CStoryDlg::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Relocalise();
  QMainWindow::changeEvent(event);
}

void CStoryDlg::closeEvent(QCloseEvent* event) {
  // The window goes through its close, which may ask and may stay.
  event->ignore();
  // The event stays ignored whatever the answer. When the window does go, Destroy hides and
  // deletes it, so QWidget::close() reports false even then.
  OnClose();
}

// Gives the frame a way to open story windows without knowing this class; the slot becomes the
// step of the cascade. The result may be null, as Open describes.
void RegisterStoryWindow(FrameParts& parts) {
  parts.story_window = [](CMainFrame& frame, const std::u16string& path, const std::u16string& title,
                          int slot) -> shellwin::RecordWindow* { return CStoryDlg::Open(frame, path, title, slot); };
}
