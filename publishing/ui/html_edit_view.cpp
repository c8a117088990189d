/*
 * Edits a story's HTML in a web engine page, driven by a script that runs in a world apart from
 * the story. Each load gets a new number and makes the editor unready; the page's ready notice
 * brings its links and pictures, whose addresses are mapped before the document counts as ready.
 * Command states are pushed by the page and cached, while edits and reads go through Evaluate,
 * which waits in a nested event loop. Save reads the elements, lets the store take new files,
 * writes the HTML with saved-form addresses and then updates the page on show.
 */
#include "publishing/ui/html_edit_view.h"

#include <unistd.h>

#include <QApplication>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <tuple>

#include "model/family.h"
#include "model/host.h"
#include "publishing/story_editor_rules.h"
#include "publishing/story_files.h"
#include "publishing/story_table.h"
#include "publishing/ui/html_edit_bridge.h"
#include "shell/ui/qt_host.h"
#include "shell/ui/qt_text.h"
#include "texts/text_ids.h"

// The resource of the page's script, linked in from a static library.
static void register_editor_script() { Q_INIT_RESOURCE(html_edit); }

namespace {

// The editor's own world: the story's scripts (off in any case) never see
// the editor's script or the channel.
constexpr quint32 kWorld = QWebEngineScript::ApplicationWorld;
// The longest the editor waits for an answer of its page.
constexpr int kWaitMs = 10000;
// What the engine takes as text at most (it passes it as a data address).
constexpr qsizetype kMaxHtmlText = 2000000;

int engine_prepared() {
  // Chromium's sandbox cannot start for the root user (containers and CI
  // run as root); every other user keeps it.
  if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  return 0;
}

// Called in the base class's initialiser, because the environment must be set before the first
// view starts the engine. The static lets it happen once per process.
QWidget* prepared(QWidget* parent) {
  static const int once = engine_prepared();
  static_cast<void>(once);
  return parent;
}

// Wall-clock milliseconds: the page's steps are told in the same clock.
double wall_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The channel library goes before the editor's script, so its names are defined by the time that
// script runs. A resource that cannot be opened adds nothing.
QString page_script() {
  register_editor_script();
  QString source;
  for (const char* name : {":/qtwebchannel/qwebchannel.js", ":/publishing/html_edit.js"}) {
    QFile file(QString::fromLatin1(name));
    if (file.open(QIODevice::ReadOnly)) source += QString::fromUtf8(file.readAll()) + QLatin1Char('\n');
  }
  return source;
}

// The empty document as a file of this run (removed at its end), or an
// empty address when it could not be written. Loaded from a file address,
// the empty document shares the engine's page process with the stories,
// which are files too: text given to the page directly would be a data
// address, and the first story opened after it would wait for a new process.
QUrl empty_document_file() {
  static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/quorvane-editor-XXXXXX"));
  // Worked out once per run. A failure is remembered too, and every NewDocument then gives the
  // page its text directly.
  static const QUrl url = [] {
    if (!dir.isValid()) return QUrl();
    QFile file(dir.filePath(QStringLiteral("empty.html")));
    const QByteArray bytes = QString::fromUtf16(story::kEmptyDocument).toUtf8();
    // The flush belongs to the test: buffered bytes may fail only when they reach the disk, and
    // the page reads the file from there.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) return QUrl();
    return QUrl::fromLocalFile(file.fileName());
  }();
  return url;
}

// A text as a script's string literal.
QString js_string(const QString& text) {
  // The text is put into a one-element JSON array for its escaping, then the two brackets are cut
  // off: ["a\"b"] becomes "a\"b" with its quotes.
  const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(json.mid(1, json.size() - 2));
}

// The argument reaches the function as one string, also when it holds JSON.
QString call(const char* function, const QString& argument) {
  return QStringLiteral("qvEditor.%1(%2)").arg(QString::fromLatin1(function), js_string(argument));
}

QString to_json(const QJsonArray& array) {
  return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Elements as the page passes them: each different element once, and the
// list as indexes into those (a big story links a few files many times).
QString elements_json(const story::StoryElements& elements) {
  // The keys are views into the elements' own strings, so the list must not change while the map
  // is in use.
  std::map<std::tuple<int, std::u16string_view, std::u16string_view>, int> seen;
  QJsonArray items;
  QJsonArray order;
  for (const story::StoryElement& e : elements) {
    // The number offered is the place the entry would get in items, and it is kept only for a new
    // one. A list A, B, A gives items A, B and order 0, 1, 0.
    const auto [at, added] =
        seen.try_emplace({static_cast<int>(e.kind), e.address, e.alt}, static_cast<int>(items.size()));
    if (added) items.append(QJsonArray{static_cast<int>(e.kind), qtext::qs(e.address), qtext::qs(e.alt)});
    order.append(at->second);
  }
  return QString::fromUtf8(
      QJsonDocument(QJsonObject{{QStringLiteral("items"), items}, {QStringLiteral("order"), order}})
          .toJson(QJsonDocument::Compact));
}

// The reverse of elements_json. After a refusal the output may hold part of the list, so a caller
// must not use it when this returns false.
bool parse_elements(const QString& json, story::StoryElements& out) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return false;
  story::StoryElements distinct;
  for (const QJsonValue v : doc.object().value(QStringLiteral("items")).toArray()) {
    const QJsonArray entry = v.toArray();
    story::StoryElement e;
    const int kind = entry.at(0).toInt();
    // A kind other than 1 or 2, or a missing one, is read as a link.
    e.kind = kind == 2 ? story::StoryElement::Kind::Picture
                       : (kind == 1 ? story::StoryElement::Kind::Area : story::StoryElement::Kind::Link);
    e.address = qtext::us(entry.at(1).toString());
    e.alt = qtext::us(entry.at(2).toString());
    distinct.push_back(std::move(e));
  }
  out.clear();
  for (const QJsonValue v : doc.object().value(QStringLiteral("order")).toArray()) {
    // Something that is not a whole number becomes -1 and is refused together with indexes past
    // the end.
    const qsizetype at = v.toInteger(-1);
    if (at < 0 || at >= static_cast<qsizetype>(distinct.size())) return false;
    out.push_back(distinct[static_cast<size_t>(at)]);
  }
  return true;
}

// Every step carries all its fields, whether its kind uses them or not, and the array keeps the
// order in which the table model recorded them.
QString steps_json(const std::vector<story::TableStep>& steps) {
  using Kind = story::TableStep::Kind;
  QJsonArray array;
  for (const story::TableStep& s : steps) {
    const char* kind = "";
    switch (s.kind) {
      case Kind::kInsertRow:
        kind = "insertRow";
        break;
      case Kind::kDeleteRow:
        kind = "deleteRow";
        break;
      case Kind::kInsertCell:
        kind = "insertCell";
        break;
      case Kind::kDeleteCell:
        kind = "deleteCell";
        break;
      case Kind::kSetSpan:
        kind = "setSpan";
        break;
      case Kind::kSetHtml:
        kind = "setHtml";
        break;
      case Kind::kRemoveTable:
        kind = "removeTable";
        break;
    }
    array.append(QJsonObject{{QStringLiteral("kind"), QLatin1String(kind)},
                             {QStringLiteral("row"), s.row},
                             {QStringLiteral("cell"), s.cell},
                             {QStringLiteral("value"), s.value},
                             {QStringLiteral("html"), qtext::qs(s.html)}});
  }
  return to_json(array);
}

// A key that is neither a letter nor one of the three named ones leaves both fields at their
// defaults and passes on only its modifiers.
story::EditorKey editor_key(const QKeyEvent& event) {
  story::EditorKey key;
  const int k = event.key();
  // Qt's codes for A to Z follow one another, so the distance from Key_A gives the letter.
  if (k >= Qt::Key_A && k <= Qt::Key_Z) {
    key.letter = static_cast<char>('A' + (k - Qt::Key_A));
  } else if (k == Qt::Key_Escape) {
    key.named = story::EditorKey::Named::kEscape;
  } else if (k == Qt::Key_F5) {
    key.named = story::EditorKey::Named::kF5;
  } else if (k == Qt::Key_F11) {
    key.named = story::EditorKey::Named::kF11;
  }
  key.ctrl = event.modifiers().testFlag(Qt::ControlModifier);
  key.shift = event.modifiers().testFlag(Qt::ShiftModifier);
  key.alt = event.modifiers().testFlag(Qt::AltModifier);
  return key;
}

// Compares in order and with both ends, so lists of different length are different.
bool same_elements(const story::StoryElements& a, const story::StoryElements& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const story::StoryElement& x, const story::StoryElement& y) {
                      return x.kind == y.kind && x.address == y.address && x.alt == y.alt;
                    });
}

