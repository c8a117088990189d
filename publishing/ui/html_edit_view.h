// The story editor: one HTML document edited in place, in a web engine page
// in design mode. The engine keeps the user's markup as written (a story
// edited and saved keeps every element and attribute the user did not
// touch), which a rich-text widget would rewrite.
//
// The page runs no script of its own: scripts are off for the document, and
// the editor's script runs in a world of its own, talking to the editor over
// a web channel (ready, changed, hover, double click, drag, command states).
// The table commands are worked out on the table model and only applied by
// the page. A story's links and pictures show their absolute addresses while
// edited and are saved in the store's relative form; saving puts new files
// into the store and releases those whose last link went.
#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QWebEngineView>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "publishing/story_addresses.h"
#include "publishing/story_forms.h"
#include "publishing/ui/html_print.h"

class HtmlEditBridge;
class QPrinter;
class QWebChannel;

namespace family {
class Database;
}

class CHtmlEditor : public QWebEngineView {
  Q_OBJECT
 public:
  // db: the database whose store the stories lie in.
  explicit CHtmlEditor(family::Database& db, QWidget* parent = nullptr);
  ~CHtmlEditor() override;

  // --- Loading -------------------------------------------------------------
  // The empty document.
  void NewDocument();
  // HTML text (blanks trimmed); blank text on an empty document loads
  // nothing. False while not ready or for a text the engine cannot take.
  bool SetDocumentHtml(const QString& html);
  // A story file of the store (store-relative name). A missing, oversized or
  // non-HTML file is refused with a message; the editor then keeps its
  // document and has no story to save. The file is read, never written.
  bool OpenStory(const std::u16string& rname);
  const std::u16string& StoryName() const { return story_; }

  // The steps of the last load (the editor's and its page's) with the time
  // each was done, in milliseconds since the load began: for measurements.
  struct LoadStep {
    QString name;
    double ms = 0;
  };
  const std::vector<LoadStep>& LoadSteps() const { return steps_; }

  // Ready: the document is loaded, in design mode, and no wait runs.
  bool IsReady() const { return ready_ && waiting_ == 0; }
  bool IsDesignMode();
  bool IsModified() const { return modified_; }
  void SetModified(bool modified);

  // --- Editing commands ----------------------------------------------------
  // The state of a command for the selection: 2 enabled, 4 latched.
  int QueryCommand(int id) const;
  // Runs a command of the story window's table with its value (font name,
  // size, colour, address).
  bool ExecCommand(int id, const QString& value = QString());
  // The value of the selection for the font name (18), size (19), font
  // colour (55) and highlighting (51); "" when mixed or unknown.
  QString CommandValue(int id) const;
  bool HasCurrentCell() const;
  bool HasBody() const;
  QString BackgroundColor() const;
  bool SetBackgroundColor(const QString& color);
  bool InsertPicture(const QString& path);
  bool InsertFileLink(const QString& path);
  bool InsertTable(int rows, int columns);
  enum class TableCommand { kNewRow, kNewColumn, kDeleteRow, kDeleteColumn, kCombineCells, kSplitCell };
  // A command on the table cell holding the selection; false when there is
  // none (or a whole row or table is selected).
  bool RunTableCommand(TableCommand command);
  // The attributes of the table holding the selection, and setting them.
  std::optional<story::TableAttributes> TableAttributes();
  bool SetTableAttributes(const story::TableChange& change);
  void FocusDocument();

  // --- Saving and printing -------------------------------------------------
  // Saves the story: new files into the store, the file written, removed
  // files released, the database saved when the store changed. A failure is
  // told; the document then stays modified.
  bool Save();
  // The document's text with the store's addresses in the saved form.
  QString DocumentHtml();
  // Prints the document with the database's name, the title and the page
  // number above each page and the product below.
  void Print(QWidget* parent, const QString& title);
  [[nodiscard]] htmlprint::Result PrintTo(QPrinter& printer, const QString& title);

  // What a double click on a stored file opens (nothing until one is set; the
  // story window opens it through the main window):
  // its local path, and a link's text as the title.
  using OpenHook = std::function<void(const QString& path, const QString& title)>;
  void SetOpenHook(OpenHook hook) { open_hook_ = std::move(hook); }
  // Where web addresses go (the user's browser by default).
  using WebHook = std::function<void(const QUrl& url)>;
  void SetWebHook(WebHook hook) { web_hook_ = std::move(hook); }
  // Told when a save changed the store (a save of the database by default).
  void SetStoreChangedHook(std::function<void()> hook) { store_changed_ = std::move(hook); }

  // Runs a script in the editor's world and waits for its result (input
  // events wait meanwhile). ok is false when the page did not answer in time.
  QVariant Evaluate(const QString& script, bool* ok = nullptr);

 signals:
  // The document is loaded and ready; first: the first time since creation.
  void documentReady(bool first);
  void focusLost();
  void modifiedChanged(bool modified);
  // The decoded address under the mouse and a picture's text; both empty
  // when the mouse left.
  void hovered(const QString& address, const QString& alt);
  // The command states of the selection changed.
  void stateChanged();
  // A wait for the page's answer ended: the editor is ready again unless a
  // load runs.
  void waitOver();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void childEvent(QChildEvent* event) override;

 private:
  class Page;
  void Load(const QUrl& url, const QString* html);
  void OnPageReady(const QString& elements, int load, const QString& marks);
  void BecomeReady(const QStringList& missing);
  void BeginSteps();
  void Mark(const QString& step);
  void OnDoubleClick(const QString& address, const QString& text, bool picture);
  void OnNavigation(const QUrl& url);
  bool ReadElements(story::StoryElements& elements);
  bool WriteElements(const story::StoryElements& elements);
  void WatchWidget(QObject* child);
  family::Database& Db() const;

  family::Database& db_;
  Page* page_ = nullptr;
  HtmlEditBridge* bridge_ = nullptr;
  QWebChannel* channel_ = nullptr;
  std::u16string story_;
  // The addresses of the counted links and pictures as loaded or last saved.
  std::vector<std::u16string> remembered_;
  std::vector<LoadStep> steps_;
  double steps_began_ = 0;
  QJsonObject state_;
  QString script_;
  int load_serial_ = 0;
  int waiting_ = 0;
  bool ready_ = false;
  bool ready_once_ = false;
  bool modified_ = false;
  bool dying_ = false;
  OpenHook open_hook_;
  WebHook web_hook_;
  std::function<void()> store_changed_;
};
