// The program ended by the desktop's SIGTERM at the worst moments, each run
// in a child of its own that starts the program as main() does (a private
// home and Temp folder, offscreen): every kind of window holding work the
// user has not saved (one row each), and a database opening with a run of
// "file is missing" questions. The test sends the signal once the child says
// it is there, then waits for the child to end (a generous bound: it only
// catches a program that runs on) and looks, in another child, at what the
// end left behind.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/upper_windows.h"
#include "bench/synthetic_family.h"
#include "charts/genera_query.h"
#include "charts/ui/sel_chart_dlg.h"
#include "editing/person_pages.h"
#include "editing/ui/authors_dlg.h"
#include "editing/ui/city_data_dlg.h"
#include "editing/ui/date_dlg.h"
#include "editing/ui/event_data_dlg.h"
#include "editing/ui/name_dlg.h"
#include "editing/ui/person_data_dlg.h"
#include "editing/ui/person_pages_ui.h"
#include "editing/ui/todo_list_wnd.h"
#include "editing/ui/todo_note_dlg.h"
#include "editing/ui/value_dialogs.h"
#include "model/database.h"
#include "model/doc_read.h"
#include "model/family.h"
#include "model/mmfiles.h"
#include "platform/registry.h"
#include "platform/regstore.h"
#include "publishing/ui/html_edit_view.h"
#include "publishing/ui/story_dlg.h"
#include "shell/app_startup.h"
#include "shell/ui/kept_work.h"
#include "shell/ui/language_dlg.h"
#include "shell/ui/language_editor.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/quorvane_app.h"
#include "store/strutil.h"
#include "store/xml.h"
#include "tests/support/child_exit.h"
#include "texts/command_ids.h"
#include "texts/data_folders.h"
#include "texts/language_edit.h"
#include "texts/language_set.h"
#include "texts/language_tables.h"
#include "texts/text_ids.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace fs = std::filesystem;

namespace {

// The program runs offscreen, its story editor's engine without the sandbox
// that a test machine lacks.
const bool g_surroundings = [] {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 0);
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  return true;
}();

constexpr int kMissingFiles = 40;
constexpr char kReady = 'R';

// The child's exit codes besides the program's own 0.
enum Failure {
  kNotReady = 100,  // the scene before the signal could not be set up
  kNoLanguage,      // the language setting was not written at the end
  kQuestionsShown,  // more than the one question open at the signal showed
  kRecordsRemoved,  // a missing file's record went
  kNoDatabase,      // the database could not be prepared or read back
};

struct Home {
  fs::path root;
  fs::path database() const { return root / "family.qvn"; }
  fs::path program_home() const { return root / "tmp" / "Quorvane"; }
};