// The script that writes the elements back (when they changed) and marks
// the page unchanged in the same step: rewriting addresses is no edit.
QString write_back_and_clean(const story::StoryElements& elements, const story::StoryElements& before) {
  // The comma expression cleans the page and still answers true, as the other branch answers with
  // the result of setElements.
  if (same_elements(elements, before)) return QStringLiteral("qvEditor.clean(), true");
  return QStringLiteral("(function () { var ok = %1; qvEditor.clean(); return ok; })()")
      .arg(call("setElements", elements_json(elements)));
}

// Story names may come with backslashes as folder separators; paths and the name check need
// forward ones.
std::u16string slashed(std::u16string name) {
  for (char16_t& c : name) {
    if (c == u'\\') c = u'/';
  }
  return name;
}

// Shows the wait cursor for a scope. Qt stacks override cursors, so the destructor takes off just
// this one, on every way out of the function.
class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace

// The page: only the loads the editor starts itself replace the document.
class CHtmlEditor::Page : public QWebEnginePage {
 public:
  explicit Page(CHtmlEditor* editor) : QWebEnginePage(editor), editor_(editor) {}
  // Good for one navigation: Load sets it just before it starts, and the next request of the main
  // frame uses it up.
  bool expect_load = false;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool main_frame) override {
    // Frames inside a story load freely and must not use up the permission meant for the document.
    if (!main_frame) return true;
    if (expect_load) {
      expect_load = false;
      return true;
    }
    // A link followed, a file dropped, a reload: the story stays.
    editor_->OnNavigation(url);
    return false;
  }

 private:
  CHtmlEditor* editor_;
};

