// Shows the event window on a sample event, for looking at:
//   event_window_shot LANGUAGE-ID [EVENT]
// EVENT 0 a birth with sources and documents (default), 1 a marriage with a
// witness, 2 a residence, 3 the residence in the window its person window
// kept from showing the birth.
#include <QApplication>
#include <QStyleFactory>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "editing/events_page_model.h"
#include "editing/file_ledger.h"
#include "editing/ui/event_data_dlg.h"
#include "editing/ui/value_dialogs.h"
#include "model/accessories.h"
#include "model/family.h"
#include "store/strutil.h"
#include "tests/model/family_builder.h"
#include "tests/support/app_database.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace {

// Adds nothing to its base, so the session gets the base's own default behaviour for whatever it
// asks of its window.
class ShotHost : public editing::PersonWindowHost {};

// Any non-zero result of set_text ends the process with code 1. std::exit skips the clean-up at
// the end of main, so the scratch folder stays until the next run clears it.
void put(xml& doc, const std::string& path, const char* text) {
  if (doc.set_text(0, path.c_str(), text)) std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  const int language = argc > 1 ? std::atoi(argv[1]) : 1033;
  // The number is not range-checked: 2 and above show the residence, though only exactly 3 goes
  // through the kept window. Text that is no number becomes 0, the birth; a negative number also
  // shows the birth, but without the picture and the story.
  const int which = argc > 2 ? std::atoi(argv[2]) : 0;
  uitext::set_user_language_source([language] { return language; });
  uitext::init(g_text_table, g_text_table_count);
  ValueDialogs dialogs(testdb::app());
  InstallCellDialogs(&dialogs);

  FamilyBuilder b;
  family::Database& db = testdb::app();
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "event_window_shot";
  // Clears what a run that ended early left behind, so each run starts with an empty store.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "store");
  db.mmfiles_dir = strutil::utf8_to_wide((folder / "store").string());
  const int peter = b.person("Péter Kovács", "male");
  const int anna = b.person("Anna Szabó", "female");
  const int witness = b.person("Béla Kiss", "male");
  const int couple = b.couple(peter, anna);
  const int birth = b.birth(peter, u"1870-04-05", {.city = u"Pécs", .country = u"Hungary"});
  const int wedding = b.couple_event(couple, "MARR", u"1895-06-01", {.city = u"Pécs"});
  b.link(wedding, witness);
  // The text names one person who is also linked to the wedding and one who has no person record
  // here.
  put(db.doc, xml::format_path("Family/events/event[id=%d]/mwitnesses", wedding), "Béla Kiss, Ödön Tóth");
  const int home = b.event(peter, "RESI", u"1896..1910", {.street = u"Király utca 12", .city = u"Pécs"});
  put(db.doc, xml::format_path("Family/events/event[id=%d]/note", home), "The house of his father-in-law.");
  const std::string e = xml::format_path("Family/events/event[id=%d]", birth);
  put(db.doc, e + "/note", "Born at home, baptised a week later.");
  for (const char* title : {"Parish register of Pécs", "Civil register 1870"}) {
    // The index follows the order of the appends: "Parish register..." starts with P and gets
    // source[0], "Civil register..." gets source[1]. A further title, or another order, would need
    // another way to count.
    const std::string s = e + "/sources/source[" + std::to_string(title[0] == 'P' ? 0 : 1) + "]";
    if (db.doc.append(0, (e + "/sources/source").c_str())) return 1;
    put(db.doc, s + "/title", title);
    put(db.doc, s + "/page", title[0] == 'P' ? "112" : "7");
    put(db.doc, s + "/repo/name", "County archive");
  }
  // Runs once every event, link and source is in place, so that what it computes covers all of
  // them.
  if (person::recompute_all_accessories(db.doc)) return 1;

  // The page works on the session and the ledger, and the session on the host, so they are
  // declared in this order and destroyed in the reverse one.
  ShotHost host;
  editing::PersonEditSession session(db, peter, host);
  editing::FileLedger ledger(db);
  editing::EventsPageModel page(session, ledger);
  page.english = language == 1033;
  const int id = which == 1 ? wedding : which >= 2 ? home : birth;
  int status = 0;
  QWidget person_window;
  // Two edits under one parent: the first window is shown and ended by code, the second waits for
  // the user.
  if (which == 3) {
    (void)page.edit_event(birth, [&](editing::EventWindowModel& m) {
      CEventDataDlg* kept = CEventDataDlg::Take(&person_window, nullptr, m);
      kept->show();
      QApplication::processEvents();
      kept->OnOK();
      // The end is read before Release, which empties a kept window for its next event.
      const editing::EventWindowEnd end = kept->End();
      kept->Release();
      return end;
    });
    (void)page.edit_event(home, [&](editing::EventWindowModel& m) {
      CEventDataDlg* kept = CEventDataDlg::Take(&person_window, nullptr, m);
      kept->move(20, 20);
      status = kept->exec();
      const editing::EventWindowEnd end = kept->End();
      kept->Release();
      return end;
    });
    std::filesystem::remove_all(folder);
    // However the user ends the window, the run counts as a success; only a negative result of
    // exec gives 1.
    return status >= 0 ? 0 : 1;
  }
  (void)page.edit_event(id, [&](editing::EventWindowModel& m) {
    CEventDataDlg dialog(nullptr, nullptr, m);
    if (which == 0) {
      // A picture and a story, as a drop and the New story button add them.
      std::ofstream(folder / "house.jpg") << "picture";
      // The temporary stream above is closed at the end of its statement, so the picture is
      // complete on disk before it is added.
      dialog.AddDocFile(strutil::utf8_to_wide((folder / "house.jpg").string()));
      // The last document is the picture just added; OnNewStory below appends another, so the
      // title is set first.
      m.docs.back().title = u"The house he was born in";
      EventWindowHooks hooks;
      hooks.story_title = [](QWidget*, std::u16string* title) {
        *title = u"Childhood";
        return true;
      };
      // A new story is opened as soon as it is made; the empty hook keeps a viewer from covering
      // the window.
      hooks.open_document = [](QWidget*, const std::u16string&, const std::u16string&) {};
      SetEventWindowHooks(hooks);
      dialog.OnNewStory();
    }
    dialog.move(20, 20);
    status = dialog.exec();
    return dialog.End();
  });
  std::filesystem::remove_all(folder);
  return status >= 0 ? 0 : 1;
}