Home make_home() {
  std::string pattern = (fs::path(::testing::TempDir()) / "end_signal_XXXXXX").string();
  if (!mkdtemp(pattern.data())) return {};
  Home home{pattern};
  fs::create_directories(home.root / "home");
  fs::create_directories(home.root / "tmp");
  return home;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Everything the program reads of its surroundings, below the home.
void use_home(const Home& home) {
  const std::string user = (home.root / "home").string();
  setenv("HOME", user.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (user + "/.config").c_str(), 1);
  setenv("XDG_DATA_HOME", (user + "/.local/share").c_str(), 1);
  setenv("XDG_CACHE_HOME", (user + "/.cache").c_str(), 1);
  setenv("TMPDIR", (home.root / "tmp").string().c_str(), 1);
  unsetenv("XDG_RUNTIME_DIR");
  Registry::current_user().reload();
  uitext::set_language_folders(u"", u"");
  uitext::set_user_language_source([] { return 1033; });
}

int records_of_store(family::Database& db) {
  int count = 0;
  XmlCursorHandle c = xml::kNoCursor;
  if (db.doc.open_cursor(&c, 0, "Family")) return -1;
  if (db.doc.select(c, "Family/mmfiles/file") == 0) {
    do {
      ++count;
    } while (db.doc.next(c, "Family/mmfiles/file") == 0);
  }
  db.doc.release_cursor(c);
  return count;
}

// Tells the test whether the scene before the signal is set; a scene that
// could not be set ends the child.
void tell_ready(int fd, bool ready) {
  const char byte = ready ? kReady : 0;
  if (write(fd, &byte, 1) != 1 || !ready) _exit(kNotReady);
}

// The program as main() runs it, on the home's database; set_scene is given
// the application before it starts. The exit code of ExitInstance, or a
// Failure.
int run_program(const Home& home, const std::function<void(CQuorvaneApp&)>& set_scene) {
  const appstart::Folders folders = appstart::folders();
  if (!appstart::take_lock(folders)) return kNotReady;
  appstart::prepare(folders);
  int argc = 1;
  char name[] = "quorvane";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  ValueDialogs value_dialogs(family::current());
  InstallCellDialogs(&value_dialogs);
  CQuorvaneApp app(folders, family::current());
  app.SetSplashMinimum(0);
  FrameParts parts;
  RegisterUpperWindows(parts, [&app]() -> AppServices* { return app.MainFrame(); });
  set_scene(app);
  if (!app.InitInstance(QString::fromStdString(home.database().string()), std::move(parts))) return kNotReady;
  const int code = QApplication::exec();
  const int exit_code = app.ExitInstance(code);
  // The close kept the language, as File, Exit does.
  std::vector<char16_t> language(64, 0);
  if (regstore::read_string(u"Language", language.data(), language.size(), nullptr, nullptr, true) || !language[0])
    return kNoLanguage;
  return exit_code;
}

// Counts the message boxes shown; the first one calls first.
class ShownQuestions : public QObject {
 public:
  explicit ShownQuestions(std::function<void()> first) : first_(std::move(first)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched) && ++count == 1) first_();
    return false;
  }
  int count = 0;

 private:
  std::function<void()> first_;
};

// --- Scenes: a window holding work the user has not saved ------------------------------------

// The scene tells the test whether it is set.
using Ready = std::function<void(bool)>;

// Something the scene hands on to the check (ids it made), kept in the home.
void note_for_check(const Home& home, const std::string& text) { std::ofstream(home.root / "scene.txt") << text; }
std::string noted(const Home& home) { return read_text(home.root / "scene.txt"); }

void say_missed(const char* step) { std::fprintf(stderr, "the scene: %s\n", step); }

// Calls then once come() is true (asked every 50 ms, from the event loop
// that turns then, a modal one among them); what never comes fails the
// scene, named.
void when(std::function<bool()> come, std::function<void()> then, const char* what, const Ready& ready) {
  auto* poll = new QTimer(QCoreApplication::instance());
  auto waited = std::make_shared<int>(0);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, waited, come, then, what, ready] {
    if (come()) {
      poll->deleteLater();
      then();
      return;
    }
    if (++*waited > 20 * 120) {
      poll->deleteLater();
      say_missed(what);
      ready(false);
    }
  });
  poll->start(50);
}

// Calls then with the modal window of that class once it is up.
template <class Window>
void when_modal(const Ready& ready, std::function<void(Window*)> then) {
  const auto modal = [] { return dynamic_cast<Window*>(QApplication::activeModalWidget()); };
  when([modal] { return modal() != nullptr; }, [modal, then] { then(modal()); }, "the modal window did not come",
       ready);
}

int first_id(xml& doc, const char* list) {
  return std::atoi(model::read(doc, 0, editing::entry_path(list, 0) + "/id").c_str());
}

// A person with a birth event: his id and the event's.
std::pair<int, int> person_with_birth(xml& doc) {
  for (int p = 0, n = editing::entry_count(doc, "Family/persons/person"); p < n; ++p) {
    const std::string path = editing::entry_path("Family/persons/person", p);
    const int born = std::atoi(model::read(doc, 0, path + "/born").c_str());
    if (born > 0) return {std::atoi(model::read(doc, 0, path + "/id").c_str()), born};
  }
  return {0, 0};
}

std::string person_path(int id) { return xml::format_path("Family/persons/person[id=%d]", id); }
std::string event_path(int id) { return xml::format_path("Family/events/event[id=%d]", id); }
std::string city_path(int id) { return xml::format_path("Family/cities/city[id=%d]", id); }