// Sets up the page, the channel and the signals, then loads the empty document. That load finishes
// later, so the editor is not ready when the constructor returns; documentReady tells when it is.
CHtmlEditor::CHtmlEditor(family::Database& db, QWidget* parent) : QWebEngineView(prepared(parent)), db_(db) {
  setContextMenuPolicy(Qt::NoContextMenu);
  page_ = new Page(this);
  QWebEngineSettings* settings = page_->settings();
  // The story's own scripts never run; the editor's script runs in its own
  // world, which this setting does not reach.
  settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  settings->setAttribute(QWebEngineSettings::AutoLoadImages, true);
  // Stories are files and show pictures that are files of the store.
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
  settings->setDefaultTextEncoding(QStringLiteral("utf-8"));

  bridge_ = new HtmlEditBridge(this);
  channel_ = new QWebChannel(this);
  channel_->registerObject(QStringLiteral("bridge"), bridge_);
  // The channel is opened in the editor's world only, so the bridge is out of the story's reach.
  page_->setWebChannel(channel_, kWorld);
  // Kept as text because Load puts the number of the load before it each time.
  script_ = page_script();
  setPage(page_);

  connect(bridge_, &HtmlEditBridge::pageReady, this, &CHtmlEditor::OnPageReady);
  connect(bridge_, &HtmlEditBridge::pageChanged, this, [this] {
    // While a document is still being prepared, a change notice is not an edit by the user and
    // must not mark it modified.
    if (ready_) SetModified(true);
  });
  connect(bridge_, &HtmlEditBridge::pageState, this, [this](const QString& json) {
    // This cached state is what QueryCommand, CommandValue and the cell, body and colour getters
    // read, so they cost no trip to the page.
    state_ = QJsonDocument::fromJson(json.toUtf8()).object();
    emit stateChanged();
  });
  connect(bridge_, &HtmlEditBridge::pageHover, this, [this](const QString& address, const QString& alt) {
    emit hovered(address.isEmpty() ? QString() : qtext::qs(story::text_form(qtext::us(address))), alt);
  });
  connect(bridge_, &HtmlEditBridge::pageDoubleClick, this, &CHtmlEditor::OnDoubleClick);
  // A drag hides what the hover showed.
  connect(bridge_, &HtmlEditBridge::pageDrag, this, [this](bool started) {
    if (started) emit hovered(QString(), QString());
  });
  // A refused navigation starts and finishes a load too: only the editor's
  // own loads make it unready (Load).
  connect(page_, &QWebEnginePage::loadFinished, this, [this](bool) {
    // The engine may have a new input widget after a load. Installing the same filter on a widget
    // again does not make it run twice.
    if (focusProxy()) WatchWidget(focusProxy());
  });

  web_hook_ = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  store_changed_ = [this] { family::save_database(Db()); };
  NewDocument();
}

// The flag is set first, because script callbacks still waiting may run while the page is deleted,
// and they stop when they see it.
CHtmlEditor::~CHtmlEditor() {
  dying_ = true;
  // The page goes before its view.
  delete page_;
  // Evaluate and SetModified test this pointer and leave the page alone from here on.
  page_ = nullptr;
}

family::Database& CHtmlEditor::Db() const { return db_; }

// Starts a load and returns at once. With html the address is only the base for the text's
// relative addresses; without it the page reads the address itself. The editor stays unready until
// the page's notice with this load's number was handled.
void CHtmlEditor::Load(const QUrl& url, const QString* html) {
  ready_ = false;
  ++load_serial_;
  // The command states of the old document must not be shown for the new one.
  state_ = QJsonObject();
  // The page's script tells which load its document came from: a late
  // notice of a document already replaced is not taken for the new one.
  QWebEngineScript script;
  script.setName(QStringLiteral("quorvane-editor"));
  script.setSourceCode(QStringLiteral("var qvLoad = %1;\n").arg(load_serial_) + script_);
  // In at the document's creation: the page's channel opens while the
  // engine parses the document.
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(kWorld);
  script.setRunsOnSubFrames(false);
  // The number differs for each load, so the script is replaced; without clearing, the scripts of
  // earlier loads would run as well.
  page_->scripts().clear();
  page_->scripts().insert(script);
  page_->expect_load = true;
  if (html) {
    page_->setHtml(*html, url);
  } else {
    page_->load(url);
  }
}

void CHtmlEditor::BeginSteps() {
  steps_.clear();
  steps_began_ = wall_ms();
}

// Times are kept in milliseconds since BeginSteps.
void CHtmlEditor::Mark(const QString& step) { steps_.push_back({step, wall_ms() - steps_began_}); }

void CHtmlEditor::NewDocument() {
  BeginSteps();
  // Without a story name Save refuses, so an empty document cannot be written over the story
  // opened before it.
  story_.clear();
  remembered_.clear();
  const QUrl file = empty_document_file();
  if (!file.isEmpty()) {
    Load(file, nullptr);
    return;
  }
  // The way without a file on disk; the text lives until Load returns, and setHtml has taken it by
  // then.
  const QString empty = QString::fromUtf16(story::kEmptyDocument);
  Load(QUrl(QStringLiteral("file:///")), &empty);
}

// Replaces the document by a text that belongs to no story. True means that the load was started
// or was not needed, not that the document is ready.
bool CHtmlEditor::SetDocumentHtml(const QString& html) {
  if (!IsReady()) return false;
  const QString text = html.trimmed();
  if (text.isEmpty()) {
    // An empty text over an empty document loads nothing, so the editor stays ready.
    if (!Evaluate(QStringLiteral("qvEditor.isEmpty()")).toBool()) NewDocument();
    return true;
  }
  if (text.size() > kMaxHtmlText) return false;
  BeginSteps();
  story_.clear();
  remembered_.clear();
  Load(QUrl(QStringLiteral("file:///")), &text);
  return true;
}

// Every check comes before the load, so after a refusal the document on show and the story name
// stay as they were.
bool CHtmlEditor::OpenStory(const std::u16string& rname) {
  BeginSteps();
  const std::u16string name = slashed(rname);
  const story::StoreAddresses addresses(Db().mmfiles_dir);
  // The name is tested after its backslashes were turned, so that folders written with them are
  // seen as folders.
  if (addresses.folder().empty() || !story::is_safe_store_name(name)) {
    model::tell(txt::kCantOpenFile, rname.c_str());
    return false;
  }
  const std::u16string path = addresses.folder() + u"/" + name;
  QFile file(qtext::qs(path));
  if (!file.exists()) {
    model::tell(txt::kFileNotExist, path.c_str());
    return false;
  }
  // Refused before it is read whole.
  if (file.size() > static_cast<qint64>(story::kMaxStoryBytes)) {
    model::tell(txt::kStoryTooLarge, path.c_str());
    return false;
  }
  if (!file.open(QIODevice::ReadOnly)) {
    model::tell(txt::kCantOpenFile, path.c_str());
    return false;
  }
  const QByteArray bytes = file.readAll();
  // The bytes are read only for this check; the page loads the file from disk itself.
  switch (story::check_story_file(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())))) {
    case story::StoryFileCheck::kOk:
      break;
    case story::StoryFileCheck::kTooLarge:
      model::tell(txt::kStoryTooLarge, path.c_str());
      return false;
    case story::StoryFileCheck::kNotHtml:
      model::tell(txt::kStoryNotHtml, path.c_str());
      return false;
  }
  Mark(QStringLiteral("file read and checked"));
  // Kept as it was given, backslashes included; Save turns them when it builds the path.
  story_ = rname;
  remembered_.clear();
  Load(QUrl::fromLocalFile(qtext::qs(path)), nullptr);
  return true;
}