CPDNamesDlg* names_page(CPersonDataDlg* w) {
  for (CPDTabDlg* page : w->Pages()) {
    if (auto* names = dynamic_cast<CPDNamesDlg*>(page)) return names;
  }
  return nullptr;
}

// Edit, New person: his window, its Names page.
CPersonDataDlg* new_person_window(CMainFrame& frame) {
  frame.OnCommand(cmd::kNewPerson);
  return dynamic_cast<CPersonDataDlg*>(frame.Registry().person_window(0));
}

// The name dialog of the window's main name, with the name typed; ended by
// OK or left open.
void type_main_name(CPersonDataDlg* w, const QString& given, const QString& surname, bool ok, const Ready& ready) {
  CPDNamesDlg* names = names_page(w);
  if (!names) return say_missed("no Names page"), ready(false);
  when_modal<CNameDlg>(ready, [ok, given, surname, ready](CNameDlg* dialog) {
    QTest::keyClicks(dialog->given_edit(), given);
    QTest::keyClicks(dialog->surname_edit(), surname);
    if (!ok) return ready(true);
    dialog->accept();
    ready(true);
  });
  // A new person has no row yet: Add makes one and edits it.
  QTimer::singleShot(0, names, [names] {
    if (names->NamesGrid()->RowCount() == 0) return names->OnAddName();
    names->NamesGrid()->FocusCell(0, txt::kColumnName);
    names->NamesGrid()->EditFocusedCell();
  });
}

// A story with unsaved edits in its window; with its file made unwritable
// first when asked (a folder in its place).
void story_being_edited(CQuorvaneApp& app, const Home& home, bool writable, const Ready& ready) {
  CMainFrame* frame = app.MainFrame();
  std::u16string rname(mmfiles::kNameBuffer, u'\0');
  if (mmfiles::store_text(frame->Db(), u"Mill.story.html", rname.data(), rname.size(),
                          u"<html><body><div id=\"text\">The mill</div></body></html>"))
    return ready(false);
  rname.resize(std::char_traits<char16_t>::length(rname.c_str()));
  // Every wait is generous: the story editor's engine starts slowly on a
  // busy machine, and a step not reached says which one it was.
  auto* story = dynamic_cast<CStoryDlg*>(frame->OpenStoryWindow(rname, u"The mill"));
  if (!story) return say_missed("no story window"), ready(false);
  if (!QTest::qWaitFor([story] { return story->IsLoaded(); }, 120000)) return say_missed("no story"), ready(false);
  if (!writable) {
    const std::string file = strutil::wide_to_utf8(mmfiles::file_path(frame->Db().mmfiles_dir.c_str(), rname.c_str()));
    std::error_code error;
    if (!fs::remove(file, error) || !fs::create_directory(file, error)) return ready(false);
  }
  story->activateWindow();
  if (!QTest::qWaitForWindowActive(story, 60000)) return say_missed("the window did not become active"), ready(false);
  CHtmlEditor* editor = story->Editor();
  const QString typed = QStringLiteral("Rebuilt in 1901. ");
  // Keys typed before the page takes the focus are lost: typed again until
  // the story holds the whole text.
  const auto holds_it = [editor] { return editor->DocumentHtml().contains(QStringLiteral("Rebuilt in 1901.")); };
  for (int attempt = 0; attempt < 6; ++attempt) {
    editor->FocusDocument();
    if (!editor->focusProxy()) {
      QTest::qWait(1000);
      continue;
    }
    QTest::keyClicks(editor->focusProxy(), typed);
    if (QTest::qWaitFor([&] { return editor->IsModified() && holds_it(); }, 20000)) return ready(true);
  }
  (void)home;
  say_missed("the typed text did not reach the story");
  ready(false);
}

// --- The checks, in a child of their own on the closed database ----------------------------------

// What the end must have kept: "" when it is there, else what is missing.
using Kept = std::function<std::string(const Home&, family::Database&)>;

std::string expect_text(family::Database& db, const std::string& path, const std::string& wanted) {
  const std::string got = model::read(db.doc, 0, path);
  return got == wanted ? std::string() : path + " is \"" + got + "\", not \"" + wanted + "\"";
}