// Second half of a load: turns the addresses of the page's elements into the forms the editor
// works with, notes which store files are missing and makes the document ready, at once when
// nothing changed or else after the page has taken the new addresses.
void CHtmlEditor::OnPageReady(const QString& json, int load, const QString& marks) {
  if (load != load_serial_) return;
  for (const QJsonValue m : QJsonDocument::fromJson(marks.toUtf8()).array()) {
    const QJsonArray step = m.toArray();
    // The page gives clock times and the list holds distances from the start: a step at 1250 with
    // a start at 1000 is kept as 250.
    steps_.push_back({step.at(0).toString(), step.at(1).toDouble() - steps_began_});
  }
  Mark(QStringLiteral("notice received"));
  story::StoryElements elements;
  // A list that cannot be read counts as no elements, also when part of it was parsed.
  if (!parse_elements(json, elements)) elements.clear();
  // The state the page has now; comparing with it tells whether anything must be written back.
  const story::StoryElements loaded = elements;
  const story::StoreAddresses addresses(Db().mmfiles_dir);
  QStringList missing;
  if (!addresses.folder().empty()) {
    story::StoryElements mapped = elements;
    // Maps in place. The loop below pairs both lists by index, so the mapping must keep their
    // length and order.
    story::map_to_absolute(Db(), mapped);
    // A story three folders deep keeps its saved-form addresses on show:
    // they lead into the store already, and rewriting thousands of them
    // would make the engine restyle and refetch each. Other forms (the
    // legacy one, absolute paths) get the absolute address; every stored
    // picture the text of its file.
    const bool relative_shows =
        std::count(story_.begin(), story_.end(), u'/') + std::count(story_.begin(), story_.end(), u'\\') == 3;
    // A story named a/b/c/s.htm has three separators, so from its folder "../../../x.jpg" climbs
    // to the store's folder and already shows the right file. Only the text is taken over for such
    // an address.
    for (size_t i = 0; i < elements.size(); ++i) {
      if (relative_shows && story::text_form(elements[i].address).starts_with(u"../../../")) {
        elements[i].alt = mapped[i].alt;
      } else {
        elements[i] = mapped[i];
      }
    }
    // A story links the same few files many times: each is looked for once.
    QHash<QString, bool> found;
    for (const story::StoryElement& e : elements) {
      const auto name = addresses.store_name(story::text_form(e.address));
      // An address that does not lead into the store has no name there and is not looked for.
      if (!name) continue;
      const QString text = qtext::qs(*name);
      auto at = found.find(text);
      if (at == found.end()) at = found.insert(text, QFileInfo::exists(qtext::qs(addresses.folder() + u"/" + *name)));
      if (!*at) missing << text;
    }
  }
  Mark(QStringLiteral("addresses mapped"));
  // Taken after the mapping, from the addresses the page is going to show. Save hands the list to
  // save_story with the elements it reads then.
  remembered_ = story::loaded_paths(elements);
  // The page cleaned itself just before telling: a document whose elements
  // stay as loaded is ready now, without another round trip to the page.
  if (same_elements(elements, loaded)) {
    BecomeReady(missing);
    return;
  }
  const QString script = write_back_and_clean(elements, loaded);
  // The answer comes later, when the editor may be gone or another document may have been loaded;
  // the guarded pointer and the number catch both.
  const int serial = load_serial_;
  QPointer<CHtmlEditor> self(this);
  page_->runJavaScript(script, kWorld, [self, serial, missing](const QVariant&) {
    if (!self || self->dying_ || serial != self->load_serial_) return;
    self->Mark(QStringLiteral("addresses written back"));
    self->BecomeReady(missing);
  });
}

void CHtmlEditor::BecomeReady(const QStringList& missing) {
  ready_ = true;
  // The flag is cleared before the owner hears of the document, so a fresh story does not look
  // changed to it.
  SetModified(false);
  // Told from the event loop: the page answers no script while one of its
  // answers is being handled, and the owner may ask it at once.
  const int serial = load_serial_;
  QPointer<CHtmlEditor> self(this);
  // Another load may start before the timer fires; its number then differs and the notice of the
  // old document is dropped.
  QTimer::singleShot(0, this, [self, serial, missing] {
    if (!self || self->dying_ || serial != self->load_serial_) return;
    const bool first = !self->ready_once_;
    self->ready_once_ = true;
    self->Mark(QStringLiteral("ready"));
    // The owner is told before the list of missing files is shown, so it can set itself up for the
    // document first.
    emit self->documentReady(first);
    if (!missing.isEmpty()) {
      const std::u16string list = qtext::us(missing.join(QLatin1Char('\n')));
      model::tell(txt::kStoryMissingFiles, list.c_str());
    }
  });
}

bool CHtmlEditor::IsDesignMode() {
  if (!IsReady()) return false;
  return Evaluate(QStringLiteral("qvEditor.designMode()"))
             .toString()
             .compare(QLatin1String("on"), Qt::CaseInsensitive) == 0;
}

void CHtmlEditor::SetModified(bool modified) {
  // Sent even when the flag is already clear, because the page tells only the first change since
  // it was cleaned. The test for qvEditor covers a document whose script is not there yet.
  if (!modified && page_) page_->runJavaScript(QStringLiteral("window.qvEditor && qvEditor.clean()"), kWorld);
  // The signal goes out only when the flag really changes.
  if (modified_ == modified) return;
  modified_ = modified;
  emit modifiedChanged(modified);
}

// Answers from the cached state with 2 for enabled and 4 for latched, added together; an unknown
// command or an unready document gives 0.
int CHtmlEditor::QueryCommand(int id) const {
  const story::EditCommand* command = story::edit_command(id);
  if (!command || !ready_) return 0;
  const QJsonObject enabled = state_.value(QStringLiteral("enabled")).toObject();
  const QJsonObject latched = state_.value(QStringLiteral("latched")).toObject();
  int flags = 0;
  const QString exec = QLatin1String(command->exec);
  // Paste counts as enabled at all times, and so does a command the page's state does not list;
  // only a listed false disables.
  if (command->action == story::PageAction::kPaste || exec.isEmpty() || !enabled.contains(exec) ||
      enabled.value(exec).toBool()) {
    flags |= 2;
  }
  if (*command->query && latched.value(QLatin1String(command->query)).toBool()) flags |= 4;
  return flags;
}

// The clipboard, undo and selection commands go to the engine's own actions and answer true once
// triggered, whatever comes of them. The others run in the page's script, which tells whether they
// worked.
bool CHtmlEditor::ExecCommand(int id, const QString& value) {
  const story::EditCommand* command = story::edit_command(id);
  if (!command || !IsReady()) return false;
  switch (command->action) {
    case story::PageAction::kCut:
      page_->triggerAction(QWebEnginePage::Cut);
      return true;
    case story::PageAction::kCopy:
      page_->triggerAction(QWebEnginePage::Copy);
      return true;
    case story::PageAction::kPaste:
      page_->triggerAction(QWebEnginePage::Paste);
      return true;
    case story::PageAction::kUndo:
      page_->triggerAction(QWebEnginePage::Undo);
      return true;
    case story::PageAction::kRedo:
      page_->triggerAction(QWebEnginePage::Redo);
      return true;
    case story::PageAction::kSelectAll:
      page_->triggerAction(QWebEnginePage::SelectAll);
      return true;
    case story::PageAction::kNone:
      break;
  }
  // A command with neither an engine action nor a script name has nothing to run.
  if (!*command->exec) return false;
  const QString exec = QLatin1String(command->exec);
  const QString script = command->takes_value
                             ? QStringLiteral("qvEditor.exec(%1, %2)").arg(js_string(exec), js_string(value))
                             : QStringLiteral("qvEditor.exec(%1)").arg(js_string(exec));
  return Evaluate(script).toBool();
}

// The value at the selection as the page last told it, or an empty text for a command that takes
// none.
QString CHtmlEditor::CommandValue(int id) const {
  const story::EditCommand* command = story::edit_command(id);
  if (!command || !command->takes_value) return QString();
  return state_.value(QStringLiteral("values")).toObject().value(QLatin1String(command->exec)).toString();
}

bool CHtmlEditor::HasCurrentCell() const { return ready_ && state_.value(QStringLiteral("cell")).toBool(); }
bool CHtmlEditor::HasBody() const { return ready_ && state_.value(QStringLiteral("body")).toBool(); }
// Needs no test for readiness: Load empties the cached state, so the colour is empty until the new
// page has told its own.
QString CHtmlEditor::BackgroundColor() const { return state_.value(QStringLiteral("bgcolor")).toString(); }

bool CHtmlEditor::SetBackgroundColor(const QString& color) {
  return IsReady() && Evaluate(call("setBackground", color)).toBool();
}

bool CHtmlEditor::InsertPicture(const QString& path) {
  if (!IsReady() || path.isEmpty()) return false;
  // The path becomes an encoded file address, so spaces and other special characters in it survive
  // as part of the address.
  return Evaluate(call("insertPicture", QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded))).toBool();
}

bool CHtmlEditor::InsertFileLink(const QString& path) {
  if (!IsReady() || path.isEmpty()) return false;
  // The link goes to the whole path but shows only the file's name.
  const QString script = QStringLiteral("qvEditor.insertLink(%1, %2)")
                             .arg(js_string(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)),
                                  js_string(QFileInfo(path).fileName()));
  return Evaluate(script).toBool();
}

bool CHtmlEditor::InsertTable(int rows, int columns) {
  // A table without rows or columns is refused, not inserted empty.
  if (!IsReady() || rows <= 0 || columns <= 0) return false;
  QString html = QStringLiteral("<TABLE border=1 cellpadding=3>");
  for (int r = 0; r < rows; ++r) {
    html += QStringLiteral("<TR>");
    for (int c = 0; c < columns; ++c)
      html += QStringLiteral("<TD>%1</TD>").arg(qtext::qs(std::u16string(story::kNewCellHtml)));
    html += QStringLiteral("</TR>");
  }
  html += QStringLiteral("</TABLE>");
  return Evaluate(call("insertTable", html)).toBool();
}

// Reads the table around the selection from the page, works the change out on a model of its rows
// and sends back only the steps that lead to the new table. The page's document stays untouched
// when the model refuses.
bool CHtmlEditor::RunTableCommand(TableCommand command) {
  if (!IsReady()) return false;
  bool ok = false;
  const QString info = Evaluate(QStringLiteral("qvEditor.tableInfo()"), &ok).toString();
  if (!ok || info.isEmpty()) return false;
  const QJsonObject o = QJsonDocument::fromJson(info.toUtf8()).object();
  std::vector<story::TableRow> rows;
  for (const QJsonValue r : o.value(QStringLiteral("rows")).toArray()) {
    story::TableRow row;
    for (const QJsonValue c : r.toArray()) {
      const QJsonObject cell = c.toObject();
      // A cell without a span in the answer covers one column and one row.
      row.push_back({cell.value(QStringLiteral("colSpan")).toInt(1), cell.value(QStringLiteral("rowSpan")).toInt(1),
                     qtext::us(cell.value(QStringLiteral("html")).toString())});
    }
    rows.push_back(std::move(row));
  }
  const int row = o.value(QStringLiteral("row")).toInt(-1);
  const int cell = o.value(QStringLiteral("cell")).toInt(-1);
  // Both numbers come from the page and are used as indexes below, so they are held against the
  // rows just read; -1 stands for a missing one.
  if (row < 0 || static_cast<size_t>(row) >= rows.size() || cell < 0 ||
      static_cast<size_t>(cell) >= rows[static_cast<size_t>(row)].size()) {
    return false;
  }
  story::TableModel model(std::move(rows));
  bool done = false;
  switch (command) {
    case TableCommand::kNewRow:
      // The new row goes below the selected one.
      done = model.insert_row(row + 1);
      break;
    case TableCommand::kNewColumn:
      // Merged cells make a cell's place in its row differ from its column in the table, so the
      // model translates it first.
      done = model.insert_column(model.column_of(row, cell));
      break;
    case TableCommand::kDeleteRow:
      done = model.delete_row(row);
      break;
    case TableCommand::kDeleteColumn:
      done = model.delete_column(model.column_of(row, cell));
      break;
    case TableCommand::kCombineCells:
      done = model.combine_with_next(row, cell);
      break;
    case TableCommand::kSplitCell:
      done = model.split(row, cell);
      break;
  }
  // A command that was accepted but needs no steps counts as done without a call to the page.
  if (!done || model.steps().empty()) return done;
  return Evaluate(call("applySteps", steps_json(model.steps()))).toBool();
}