// A person whose main name holds both parts.
std::string expect_person_named(family::Database& db, const std::string& given, const std::string& surname) {
  for (int p = 0, n = editing::entry_count(db.doc, "Family/persons/person"); p < n; ++p) {
    const std::string name = model::read(db.doc, 0, editing::entry_path("Family/persons/person", p) + "/names/name");
    if (name.find(given) != std::string::npos && name.find(surname) != std::string::npos) return {};
  }
  return "no person named " + given + " " + surname;
}

struct WindowRow {
  const char* name;
  // In the child before the program starts (null: nothing).
  std::function<bool(const Home&)> prepare;
  // Puts the work in its window once the program has started.
  std::function<void(CQuorvaneApp&, const Home&, const Ready&)> scene;
  Kept kept;
};

void PrintTo(const WindowRow& row, std::ostream* out) { *out << row.name; }

// A user language to edit: the first after the built-in ones.
constexpr int kOwnLanguage = 4;

const WindowRow kWindowRows[] = {
    {"NewPersonNamedWithoutSex", nullptr,
     [](CQuorvaneApp& app, const Home&, const Ready& ready) {
       CPersonDataDlg* w = new_person_window(*app.MainFrame());
       if (!w) return ready(false);
       type_main_name(w, QStringLiteral("Anna"), QStringLiteral("Kiss"), true, ready);
     },
     [](const Home&, family::Database& db) { return expect_person_named(db, "Anna", "Kiss"); }},
    {"NewPersonWhoseNameDialogIsOpen", nullptr,
     [](CQuorvaneApp& app, const Home&, const Ready& ready) {
       CPersonDataDlg* w = new_person_window(*app.MainFrame());
       if (!w) return ready(false);
       type_main_name(w, QStringLiteral("Berta"), QStringLiteral("Nagy"), false, ready);
     },
     [](const Home&, family::Database& db) { return expect_person_named(db, "Berta", "Nagy"); }},
    {"NewPersonWithABirthAndNoName", nullptr,
     [](CQuorvaneApp& app, const Home& home, const Ready& ready) {
       CPersonDataDlg* w = new_person_window(*app.MainFrame());
       CPDNamesDlg* names = w ? names_page(w) : nullptr;
       if (!names) return ready(false);
       const int person = w->record_id();
       family::Database& db = app.MainFrame()->Db();
       note_for_check(home, std::to_string(person));
       when_modal<CDateDlg>(ready, [ready, &db, person](CDateDlg* dialog) {
         QTest::keyClicks(dialog->field(0, editing::DateField::kYear), QStringLiteral("1780"));
         dialog->accept();
         // Ready once the birth is committed, the person nameless.
         when([&db, person] { return db.doc.exists(0, (person_path(person) + "/born").c_str()); },
              [ready] { ready(true); }, "the birth was not committed", ready);
       });
       QTimer::singleShot(0, names, [names] {
         names->BirthGrid()->FocusCell(0, txt::kPersonDateOfBirth);
         names->BirthGrid()->EditFocusedCell();
       });
     },
     [](const Home& home, family::Database& db) -> std::string {
       const int person = std::atoi(noted(home).c_str());
       const int born = std::atoi(model::read(db.doc, 0, person_path(person) + "/born").c_str());
       if (born <= 0) return "the nameless person or his birth went";
       return expect_text(db, event_path(born) + "/date", "1780");
     }},
    {"ExistingPersonWithANameBeingEdited", nullptr,
     [](CQuorvaneApp& app, const Home& home, const Ready& ready) {
       const int person = first_id(app.MainFrame()->Db().doc, "Family/persons/person");
       note_for_check(home, std::to_string(person));
       auto* w = dynamic_cast<CPersonDataDlg*>(app.MainFrame()->OpenPersonWindow(person));
       if (!w) return ready(false);
       type_main_name(w, QStringLiteral("Cecilia"), QStringLiteral("Lantos"), false, ready);
     },
     [](const Home& home, family::Database& db) -> std::string {
       const std::string name = model::read(db.doc, 0, person_path(std::atoi(noted(home).c_str())) + "/names/name");
       return name.find("Cecilia") != std::string::npos ? std::string() : "the name is \"" + name + "\"";
     }},
    {"NewEventWithATitleTyped", nullptr,
     [](CQuorvaneApp& app, const Home& home, const Ready& ready) {
       const int person = first_id(app.MainFrame()->Db().doc, "Family/persons/person");
       note_for_check(home, std::to_string(person));
       auto* w = dynamic_cast<CPersonDataDlg*>(app.MainFrame()->OpenPersonWindow(person));
       if (!w) return ready(false);
       when_modal<CEventDataDlg>(ready, [ready](CEventDataDlg* dialog) {
         dialog->TypeBox()->setEditText(QStringLiteral("Emigration"));
         dialog->NoteEdit()->setPlainText(QStringLiteral("Left for Fiume on a Tuesday"));
         ready(true);
       });
       QTimer::singleShot(0, w, [w] { w->OpenEvent(0); });
     },
     [](const Home& home, family::Database& db) -> std::string {
       const int person = std::atoi(noted(home).c_str());
       for (int e = 0, n = editing::entry_count(db.doc, "Family/events/event"); e < n; ++e) {
         const std::string path = editing::entry_path("Family/events/event", e);
         if (model::read(db.doc, 0, path + "/note") != "Left for Fiume on a Tuesday") continue;
         for (int k = 0, links = editing::entry_count(db.doc, path + "/plinks/plink"); k < links; ++k) {
           if (std::atoi(model::read(db.doc, 0, editing::entry_path(path + "/plinks/plink", k)).c_str()) == person)
             return {};
         }
         return "the event is not his";
       }
       return "no event with the typed note";
     }},
    {"ExistingEventWithANoteTyped", nullptr,
     [](CQuorvaneApp& app, const Home& home, const Ready& ready) {
       const std::pair<int, int> birth = person_with_birth(app.MainFrame()->Db().doc);
       const int person = birth.first;
       const int born = birth.second;
       note_for_check(home, std::to_string(born));
       auto* w = dynamic_cast<CPersonDataDlg*>(app.MainFrame()->OpenPersonWindow(person));
       if (!w || born <= 0) return ready(false);
       when_modal<CEventDataDlg>(ready, [ready](CEventDataDlg* dialog) {
         dialog->NoteEdit()->setPlainText(QStringLiteral("Baptised the same day"));
         ready(true);
       });
       QTimer::singleShot(0, w, [w, born] { w->OpenEvent(born); });
     },
     [](const Home& home, family::Database& db) -> std::string {
       return expect_text(db, event_path(std::atoi(noted(home).c_str())) + "/note", "Baptised the same day");
     }},
    {"SettlementWithCoordinatesTyped", nullptr,
     [](CQuorvaneApp& app, const Home& home, const Ready& ready) {
       const int city = first_id(app.MainFrame()->Db().doc, "Family/cities/city");
       note_for_check(home, std::to_string(city));
       auto* w = dynamic_cast<CCityDataDlg*>(app.MainFrame()->OpenCityWindow(city));
       if (!w) return ready(false);
       w->StoryPage()->Latitude()->setText(QStringLiteral("46.07"));
       ready(true);
     },
     [](const Home& home, family::Database& db) -> std::string {
       return expect_text(db, city_path(std::atoi(noted(home).c_str())) + "/latitude", "46.07");
     }},
    {"StoryWithUnsavedEdits", nullptr,
     [](CQuorvaneApp& app, const Home& home, const Ready& ready) { story_being_edited(app, home, true, ready); },
     [](const Home& home, family::Database&) -> std::string {
       std::vector<std::string> stories;
       for (const auto& entry : fs::recursive_directory_iterator(home.root / "family.qvn_mmfiles")) {
         if (entry.path().string().ends_with(".story.html")) stories.push_back(read_text(entry.path()));
       }
       if (stories.size() != 1) return "not one story in the store";
       if (stories[0].find("Rebuilt in 1901.") == std::string::npos) return "the typed text is not in the story";
       return stories[0].find("The mill") == std::string::npos ? "the story lost its text" : "";
     }},
    {"StoryThatCannotBeSavedIsKeptAsACopy", nullptr,
     [](CQuorvaneApp& app, const Home& home, const Ready& ready) { story_being_edited(app, home, false, ready); },
     [](const Home&, family::Database&) -> std::string {
       const QStringList copies = keptwork::kept();
       if (copies.size() != 1) return "not one copy kept: " + std::to_string(copies.size());
       QFile copy(copies[0]);
       if (!copy.open(QIODevice::ReadOnly)) return "the copy cannot be read";
       const QByteArray html = copy.readAll();
       return html.contains("Rebuilt in 1901.") && html.contains("The mill") ? "" : "the copy lacks the story";
     }},
    {"ChangedQueryOfTheSelectedGenera", nullptr,
     [](CQuorvaneApp& app, const Home& home, const Ready& ready) {
       auto* page = app.MainFrame()->findChild<CSelChartDlg*>();
       const int person = first_id(app.MainFrame()->Db().doc, "Family/persons/person");
       note_for_check(home, std::to_string(person));
       if (!page) return say_missed("no page of the selected genera"), ready(false);
       // The Genus command's query, then its title typed.
       page->NewQuery(u"");
       page->SetSingleItem(person, chart::kGenusKind);
       page->NameQuery(u"Ancestors of the first");
       if (!page->Query().save_enabled()) say_missed("the query is not changed");
       ready(page->Query().save_enabled());
     },
     [](const Home& home, family::Database& db) -> std::string {
       std::vector<chart::QueryItem> items;
       if (!chart::read_stored_query(db.doc, u"Ancestors of the first", &items)) return "the query was not saved";
       return items.size() == 1 && items[0].person_id == std::atoi(noted(home).c_str()) ? "" : "the query is another";
     }},
    {"ToDoNoteWithTextTyped", nullptr,
     [](CQuorvaneApp& app, const Home&, const Ready& ready) {
       auto* todos = app.MainFrame()->findChild<CToDoListWnd*>();
       if (!todos) return say_missed("no to-do page"), ready(false);
       todos->NewNote();
       CToDoNoteDlg* note = todos->Note(0);
       if (!note) return say_missed("no note window"), ready(false);
       note->Edit()->setPlainText(QStringLiteral("Ask aunt Ilona about the mill"));
       ready(true);
     },
     [](const Home&, family::Database& db) -> std::string {
       for (int t = 0, n = editing::entry_count(db.doc, "Family/todos/todo"); t < n; ++t) {
         if (model::read(db.doc, 0, editing::entry_path("Family/todos/todo", t)) == "Ask aunt Ilona about the mill")
           return {};
       }
       return "the note's text was not kept";
     }},
    {"AuthorTypedInTheAuthorsWindow", nullptr,
     [](CQuorvaneApp& app, const Home&, const Ready& ready) {
       CMainFrame* frame = app.MainFrame();
       when_modal<CAuthorDlg>(ready, [ready](CAuthorDlg* dialog) {
         dialog->AddAuthor();
         dialog->Grid()->item(dialog->Grid()->rowCount() - 1, 0)->setText(QStringLiteral("Dora Lind"));
         ready(true);
       });
       QTimer::singleShot(0, frame, [frame] { frame->OnCommand(cmd::kAuthors); });
     },
     [](const Home&, family::Database& db) -> std::string {
       for (int a = 0, n = editing::entry_count(db.doc, "Family/authors/author"); a < n; ++a) {
         if (model::read(db.doc, 0, editing::entry_path("Family/authors/author", a) + "/name") == "Dora Lind")
           return {};
       }
       return "the author was not kept";
     }},
    {"TextTypedInTheLanguageEditor",
     [](const Home&) {
       // A language of the user's own, made as the language window makes one,
       // in the home's data folder, which the program reads languages from.
       uitext::set_language_folders(u"", datafolder::user());
       for (const langtable::WindowsLanguage& language : langtable::windows_languages()) {
         if (language.id != 1036) continue;
         const bool made = langset::make_user_folder() == 0 &&
                           langset::write_new_language(language, langset::new_file_path(language.tag)) == 0;
         if (!made) say_missed("the language was not made");
         return made;
       }
       say_missed("no French");
       return false;
     },
     [](CQuorvaneApp& app, const Home&, const Ready& ready) {
       when_modal<CEditLanguageDlg>(ready, [ready](CEditLanguageDlg* editor) {
         editor->Search(0)->setText(QStringLiteral("&FILE"));
         editor->Go(0)->click();
         editor->EditedText()->setPlainText(QStringLiteral("&Own file"));
         if (!editor->Session().text_changed()) say_missed("the text is not changed");
         ready(editor->Session().text_changed());
       });
       CMainFrame* frame = app.MainFrame();
       QTimer::singleShot(0, frame, [frame] { static_cast<void>(RunLanguageEditor(frame, kOwnLanguage)); });
     },
     [](const Home&, family::Database&) -> std::string {
       uitext::set_language_folders(u"", datafolder::user());
       uitext::init(g_text_table, g_text_table_count);
       langedit::Session session(kOwnLanguage, [] { return false; });
       if (session.open() != langedit::Session::Opened::ok) return "the language does not open";
       session.choose_reference(0);
       for (int r = 0; r < static_cast<int>(session.rows().size()); ++r) {
         if (session.cell(r, 0) == u"&File") return session.cell(r, 1) == u"&Own file" ? "" : "the text was not kept";
       }
       return "no row of &File";
     }},
};