// An empty answer of the page gives no attributes at all, which differs from a set of attributes
// with empty texts.
std::optional<story::TableAttributes> CHtmlEditor::TableAttributes() {
  if (!IsReady()) return std::nullopt;
  const QString json = Evaluate(QStringLiteral("qvEditor.tableAttributes()")).toString();
  if (json.isEmpty()) return std::nullopt;
  const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
  const auto text = [&o](const char* key) { return qtext::us(o.value(QLatin1String(key)).toString()); };
  story::TableAttributes a;
  a.border = text("border");
  a.border_color = text("borderColor");
  a.cell_padding = text("cellPadding");
  a.cell_spacing = text("cellSpacing");
  a.width = text("width");
  a.height = text("height");
  a.bg_color = text("bgColor");
  return a;
}

bool CHtmlEditor::SetTableAttributes(const story::TableChange& change) {
  if (!IsReady()) return false;
  QJsonArray attributes;
  for (const auto& [name, value] : change.attributes)
    attributes.append(QJsonArray{QString::fromStdString(name), qtext::qs(value)});
  // A width or height that is not part of the change goes over as an empty text.
  const QJsonObject o{{QStringLiteral("attributes"), attributes},
                      {QStringLiteral("width"), change.width ? qtext::qs(*change.width) : QString()},
                      {QStringLiteral("height"), change.height ? qtext::qs(*change.height) : QString()}};
  const bool done =
      Evaluate(call("setTableAttributes", QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)))).toBool();
  // Marked here at once, without waiting for the page's own change notice.
  if (done) SetModified(true);
  return done;
}

void CHtmlEditor::FocusDocument() {
  if (!IsReady()) return;
  setFocus();
  page_->runJavaScript(QStringLiteral("qvEditor.focus()"), kWorld);
}

// False both when the page did not answer in time and when its answer cannot be read.
bool CHtmlEditor::ReadElements(story::StoryElements& elements) {
  bool ok = false;
  const QString json = Evaluate(QStringLiteral("qvEditor.elements()"), &ok).toString();
  return ok && parse_elements(json, elements);
}

// Returns true once the story itself is written, even if some linked files could not be stored;
// those are listed to the user. On false the document stays modified, so the window's closing rule
// keeps it open.
bool CHtmlEditor::Save() {
  if (!IsReady() || story_.empty()) return false;
  BusyCursor busy;
  const std::u16string path = story::StoreAddresses(Db().mmfiles_dir).folder() + u"/" + slashed(story_);
  story::StoryElements elements;
  if (!ReadElements(elements)) {
    model::tell(txt::kErrorWritingFile, path.c_str());
    return false;
  }
  // The addresses the page shows now; the callback and the write-back compare with them to spare
  // the page needless work.
  const story::StoryElements before = elements;
  // The store decides the saved form of each element and then calls back for the HTML in that
  // form. An answer that does not come is passed on as an empty text.
  const story::StorySaveResult result =
      story::save_story(Db(), story_, elements, remembered_, [this, &before](const story::StoryElements& saved) {
        bool ok = false;
        // Saved-form addresses on show (the usual case) are written as they
        // are: the page then serializes its document without copying it.
        const QString script =
            same_elements(saved, before) ? QStringLiteral("qvEditor.html()") : call("html", elements_json(saved));
        const QString html = Evaluate(script, &ok).toString();
        return ok ? qtext::us(html) : std::u16string();
      });
  if (result.status) {
    model::tell(txt::kErrorWritingFile, path.c_str());
    return false;
  }
  // The page shows the stored copies of the files just put into the store.
  static_cast<void>(Evaluate(write_back_and_clean(elements, before)));
  // Reached only after the file was written, so a failed save never clears the flag.
  SetModified(false);
  if (!result.failed.empty()) {
    QStringList failed;
    for (const std::u16string& f : result.failed) failed << qtext::qs(f);
    const std::u16string list = qtext::us(failed.join(QLatin1Char('\n')));
    model::tell(txt::kStoryFilesNotStored, list.c_str());
  }
  // The hook, by default a save of the database, runs only when the store really changed and the
  // story is already on disk.
  if (result.store_changed && store_changed_) store_changed_();
  return true;
}