// Runs check in a child of its own in the home (the test's process keeps
// nothing of the program); "" when it passed.
std::string check_in_child(const Home& home, const Kept& kept) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    use_home(home);
    testfork::exit_child([&] {
      family::Database db;
      std::string missing;
      if (family::open_database(db, strutil::utf8_to_wide(home.database().string()).c_str()).failed()) {
        missing = "the database does not open";
      } else {
        missing = kept(home, db);
        family::close_database(db);
      }
      const ssize_t written = write(fds[1], missing.data(), missing.size());
      return written == static_cast<ssize_t>(missing.size()) ? 0 : 1;
    });
  }
  close(fds[1]);
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the check did not run: status " + std::to_string(status);
  return said;
}

// Runs the child, sends SIGTERM once it is ready and waits for its end.
// Fails the test when it was not ready or did not end; the child's exit code.
// The bounds together stay well inside the test's own limit.
int end_child_by_signal(const Home& home, const std::function<int(int ready_fd)>& child) {
  int fds[2];
  if (pipe(fds) != 0) {
    ADD_FAILURE() << "no pipe";
    return -1;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    use_home(home);
    testfork::exit_child([&] { return child(fds[1]); });
  }
  close(fds[1]);
  // Starting the program and the story editor's engine takes long on a busy
  // machine.
  pollfd ready{fds[0], POLLIN, 0};
  char byte = 0;
  const bool came = poll(&ready, 1, 300000) == 1 && read(fds[0], &byte, 1) == 1 && byte == kReady;
  close(fds[0]);
  if (came) kill(pid, SIGTERM);
  const auto signalled = std::chrono::steady_clock::now();
  int status = 0;
  pid_t ended = 0;
  for (int waited = 0; waited < 1200 && (ended = waitpid(pid, &status, WNOHANG)) == 0; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "the program did not end within 120 s of the signal";
    return -1;
  }
  if (came) {
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled);
    std::fprintf(stderr, "the program ended %lld ms after the signal\n", static_cast<long long>(took.count()));
  }
  EXPECT_TRUE(came) << "the scene before the signal was not set up";
  if (!WIFEXITED(status)) {
    ADD_FAILURE() << "the program did not exit: status " << status;
    return -1;
  }
  return WEXITSTATUS(status);
}

// The end's own trace: a note that the signal ended the program, not an
// error.
void expect_ended_by_signal_note(const Home& home) {
  const std::string log = read_text(home.program_home() / "Trace.log");
  std::istringstream lines(log);
  bool noted = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("ended by signal 15") == std::string::npos) continue;
    noted = true;
    EXPECT_EQ(line.find(":ERROR:"), std::string::npos) << line;
    EXPECT_EQ(line.find("last_error"), std::string::npos) << line;
  }
  EXPECT_TRUE(noted) << log;
}

void expect_folders_released(const Home& home) {
  EXPECT_FALSE(fs::exists(home.program_home() / "Quorvane.(lock)"));
  EXPECT_FALSE(fs::exists(home.program_home() / "Temp"));
}

// A private home for each case, removed after it.
class EndOnSignal : public ::testing::Test {
 protected:
  void SetUp() override {
    home = make_home();
    ASSERT_FALSE(home.root.empty());
  }
  void TearDown() override {
    std::error_code ignored;
    if (!home.root.empty()) fs::remove_all(home.root, ignored);
  }
  Home home;
};

class EndWithWork : public EndOnSignal, public ::testing::WithParamInterface<WindowRow> {};

}  // namespace

// A window holding work the user has not saved: the program ends, without a
// question, within seconds; what was typed is kept as the README says
// (committed or saved, or kept as a copy the next start offers); and the
// program closes as File, Exit does (the database closed with its first
// backup, the language kept, the lock and the Temp folder gone).
TEST_P(EndWithWork, KeepsWhatWasTypedAndCloses) {
  const WindowRow& row = GetParam();
  bench::SyntheticOptions options;
  options.persons = 40;
  ASSERT_EQ(bench::write_synthetic_family(strutil::utf8_to_wide(home.database().string()).c_str(), options), 0);

  const int code = end_child_by_signal(home, [&](int ready_fd) {
    if (row.prepare && !row.prepare(home)) return int{kNotReady};
    return run_program(home, [&row, ready_fd, this](CQuorvaneApp& app) {
      QObject::connect(&app, &CQuorvaneApp::startupFinished, &app, [&app, &row, ready_fd, this] {
        QTimer::singleShot(0, &app, [&app, &row, ready_fd, this] {
          if (!app.MainFrame() || !app.MainFrame()->Db().is_open()) return tell_ready(ready_fd, false);
          row.scene(app, home, [ready_fd](bool ready) { tell_ready(ready_fd, ready); });
        });
      });
    });
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(fs::exists(home.root / "family.qvn_mmfiles" / "family.qvn.~~0")) << "the database was not closed";
  EXPECT_EQ(check_in_child(home, row.kept), "");
  expect_folders_released(home);
  expect_ended_by_signal_note(home);
}

INSTANTIATE_TEST_SUITE_P(EveryWindow, EndWithWork, ::testing::ValuesIn(kWindowRows),
                         [](const ::testing::TestParamInfo<WindowRow>& row) { return std::string(row.param.name); });

// A database opening with many store files missing: the signal comes while
// the first question is shown; that one is cancelled and the rest are
// answered at once without a window, no record is removed, and the program
// ends as File, Exit does.
TEST_F(EndOnSignal, RunOfMissingFileQuestionsEndsAtOnce) {
  const int code = end_child_by_signal(home, [&](int ready_fd) {
    const std::u16string database = strutil::utf8_to_wide(home.database().string());
    {
      // The database with files in its store, which then go.
      bench::SyntheticOptions options;
      options.persons = 20;
      if (bench::write_synthetic_family(database.c_str(), options)) return int{kNoDatabase};
      family::Database db;
      if (family::open_database(db, database.c_str()).failed()) return int{kNoDatabase};
      std::vector<std::u16string> stored;
      for (int i = 0; i < kMissingFiles; ++i) {
        const fs::path source = home.root / ("note" + std::to_string(i) + ".txt");
        std::ofstream(source) << "note " << i << "\n";
        std::u16string rname(mmfiles::kNameBuffer, u'\0');
        if (mmfiles::import_file(db, strutil::utf8_to_wide(source.string()).c_str(), rname.data(), rname.size()))
          return int{kNoDatabase};
        stored.push_back(mmfiles::file_path(db.mmfiles_dir.c_str(), rname.c_str()));
      }
      family::close_database(db);
      for (const std::u16string& path : stored) fs::remove(strutil::wide_to_utf8(path));
    }
    ShownQuestions shown([ready_fd] { tell_ready(ready_fd, true); });
    const int exit_code =
        run_program(home, [&shown](CQuorvaneApp&) { QCoreApplication::instance()->installEventFilter(&shown); });
    if (exit_code != 0) return exit_code;
    if (shown.count != 1) return int{kQuestionsShown};
    // What the end saved: every record still there.
    family::Database db;
    if (family::open_database(db, database.c_str()).failed()) return int{kNoDatabase};
    const int records = records_of_store(db);
    family::close_database(db);
    return records == kMissingFiles ? 0 : int{kRecordsRemoved};
  });
  EXPECT_EQ(code, 0);
  expect_folders_released(home);
  expect_ended_by_signal_note(home);
}