// The saved-form addresses go into the returned text only; the page's document and the modified
// flag stay as they are. Empty when the editor is not ready or the page does not answer.
QString CHtmlEditor::DocumentHtml() {
  story::StoryElements elements;
  if (!IsReady() || !ReadElements(elements)) return QString();
  story::map_to_saved(story::StoreAddresses(Db().mmfiles_dir), elements);
  return Evaluate(call("html", elements_json(elements))).toString();
}

void CHtmlEditor::Print(QWidget* parent, const QString& title) {
  if (!IsReady()) return;
  htmlprint::print_with_dialog(parent, Db(), Evaluate(QStringLiteral("qvEditor.html()")).toString(), title);
}

htmlprint::Result CHtmlEditor::PrintTo(QPrinter& printer, const QString& title) {
  const QString html = IsReady() ? Evaluate(QStringLiteral("qvEditor.html()")).toString() : QString();
  // An unready editor and a page that does not answer both end here, as a failed print.
  if (html.isEmpty()) return htmlprint::Result::kPrinterFailed;
  return htmlprint::print(printer, html, htmlprint::page_frame(qtext::qs(Db().path), title, QDate::currentDate()));
}

// Only addresses that lead to a document of the store are opened; anything else is ignored. A
// picture gives an empty text in place of its own.
void CHtmlEditor::OnDoubleClick(const QString& address, const QString& text, bool picture) {
  const std::optional<std::u16string> path = story::store_document_path(qtext::us(address), Db().mmfiles_dir);
  if (!path || !open_hook_) return;
  open_hook_(qtext::qs(*path), picture ? QString() : text.simplified());
}

void CHtmlEditor::OnNavigation(const QUrl& url) {
  static const QStringList kWeb = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
                                   QStringLiteral("mailto")};
  // These navigations were refused inside the editor; web and mail addresses go to the hook, by
  // default the desktop, and others are dropped without a message.
  if (kWeb.contains(url.scheme(), Qt::CaseInsensitive) && web_hook_) web_hook_(url);
}

// Runs a script in the editor's world and waits for its answer. Events are handled meanwhile, so
// after a call the document, the selection or the ready flag may have changed. It must not be
// called while another answer of the page is being handled, as the page would not reply. Without
// an answer the value is invalid and reads as false or as an empty text.
QVariant CHtmlEditor::Evaluate(const QString& script, bool* ok) {
  struct Answer {
    QVariant value;
    bool done = false;
    QEventLoop* loop = nullptr;
  };
  // Shared with the callback, which may come after the wait was given up and then still has a
  // valid place to write to.
  auto answer = std::make_shared<Answer>();
  if (page_) {
    page_->runJavaScript(script, kWorld, [answer](const QVariant& value) {
      answer->value = value;
      answer->done = true;
      // The loop is null when the answer comes before the wait began or after it was given up.
      if (answer->loop) answer->loop->quit();
    });
  }
  if (page_ && !answer->done) {
    QEventLoop loop;
    answer->loop = &loop;
    QElapsedTimer waited;
    waited.start();
    // Tied to the loop, so the timer's call is dropped when the loop ends earlier.
    QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
    // Waits can nest when an event handled here evaluates a script of its own; waitOver goes out
    // only when the outermost one ends.
    ++waiting_;
    turn_event_loop_until(loop, [&] { return answer->done || waited.hasExpired(kWaitMs); });
    --waiting_;
    // Cleared before the loop is destroyed, or a late answer would call quit on an object that is
    // gone.
    answer->loop = nullptr;
    if (waiting_ == 0) emit waitOver();
  }
  // Tells an answer that is empty from no answer at all, which the value alone cannot show.
  if (ok) *ok = answer->done;
  return answer->value;
}

// The engine adds its widget to the view on its own, so it is caught here as it arrives.
void CHtmlEditor::childEvent(QChildEvent* event) {
  QWebEngineView::childEvent(event);
  if (event->added()) WatchWidget(event->child());
}

void CHtmlEditor::WatchWidget(QObject* child) {
  // The engine's widget gets the keys and the focus.
  child->installEventFilter(this);
}

bool CHtmlEditor::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      // Returning true keeps the key from the engine, which would otherwise act on it itself.
      if (story::editor_swallows(editor_key(*static_cast<QKeyEvent*>(event)))) return true;
      break;
    case QEvent::FocusOut:
      // The loss of focus is only reported; the event still goes on to the widget.
      emit focusLost();
      break;
    default:
      break;
  }
  return QWebEngineView::eventFilter(watched, event);
}
