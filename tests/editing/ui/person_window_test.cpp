// The person window offscreen, in a main frame over a small generated
// family: how it opens (the list, its commands, a link, a new relative, an
// empty database), an edit through a page and its apply cycle, the two
// closes, a commit that fails, the limit of sixteen windows, a language
// switch, a commit reaching another window with a pending edit, the
// coalescing of apply requests, and the tab container. The pages are a
// small test page over the Names page's rows, so the window is tested with
// any pages.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>
#include <memory>
#include <vector>

#include "editing/database_check.h"
#include "editing/person_page_models.h"
#include "editing/ui/check_database_dlg.h"
#include "editing/ui/info_static.h"
#include "editing/ui/person_commands.h"
#include "editing/ui/person_data_dlg.h"
#include "editing/ui/person_pages_ui.h"
#include "model/database.h"
#include "model/family.h"
#include "shell/new_database.h"
#include "shell/person_picker.h"
#include "shell/ui/child_view.h"
#include "shell/ui/language_dlg.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/persons_grid.h"
#include "shell/ui/qt_host.h"
#include "shell/ui/qt_text.h"
#include "store/last_error.h"
#include "tests/editing/ui/frame_family.h"
#include "tests/model/family_builder.h"
#include "tests/model/test_documents.h"
#include "tests/shell/ui/ui_test_env.h"
#include "tests/support/app_database.h"
#include "tests/support/fake_host.h"
#include "texts/command_ids.h"
#include "texts/text_table.h"

namespace {

// The main name in a line edit, stored through the Names page's rows; a
// finished edit asks for the cycle. It counts what the window asked of it.
class NamePage : public CPDTabDlg {
 public:
  NamePage(int caption, PersonPageOwner& owner, QWidget* parent)
      : CPDTabDlg(caption, owner, parent), model(owner.Session()) {
    edit = new QLineEdit(this);
    connect(edit, &QLineEdit::editingFinished, this, [this] { Owner().ApplyChanges(); });
  }
  int store_page() override {
    ++stores;
    const std::u16string text = qtext::us(edit->text());
    if (model.names.empty()) {
      if (!text.empty()) {
        editing::NameRow row;
        row.name.full = text;
        model.names.push_back(row);
      }
    } else if (model.names[0].name.full != text) {
      model.names[0].name = {};
      model.names[0].name.full = text;
    }
    return model.store_page();
  }
  void refill_page() override {
    ++refills;
    model.refill_page();
    edit->setText(model.names.empty() ? QString() : qtext::qs(model.names[0].name.full));
  }
  int OnPageLeave() override {
    if (refuse_leave) {
      g_last_error = err::operation_failed;
      return 1;
    }
    return CPDTabDlg::OnPageLeave();
  }
  void OnPageEnter() override { ++entered; }
  void Relocalise() override { ++relocalised; }

  editing::NamesPageModel model;
  QLineEdit* edit = nullptr;
  bool refuse_leave = false;
  int stores = 0, refills = 0, entered = 0, relocalised = 0;
};

// A grid that copies one person and takes any other.
class PersonField : public QLineEdit, public PersonClipboardTarget {
 public:
  using QLineEdit::QLineEdit;
  int CopiedPerson() const override { return copied; }
  bool CanPastePerson(int person) const override { return person != copied; }
  void PastePerson(int person) override { pasted.push_back(person); }
  int copied = 0;
  std::vector<int> pasted;
};

// A second page with such a grid.
class EmptyPage : public CPDTabDlg {
 public:
  EmptyPage(int caption, PersonPageOwner& owner, QWidget* parent) : CPDTabDlg(caption, owner, parent) {
    field = new PersonField(this);
  }
  int store_page() override { return 0; }
  void refill_page() override {}
  void OnPageEnter() override { ++entered; }
  void Relocalise() override {}
  PersonField* field = nullptr;
  int entered = 0;
};

std::vector<CPDTabDlg*> test_pages(PersonPageOwner& owner, QWidget* parent) {
  return {new NamePage(txt::kNames, owner, parent), new EmptyPage(txt::kFamilies, owner, parent)};
}

NamePage* names_of(CPersonDataDlg* w) { return static_cast<NamePage*>(w->Pages().at(0)); }

std::string stored(int person, const char* path) { return frametest::read(person, path); }

bool exists(int person) {
  return testdb::app().doc.exists(0, xml::format_path("Family/persons/person[id=%d]", person).c_str());
}

// Lets the queued calls run (the apply cycles, the refreshes they queue in
// turn, the deferred deletions).
void turn() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// What a window shows: the texts of its fields, labels and boxes, the
// checks, every cell of its tables, and its caption, sorted (a shown page
// is raised to the end of its siblings).
QStringList contents(QWidget* window) {
  QStringList out{window->windowTitle()};
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
      out << line->text();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
      out << plain->toPlainText();
    } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
      out << rich->toPlainText();
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
      out << label->text();
    } else if (auto* box = qobject_cast<QComboBox*>(w)) {
      out << box->currentText();
    } else if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->isCheckable()) {
      out << (button->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked"));
    } else if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model()) {
      const QAbstractItemModel* model = view->model();
      for (int r = 0; r < model->rowCount(); ++r) {
        for (int c = 0; c < model->columnCount(); ++c) out << model->index(r, c).data().toString();
      }
    }
  }
  out.sort();
  return out;
}

// A built-in text in one column of the table (0 English, 1 Hungarian).
QString builtin(int id, int column) {
  for (size_t i = 0; i < g_text_table_count; ++i) {
    if (g_text_table[i].id == id) return QString::fromUtf8(g_text_table[i].text[column]);
  }
  return QString();
}

}  // namespace

class PersonWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    uitest::use_private_home(home_.path());
    RegisterPersonCommands(parts_);
    RegisterPersonWindow(parts_);
  }

  void init() {
    host_ = std::make_unique<model::FakeHost>();
    frame_ = std::make_unique<CMainFrame>(testdb::app(), parts_);
    frame_->OnCreate();
    QVERIFY(frametest::open_family(*frame_, home_.path() + QStringLiteral("/family%1.qvn").arg(++databases_)));
    // The program's factory with the test pages.
    frame_->Registry().make_person = [this](int id, int slot) -> shellwin::RecordWindow* {
      return CPersonDataDlg::Open(*frame_, id, slot, test_pages);
    };
  }

  void cleanup() {
    if (frame_) QVERIFY(frame_->CloseDatabase(0));
    turn();
    frame_.reset();
    host_.reset();
  }

  // The list's Enter, Edit person's data, a person's link and New person
  // open the window (New person: of a new person, nothing stored yet).
  void opensFromTheListTheCommandsAndALink() {
    struct Case {
      const char* name;
      int how;  // 0 Enter, 1 Edit person's data, 2 link, 3 New person
    };
    for (const Case& c : {Case{"Enter", 0}, Case{"edit command", 1}, Case{"link", 2}, Case{"new person", 3}}) {
      const int person = persons()[7];
      focus(person);
      switch (c.how) {
        case 0:
          QTest::keyClick(frame_->ChildView()->Persons(), Qt::Key_Return);
          break;
        case 1:
          frame_->OnCommand(cmd::kEditPerson);
          break;
        case 2:
          frame_->OpenLink(QString::number(person));
          break;
        default:
          frame_->OnCommand(cmd::kNewPerson);
          break;
      }
      auto* w = dynamic_cast<CPersonDataDlg*>(frame_->Registry().person_window(0));
      QVERIFY2(w, c.name);
      QVERIFY2(w->isVisible(), c.name);
      if (c.how == 3) {
        QVERIFY2(w->record_id() > 0 && !exists(w->record_id()), c.name);
        QCOMPARE(w->windowTitle(), qtext::text(txt::kPersonalData));
      } else {
        QCOMPARE(w->record_id(), person);
        QCOMPARE(w->windowTitle(), QString::fromStdString(stored(person, "names/name[0]")));
        QCOMPARE(names_of(w)->edit->text(), w->windowTitle());
      }
      // Nothing edited: the close commits nothing and asks nothing.
      const int shown = w->record_id();
      QVERIFY2(w->OnClose(), c.name);
      turn();
      QCOMPARE(frame_->Registry().open_count(), 0);
      QVERIFY(host_->messages.empty());
      if (c.how == 3) QVERIFY(!exists(shown));
    }
  }

  // An edit finished in a page runs one cycle: stored, committed, the list's
  // row and the caption follow; Close then goes without a word.
  void editThroughAPageAndClose() {
    const int person = persons()[3];
    auto* w = open(person);
    NamePage* page = names_of(w);
    page->edit->setText(QStringLiteral("Geza Toth"));
    // The list's rows stay (the list is in the document's order): the row is
    // written again, the list not reset.
    QSignalSpy resets(frame_->ChildView()->Persons()->model(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(frame_->ChildView()->Persons()->model(), &QAbstractItemModel::dataChanged);
    emit page->edit->editingFinished();
    QVERIFY(w->ApplyPending());
    QVERIFY(stored(person, "names/name[0]") != "Geza Toth");  // not before the loop turns
    turn();
    QCOMPARE(w->Cycles(), 1);
    QCOMPARE(stored(person, "names/name[0]"), std::string("Geza Toth"));
    QCOMPARE(w->windowTitle(), QStringLiteral("Geza Toth"));
    const int row = frame_->ChildView()->Persons()->FindRowById(person);
    QVERIFY(frame_->ChildView()->Persons()->model()->index(row, 1).data().toString().contains(QStringLiteral("Toth")));
    QCOMPARE(resets.count(), 0);
    QVERIFY(!changed.isEmpty());
    QCOMPARE(changed.first().at(0).toModelIndex().row(), row);
    // Closing by the button.
    page->edit->setText(QStringLiteral("Geza Toth Jr"));
    w->CloseButton()->click();
    turn();
    QCOMPARE(stored(person, "names/name[0]"), std::string("Geza Toth Jr"));
    QCOMPARE(frame_->Registry().open_count(), 0);
    QVERIFY(host_->messages.empty());
    QVERIFY(check_family_invariants(testdb::app().doc).empty());
  }

  // With a problem found by the check (a woman among the fathers), ordinary
  // cycles commit and list it; "&Close" then refuses and keeps the window
  // with its edit; "Close without check" closes and commits.
  void closeAndCloseWithoutCheck() {
    const int person = persons()[5];
    const int woman = woman_unrelated_to(person);
    QVERIFY(woman > 0);
    auto* w = open(person);
    NamePage* page = names_of(w);
    page->model.fathers.push_back(editing::relative_row(testdb::app(), woman));
    w->ApplyChanges();
    turn();
    QVERIFY(w->ProblemsWindow());
    QVERIFY(w->ProblemsWindow()->isVisible());
    QVERIFY(w->ProblemsWindow()->RowCount() >= 1);
    bool named = false;
    for (int r = 0; r < w->ProblemsWindow()->RowCount(); ++r)
      named = named || w->ProblemsWindow()->CellText(r, 0).contains(qtext::text(txt::kOnlyMalesFathers));
    QVERIFY(named);
    QVERIFY(stored(woman, "children/child").find(std::to_string(person)) != std::string::npos ||
            !stored(person, "fathers/father").empty());  // committed all the same
    const std::string before = stored(person, "names/name[0]");
    page->edit->setText(QStringLiteral("Checked Name"));
    w->CloseButton()->click();
    turn();
    QCOMPARE(frame_->Registry().person_window(0), static_cast<shellwin::RecordWindow*>(w));
    QVERIFY(w->isVisible());
    QVERIFY(w->Session().check_flag());
    QCOMPARE(stored(person, "names/name[0]"), before);
    QCOMPARE(page->edit->text(), QStringLiteral("Checked Name"));
    w->CloseWithoutCheckButton()->click();
    turn();
    QCOMPARE(frame_->Registry().open_count(), 0);
    QCOMPARE(stored(person, "names/name[0]"), std::string("Checked Name"));
  }

  // A new person committed without a name: the close asks whether he goes;
  // No keeps the window, Yes deletes him through the main frame's delete.
  void unnamedNewPersonIsAskedForAtClose() {
    frame_->OnCommand(cmd::kNewPerson);
    auto* w = dynamic_cast<CPersonDataDlg*>(frame_->Registry().person_window(0));
    QVERIFY(w);
    const int person = w->record_id();
    names_of(w)->model.sex = "female";
    w->ApplyChanges();
    turn();
    QVERIFY(exists(person));
    QVERIFY(frame_->ChildView()->Persons()->FindRowById(person) >= 0);
    host_->answers = {core::Answer::No, core::Answer::Yes};
    QVERIFY(!w->OnClose());
    QCOMPARE(host_->messages.size(), size_t(1));
    QCOMPARE(QString::fromStdU16String(host_->messages[0]), qtext::text(txt::kNoNameRemovePerson));
    QVERIFY(exists(person));
    QVERIFY(w->OnClose());
    turn();
    QVERIFY(!exists(person));
    QCOMPARE(frame_->ChildView()->Persons()->FindRowById(person), -1);
    QCOMPARE(frame_->Registry().open_count(), 0);
    QVERIFY(check_family_invariants(testdb::app().doc).empty());
  }

  // File, Exit with that window open and No to its question: the main
  // window stays open and usable with its database, as the question
  // promised; Yes then lets the program close.
  void refusedExitLeavesTheMainWindowOpen() {
    frame_->show();
    frame_->OnCommand(cmd::kNewPerson);
    auto* w = dynamic_cast<CPersonDataDlg*>(frame_->Registry().person_window(0));
    QVERIFY(w);
    const int person = w->record_id();
    names_of(w)->model.sex = "male";
    w->ApplyChanges();
    turn();
    QVERIFY(exists(person));
    host_->answers = {core::Answer::No};
    frame_->OnCommand(cmd::kExit);
    turn();
    QCOMPARE(host_->messages.size(), size_t(1));
    QVERIFY(frame_->isVisible());
    QVERIFY(testdb::app().is_open());
    QCOMPARE(frame_->Registry().person_window(0), static_cast<shellwin::RecordWindow*>(w));
    host_->answers.push_back(core::Answer::Yes);
    QVERIFY(frame_->close());
    turn();
    QVERIFY(!frame_->isVisible());
    QVERIFY(!testdb::app().is_open());
  }

  // A commit that fails says why and keeps the edit for the next cycle.
  void failingCommitKeepsTheEditAndSaysWhy() {
    const int person = persons()[6];
    auto* w = open(person);
    const std::string before = stored(person, "names/name[0]");
    names_of(w)->edit->setText(QStringLiteral("Kept Edit"));
    w->ApplyChanges();
    {
      AllCursorsTaken taken(testdb::app().doc);
      turn();
    }
    QCOMPARE(host_->messages.size(), size_t(1));
    QVERIFY(!host_->messages[0].empty());
    QCOMPARE(stored(person, "names/name[0]"), before);
    QCOMPARE(names_of(w)->edit->text(), QStringLiteral("Kept Edit"));
    QVERIFY(w->Session().working().root_has_diff_marks(0));
    w->ApplyChanges();
    turn();
    QCOMPARE(stored(person, "names/name[0]"), std::string("Kept Edit"));
    QVERIFY(check_family_invariants(testdb::app().doc).empty());
  }

  // Sixteen windows, placed in cascade; the seventeenth is refused with the
  // message; closing one makes room.
  void sixteenWindowsAtMost() {
    const std::vector<int> all = persons();
    std::vector<CPersonDataDlg*> windows;
    for (int i = 0; i < shellwin::WindowRegistry::kPersonSlots; ++i) windows.push_back(open(all[i]));
    QCOMPARE(windows[3]->pos() - windows[0]->pos(), QPoint(60, 60));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const editing::WindowPlace first = editing::person_window_place(area.x(), area.y(), area.width(), area.height(),
                                                                    windows[0]->width(), windows[0]->height(), 0);
    QCOMPARE(windows[0]->pos(), QPoint(first.x, first.y));
    QVERIFY(host_->messages.empty());
    QCOMPARE(frame_->OpenPersonWindow(all[16]), nullptr);
    QCOMPARE(host_->messages.size(), size_t(1));
    QCOMPARE(QString::fromStdU16String(host_->messages[0]), qtext::text(txt::kTooManyWindows));
    // An open person comes to the front instead.
    QCOMPARE(frame_->OpenPersonWindow(all[2]), static_cast<shellwin::RecordWindow*>(windows[2]));
    QVERIFY(windows[4]->OnClose());
    turn();
    QVERIFY(dynamic_cast<CPersonDataDlg*>(frame_->OpenPersonWindow(all[16])));
    QCOMPARE(frame_->Registry().person_window(4)->record_id(), all[16]);
  }

  // A language switch relabels an open window: tabs, menus, buttons, pages.
  void languageSwitchRelabelsTheWindow() {
    auto* w = open(persons()[2]);
    const int before = names_of(w)->relocalised;
    QCOMPARE(w->Tabs()->tabText(0), builtin(txt::kNames, 0));
    uitext::select(1);
    RelocaliseAllWindows();
    QCOMPARE(w->Tabs()->tabText(0), builtin(txt::kNames, 1));
    QCOMPARE(w->Tabs()->tabText(1), builtin(txt::kFamilies, 1));
    QCOMPARE(w->MenuBar()->actions().at(0)->text(), builtin(txt::kFileMenu, 1));
    QCOMPARE(w->CloseButton()->text(), qtext::menu_label(txt::kPersonClose));
    QVERIFY(w->CloseButton()->text() != builtin(txt::kPersonClose, 0).section(QLatin1Char('\n'), 0, 0));
    QVERIFY(names_of(w)->relocalised > before);
    uitext::select(0);
    RelocaliseAllWindows();
    QCOMPARE(w->Tabs()->tabText(0), builtin(txt::kNames, 0));
  }

  // A problem's jump lands in the grid of the problem on its row: from the
  // database check's list (the person's window opens there) and from the
  // person window's own list, which goes once the problem is mended. The
  // person has an adoptive father and then a natural "father" who is a
  // woman: the problem is in the second row of the fathers grid.
  void jumpLandsOnTheProblemsRow() {
    frame_->Registry().make_person = [this](int id, int slot) -> shellwin::RecordWindow* {
      return CPersonDataDlg::Open(*frame_, id, slot);
    };
    const auto made = [](const char16_t* name, int sex) {
      picker::NewPerson p;
      p.name.full = name;
      p.sex_text_id = sex;
      int id = 0;
      return picker::commit_new_person(testdb::app(), p, &id, nullptr) == 0 ? id : 0;
    };
    const int child = made(u"Tamas Teszt", txt::kSexMale);
    const int adopter = made(u"Adam Teszt", txt::kSexMale);
    const int woman = made(u"Fanni Teszt", txt::kSexFemale);
    QVERIFY(child > 0 && adopter > 0 && woman > 0);
    xml& doc = testdb::app().doc;
    const std::string fathers = xml::format_path("Family/persons/person[id=%d]/fathers", child);
    QCOMPARE(doc.append(0, fathers.c_str()), 0);
    for (int father : {adopter, woman}) {
      QCOMPARE(doc.append(0, (fathers + "/father").c_str()), 0);
      const std::string entry = fathers + xml::format_path("/father[%d]", father == adopter ? 0 : 1);
      QCOMPARE(doc.set_int(0, entry.c_str(), father), 0);
    }
    QCOMPARE(doc.set_attr(0, (fathers + "/father[0]/type").c_str(), "adopted"), 0);

    const auto lands_on_the_woman = [&](CPersonDataDlg* w, const char* how) {
      QVERIFY2(w, how);
      auto* names = dynamic_cast<CPDNamesDlg*>(w->Tabs()->currentWidget());
      QVERIFY2(names, how);
      CPersonGridWnd* grid = names->ParentsGrid(true);
      QVERIFY2(w->focusWidget() == grid, how);
      QCOMPARE(grid->FocusedRow(), 1);
      QCOMPARE(names->Model().fathers.at(1).id, woman);
    };

    // From the database check's list.
    xml errors;
    QCOMPARE(dbcheck::check_persons(testdb::app(), errors, [](int) { return false; }), dbcheck::Outcome::kDone);
    int found = -1;
    for (int row = 0; row < dbcheck::error_count(errors); ++row) {
      const dbcheck::Problem p = dbcheck::problem_at(errors, row);
      if (p.person == child && p.code == person::kFatherNotMale) found = row;
    }
    QVERIFY(found >= 0);
    CErrorListDlg checked(
        &errors,
        [this](int person, int page, int control, int row) {
          checkcmd::JumpToProblem(*frame_, person, page, control, row);
        },
        frame_.get());
    checked.JumpToError(found);
    turn();
    auto* w = dynamic_cast<CPersonDataDlg*>(frame_->Registry().person_window(0));
    lands_on_the_woman(w, "from the database check");

    // From the window's own list: an edit is checked, then the user is on
    // another page.
    auto* names = static_cast<CPDNamesDlg*>(w->Pages().at(0));
    names->Model().names.at(0).note = u"checked again";
    w->ApplyChanges();
    turn();
    CErrorListDlg* list = w->ProblemsWindow();
    QVERIFY(list);
    QVERIFY(list->isVisible());
    QVERIFY(list->JumpButton()->isVisible());
    QCOMPARE(list->RowCount(), 1);
    QCOMPARE(list->CellText(0, 0), qtext::text(txt::kOnlyMalesFathers));
    w->ShowPage(txt::kFamilies);
    list->Grid()->setCurrentCell(0, 0);
    list->JumpButton()->click();
    turn();
    lands_on_the_woman(w, "from the window's list");

    // Mended: the woman is no father; the list goes.
    names->Model().fathers.erase(names->Model().fathers.begin() + 1);
    w->ApplyChanges();
    turn();
    QVERIFY(!w->ProblemsWindow() || !w->ProblemsWindow()->isVisible());
    QCOMPARE(stored(child, "fathers/father[1]"), std::string());
  }

  // In the longest language every page's tab is in sight.
  void everyTabFitsInEveryLanguage() {
    frame_->Registry().make_person = [this](int id, int slot) -> shellwin::RecordWindow* {
      return CPersonDataDlg::Open(*frame_, id, slot);
    };
    auto* w = open(persons()[2]);
    QVERIFY(w);
    for (int language : {0, 1, 2, 3}) {
      uitext::select(language);
      RelocaliseAllWindows();
      turn();
      w->resize(w->minimumSizeHint());
      turn();
      QTabBar* bar = w->Tabs()->tabBar();
      const QRect last = bar->tabRect(bar->count() - 1);
      QVERIFY2(last.right() <= bar->width() && last.right() <= w->Tabs()->width(),
               qPrintable(QStringLiteral("language %1").arg(language)));
    }
    uitext::select(0);
    RelocaliseAllWindows();
  }

  // Window A takes a father away from his child; the father's window B, with
  // a name typed but not applied, is refreshed by A's commit and keeps the
  // name; B's commit then stores it, and the family stays sound.
  void anotherWindowsCommitKeepsThePendingEdit() {
    const auto [child, father] = child_with_father();
    QVERIFY(child > 0);
    auto* a = open(child);
    auto* b = open(father);
    NamePage* bp = names_of(b);
    bp->edit->setText(QStringLiteral("Pending Father"));
    // A drops the father through its rows.
    NamePage* ap = names_of(a);
    QVERIFY(!ap->model.fathers.empty());
    ap->model.fathers.clear();
    a->ApplyChanges();
    turn();
    QVERIFY(stored(child, "fathers/father").empty());
    QVERIFY(check_family_invariants(testdb::app().doc).empty());
    // B followed: the father has no such child any more, and the edit stays.
    QCOMPARE(bp->edit->text(), QStringLiteral("Pending Father"));
    QVERIFY(b->Session().working().root_has_diff_marks(0));
    QVERIFY(!stored(father, "names/name[0]").empty());
    QVERIFY(stored(father, "names/name[0]") != "Pending Father");
    b->ApplyChanges();
    turn();
    QCOMPARE(stored(father, "names/name[0]"), std::string("Pending Father"));
    QVERIFY(check_family_invariants(testdb::app().doc).empty());
    // A change made elsewhere (a new father for the child) reaches A too.
    focus(child);
    frame_->OnCommand(cmd::kNewFather);
    turn();
    QCOMPARE(ap->model.fathers.size(), size_t(1));
  }

  // Two windows on one person (the registry keeps one; the second is made
  // outright and hears of commits through the change notice): the first
  // drops the father, the second has a name typed meanwhile. The second
  // follows without losing its name, and its commit stores the name without
  // bringing the father back.
  void secondWindowOnTheSamePersonKeepsItsPendingEdit() {
    const auto [child, father] = child_with_father();
    QVERIFY(child > 0);
    auto* a = open(child);
    std::unique_ptr<CPersonDataDlg> b(new CPersonDataDlg(testdb::app(), child, 1, frame_.get(), test_pages));
    names_of(b.get())->edit->setText(QStringLiteral("Typed In B"));
    names_of(a)->model.fathers.clear();
    a->ApplyChanges();
    turn();
    QVERIFY(stored(child, "fathers/father").empty());
    QCOMPARE(names_of(b.get())->edit->text(), QStringLiteral("Typed In B"));
    QVERIFY(names_of(b.get())->model.fathers.empty());
    b->ApplyChanges();
    turn();
    QCOMPARE(stored(child, "names/name[0]"), std::string("Typed In B"));
    QVERIFY(stored(child, "fathers/father").empty());
    QVERIFY(stored(father, "children/child").find(std::to_string(child)) == std::string::npos);
    QVERIFY(check_family_invariants(testdb::app().doc).empty());
    // A follows B's commit in turn.
    QCOMPARE(names_of(a)->edit->text(), QStringLiteral("Typed In B"));
    QVERIFY(b->OnClose());
    turn();
    static_cast<void>(b.release());  // deleted by its close
  }

  // Three requests before the loop turns: one cycle. A request made during
  // the cycle (by a refill) is taken along. A window closed or deleted with
  // a cycle queued runs none.
  void applyRequestsCoalesceAndDieWithTheWindow() {
    const std::vector<int> all = persons();
    auto* w = open(all[8]);
    names_of(w)->edit->setText(QStringLiteral("Once Named"));
    w->ApplyChanges();
    w->ApplyChanges();
    w->ApplyChanges();
    QCOMPARE(w->Cycles(), 0);
    turn();
    turn();
    QCOMPARE(w->Cycles(), 1);
    QCOMPARE(stored(all[8], "names/name[0]"), std::string("Once Named"));

    // Closed with a cycle queued: the close commits, the cycle never runs.
    names_of(w)->edit->setText(QStringLiteral("Named At Close"));
    w->ApplyChanges();
    const int cycles = w->Cycles();
    QVERIFY(w->OnClose());
    QPointer<CPersonDataDlg> gone(w);
    turn();
    // Kept as the spare, hidden, or deleted: no cycle ran either way.
    QVERIFY(!gone || (gone == CPersonDataDlg::Spare() && !gone->isVisible() && gone->Cycles() <= cycles));
    QCOMPARE(stored(all[8], "names/name[0]"), std::string("Named At Close"));

    // Deleted outright with a cycle queued: nothing runs, the slot is free.
    auto* d = open(all[9]);
    names_of(d)->edit->setText(QStringLiteral("Never Applied"));
    d->ApplyChanges();
    delete d;
    turn();
    QVERIFY(stored(all[9], "names/name[0]") != "Never Applied");
    QCOMPARE(frame_->Registry().open_count(), 0);
  }

  // A closed window becomes the spare once the loop turns: hidden, with
  // nothing of its person left (typed text, caption, page, size, state).
  // The next window takes it and is the window a fresh one would be; a new
  // person gets a new id through it, and the spare goes with the database.
  // When a spare waits already, a closed window is deleted.
  void closedWindowLeavesASpareTheNextOpenTakes() {
    const std::vector<int> all = persons();
    QPointer<CPersonDataDlg> first(open(all[4]));
    QPointer<CPersonDataDlg> second(open(all[6]));
    QVERIFY(first && second);
    const QSize fresh_size = first->size();
    names_of(first)->edit->setText(QStringLiteral("Typed In The First"));
    first->Tabs()->setCurrentIndex(1);
    first->resize(fresh_size + QSize(300, 200));
    first->showMaximized();
    QVERIFY(first->OnCloseWithoutCheck());
    turn();
    QPointer<CPersonDataDlg> spare(CPersonDataDlg::Spare());
    QVERIFY(spare);
    QCOMPARE(spare.data(), first.data());
    QVERIFY(!spare->isVisible());
    QCOMPARE(frame_->Registry().open_count(), 1);
    QCOMPARE(spare->record_id(), editing::PersonEditSession::kNoPerson);
    QVERIFY(names_of(spare)->edit->text().isEmpty());
    QCOMPARE(spare->windowTitle(), qtext::text(txt::kPersonalData));
    QCOMPARE(spare->Tabs()->currentIndex(), 0);
    QCOMPARE(spare->windowState(), Qt::WindowNoState);
    QCOMPARE(spare->size(), fresh_size);

    // A second window closed while the spare waits is deleted.
    QVERIFY(second->OnCloseWithoutCheck());
    turn();
    QVERIFY(!second);
    QCOMPARE(CPersonDataDlg::Spare(), spare.data());

    QPointer<CPersonDataDlg> w(open(all[5]));
    QCOMPARE(w.data(), spare.data());
    QVERIFY(!CPersonDataDlg::Spare());
    QVERIFY(w->isVisible());
    QCOMPARE(w->Tabs()->currentIndex(), 0);
    QCOMPARE(w->windowTitle(), QString::fromStdString(stored(all[5], "names/name[0]")));
    QCOMPARE(names_of(w)->edit->text(), w->windowTitle());
    // It edits and commits as any window.
    names_of(w)->edit->setText(QStringLiteral("Named Through The Spare"));
    w->ApplyChanges();
    turn();
    QCOMPARE(stored(all[5], "names/name[0]"), std::string("Named Through The Spare"));
    QCOMPARE(w->windowTitle(), QStringLiteral("Named Through The Spare"));
    QVERIFY(w->OnClose());
    turn();

    // A new person through the spare: the same window again.
    QVERIFY(w);
    QCOMPARE(CPersonDataDlg::Spare(), w.data());
    frame_->OnCommand(cmd::kNewPerson);
    auto* fresh = dynamic_cast<CPersonDataDlg*>(frame_->Registry().person_window(0));
    QVERIFY(fresh);
    QVERIFY(fresh->record_id() > 0 && !exists(fresh->record_id()));
    QVERIFY(fresh->Session().is_new_person());
    QCOMPARE(fresh->windowTitle(), qtext::text(txt::kPersonalData));
    QVERIFY(names_of(fresh)->edit->text().isEmpty());
    QVERIFY(fresh->OnCloseWithoutCheck());
    turn();

    spare = CPersonDataDlg::Spare();
    QVERIFY(spare);
    QVERIFY(frame_->CloseDatabase(0));
    turn();
    QVERIFY(!spare);
    QVERIFY(!CPersonDataDlg::Spare());

    // A window closed just before its database is not kept for the next one.
    QVERIFY(frametest::open_family(*frame_, home_.path() + QStringLiteral("/family%1.qvn").arg(++databases_)));
    QPointer<CPersonDataDlg> last(open(persons()[2]));
    QVERIFY(last && last->OnCloseWithoutCheck());
    QVERIFY(frame_->CloseDatabase(0));
    turn();
    QVERIFY(!last);
    QVERIFY(!CPersonDataDlg::Spare());
  }

  // With the program's own pages: the window a closed one becomes is the
  // window a new spare would be, and a person opened through it is shown as
  // a new window shows him. Nothing of the person it showed is left.
  void keptWindowShowsWhatANewOneShows() {
    frame_->Registry().make_person = [this](int id, int slot) -> shellwin::RecordWindow* {
      return CPersonDataDlg::Open(*frame_, id, slot);
    };
    int shown = 0, next = 0;
    for (const ChartNode& node : testdb::app().graph.nodes) {
      if (node.person_id <= 0 || node.father < 0 || node.mother < 0) continue;
      if (stored(node.person_id, "couples/couple").empty()) continue;
      (shown ? next : shown) = node.person_id;
      if (next) break;
    }
    QVERIFY(shown && next);
    QPointer<CPersonDataDlg> first(open(shown));
    QVERIFY(first);
    first->Tabs()->setCurrentIndex(first->Tabs()->count() - 1);
    QVERIFY(first->OnCloseWithoutCheck());
    turn();
    QCOMPARE(CPersonDataDlg::Spare(), first.data());
    const QStringList kept = contents(first);

    delete first.data();
    CPersonDataDlg::PrepareSpare(*frame_, CreatePersonPages);
    QPointer<CPersonDataDlg> made(CPersonDataDlg::Spare());
    QVERIFY(made);
    QCOMPARE(contents(made), kept);

    // The same person through the kept window and through a new one.
    CPersonDataDlg* through_kept = open(next);
    QCOMPARE(through_kept, made.data());
    const QStringList shown_kept = contents(through_kept);
    QVERIFY(shown_kept != kept);
    QVERIFY(through_kept->OnCloseWithoutCheck());
    turn();
    delete CPersonDataDlg::Spare();
    QVERIFY(!CPersonDataDlg::Spare());
    CPersonDataDlg* fresh = open(next);
    QVERIFY(fresh && !made);
    QCOMPARE(contents(fresh), shown_kept);
    QVERIFY(fresh->OnCloseWithoutCheck());
    turn();
  }

  // Leaving a page stores it; a page that cannot be stored stays shown; the
  // new page is entered after the switch; a person dragged over a tab shows
  // it, other data does not.
  void tabContainerStoresOnLeaveAndFollowsPersonDrags() {
    auto* w = open(persons()[10]);
    NamePage* names = names_of(w);
    auto* other = static_cast<EmptyPage*>(w->Pages().at(1));
    names->edit->setText(QStringLiteral("Stored On Leave"));
    const int stores = names->stores;
    w->Tabs()->setCurrentIndex(1);
    QCOMPARE(w->Tabs()->currentIndex(), 1);
    QVERIFY(names->stores > stores);
    QCOMPARE(other->entered, 1);
    QCOMPARE(w->Session().shown_page(), 1);
    QVERIFY(w->Session().working().root_has_diff_marks(0));  // stored, not committed
    QVERIFY(stored(persons()[10], "names/name[0]") != "Stored On Leave");

    w->Tabs()->setCurrentIndex(0);
    names->refuse_leave = true;
    w->Tabs()->setCurrentIndex(1);
    QCOMPARE(w->Tabs()->currentIndex(), 0);
    QCOMPARE(w->Session().shown_page(), 0);
    QCOMPARE(host_->messages.size(), size_t(1));
    names->refuse_leave = false;

    QTabBar* bar = w->Tabs()->tabBar();
    const QPoint over = bar->tabRect(1).center();
    for (const bool person : {false, true}) {
      QMimeData data;
      if (person) {
        data.setData(QLatin1String(clipformat::kPerson), clipformat::person_payload(persons()[1]));
      } else {
        data.setText(QStringLiteral("not a person"));
      }
      QDragEnterEvent enter(over, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(bar, &enter);
      QCOMPARE(w->Tabs()->currentIndex(), person ? 1 : 0);
    }
  }

  // Copy and Paste go to the focused grid that copies or takes persons,
  // with the person payload; without one they stay disabled.
  void copyAndPasteOfPersons() {
    const std::vector<int> all = persons();
    auto* w = open(all[11]);
    w->show();
    w->activateWindow();
    auto* page = static_cast<EmptyPage*>(w->Pages().at(1));
    w->Tabs()->setCurrentIndex(1);
    page->field->copied = all[12];
    page->field->setFocus();
    QApplication::setActiveWindow(w);
    w->UpdateCommands();
    QVERIFY(w->Action(txt::kPersonCopy)->isEnabled());
    w->Action(txt::kPersonCopy)->trigger();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    QVERIFY(data && data->hasFormat(QLatin1String(clipformat::kPerson)));
    QCOMPARE(clipformat::person_from_payload(data->data(QLatin1String(clipformat::kPerson))), all[12]);
    // The grid does not take the person it copies; another it does.
    w->UpdateCommands();
    QVERIFY(!w->Action(txt::kPersonPaste)->isEnabled());
    auto* other = new QMimeData;
    other->setData(QLatin1String(clipformat::kPerson), clipformat::person_payload(all[13]));
    QApplication::clipboard()->setMimeData(other);
    QVERIFY(w->Action(txt::kPersonPaste)->isEnabled());
    w->Action(txt::kPersonPaste)->trigger();
    QCOMPARE(page->field->pasted, std::vector<int>{all[13]});
    // The names page has no such grid.
    w->Tabs()->setCurrentIndex(0);
    names_of(w)->edit->setFocus();
    w->UpdateCommands();
    QVERIFY(!w->Action(txt::kPersonCopy)->isEnabled());
    QVERIFY(!w->Action(txt::kPersonPaste)->isEnabled());
  }

  // Set default picture imports the chosen file into the store and commits
  // it; Remove releases it; Remove is enabled only while there is one.
  void defaultPictureIsSetAndRemoved() {
    const int person = persons()[12];
    auto* w = open(person);
    QVERIFY(!w->Action(txt::kRemoveDefaultPicture)->isEnabled());
    const QString picture = home_.path() + QStringLiteral("/portrait.png");
    {
      QFile file(picture);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("not really a picture");
    }
    {
      osutil::FakeUi ui;
      ui.answers.push_back(std::vector<std::u16string>{qtext::us(picture)});
      w->Action(txt::kSetDefaultPicture)->trigger();
      turn();
    }
    const std::string stored_name = stored(person, "defpic/rname");
    QVERIFY(!stored_name.empty());
    QVERIFY(QFile::exists(qtext::qs(testdb::app().mmfiles_dir) + QLatin1Char('/') +
                          QString::fromStdString(stored_name).replace(QLatin1Char('\\'), QLatin1Char('/'))));
    QVERIFY(w->Action(txt::kRemoveDefaultPicture)->isEnabled());
    w->Action(txt::kRemoveDefaultPicture)->trigger();
    turn();
    QVERIFY(stored(person, "defpic/rname").empty());
    QVERIFY(!w->Action(txt::kRemoveDefaultPicture)->isEnabled());
    QVERIFY(check_family_invariants(testdb::app().doc).empty());
  }

  // The sheets and the charts go to the installed viewers with the window's
  // person, once he is stored; without a chart viewer the charts stay
  // disabled.
  void sheetsAndChartsCommands() {
    std::vector<std::pair<int, int>> shown;
    CPersonDataDlg::SetSheetViewer(
        [&shown](family::Database&, QWidget*, int command, int person) { shown.emplace_back(command, person); });
    const int person = persons()[14];
    auto* w = open(person);
    const int charts[] = {cmd::kAncestors,
                          cmd::kAncestorsAndTheirFamilies,
                          cmd::kAncestorsAndTheirGenera,
                          cmd::kDescendants,
                          cmd::kGenus,
                          cmd::kRelationship};
    for (int chart : charts) QVERIFY(!w->Action(chart)->isEnabled());
    std::vector<std::pair<int, int>> charted;
    CPersonDataDlg::SetChartViewer([&charted](family::Database&, CMainFrame*, QWidget*, int command, int id) {
      charted.emplace_back(command, id);
    });
    w->UpdateCommands();
    for (int chart : charts) {
      QVERIFY(w->Action(chart)->isEnabled());
      w->Action(chart)->trigger();
    }
    CPersonDataDlg::SetChartViewer(nullptr);
    QCOMPARE(charted.size(), std::size(charts));
    for (size_t k = 0; k < charted.size(); ++k) QCOMPARE(charted[k], std::make_pair(charts[k], person));
    for (int sheet : {cmd::kPersonSheet, cmd::kFamilyGroupSheet}) {
      QVERIFY(w->Action(sheet)->isEnabled());
      w->Action(sheet)->trigger();
    }
    QCOMPARE(shown, (std::vector<std::pair<int, int>>{{cmd::kPersonSheet, person}, {cmd::kFamilyGroupSheet, person}}));
    // A new person has no sheet until he is committed.
    frame_->OnCommand(cmd::kNewPerson);
    auto* fresh = dynamic_cast<CPersonDataDlg*>(frame_->Registry().person_window(1));
    QVERIFY(fresh);
    QVERIFY(!fresh->Action(cmd::kPersonSheet)->isEnabled());
    names_of(fresh)->edit->setText(QStringLiteral("Sheet Person"));
    fresh->ApplyChanges();
    turn();
    QVERIFY(fresh->Action(cmd::kPersonSheet)->isEnabled());
    CPersonDataDlg::SetSheetViewer(nullptr);
    fresh->UpdateCommands();
    QVERIFY(!fresh->Action(cmd::kPersonSheet)->isEnabled());
    QVERIFY(fresh->OnCloseWithoutCheck());
  }

  // New father: his window opens in front on the names, so he is named at once.
  void newFatherIsNamedAtOnce() {
    const int child = person_without_parents();
    QVERIFY(child > 0);
    focus(child);
    frame_->OnCommand(cmd::kNewFather);
    auto* w = dynamic_cast<CPersonDataDlg*>(frame_->Registry().person_window(0));
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QCOMPARE(w->Tabs()->currentIndex(), 0);
    const int father = w->record_id();
    QCOMPARE(stored(child, "fathers/father"), std::to_string(father));
    names_of(w)->edit->setText(QStringLiteral("New Father"));
    emit names_of(w)->edit->editingFinished();
    turn();
    QCOMPARE(stored(father, "names/name[0]"), std::string("New Father"));
    QVERIFY(check_family_invariants(testdb::app().doc).empty());
  }

  // In an empty new database New person is enabled and makes the first person.
  void firstPersonOfAnEmptyDatabase() {
    QVERIFY(frame_->CloseDatabase(0));
    const std::u16string path = qtext::us(home_.path() + QStringLiteral("/empty.qvn"));
    QCOMPARE(newdb::create_database(path).code, 0);
    QVERIFY(frame_->OpenDatabase(qtext::qs(path)));
    QVERIFY(persons().empty());
    QVERIFY(frame_->Commands().action(cmd::kNewPerson)->isEnabled());
    frame_->Commands().action(cmd::kNewPerson)->trigger();
    auto* w = dynamic_cast<CPersonDataDlg*>(frame_->Registry().person_window(0));
    QVERIFY(w);
    names_of(w)->edit->setText(QStringLiteral("First Person"));
    QVERIFY(w->OnCloseWithoutCheck());
    turn();
    QCOMPARE(persons().size(), size_t(1));
    QCOMPARE(stored(persons()[0], "names/name[0]"), std::string("First Person"));
    QVERIFY(frame_->ChildView()->Persons()->FindRowById(persons()[0]) >= 0);
  }

  // The summary above the pages shows the committed person and follows his
  // commits; the information window shows a person outside a person
  // window, is retargeted, follows commits made elsewhere and opens again
  // where the last one was left.
  void infoPanelAndInformationWindow() {
    const int person = persons()[4];
    auto* w = open(person);
    QVERIFY(w && w->InfoPanel());
    QCOMPARE(w->InfoPanel()->PersonId(), person);
    NamePage* page = names_of(w);
    page->edit->setText(QStringLiteral("Summary Sandor"));
    emit page->edit->editingFinished();
    turn();
    QVERIFY(w->InfoPanel()->Html().contains(QStringLiteral("Summary Sandor")));

    frame_->Registry().make_info = [this](int id) -> shellwin::RecordWindow* {
      return new CPersonInfoWnd(id, frame_.get());
    };
    // A person window showing him comes up instead.
    frame_->ShowPersonInfo(person);
    QCOMPARE(frame_->Registry().info_window(), nullptr);

    const int other = persons()[8];
    frame_->ShowPersonInfo(other);
    auto* info = dynamic_cast<CPersonInfoWnd*>(frame_->Registry().info_window());
    QVERIFY(info);
    QCOMPARE(info->record_id(), other);
    QVERIFY(info->Panel()->Html().contains(QString::fromStdString(stored(other, "names/name[0]"))));
    QVERIFY(info->Panel()->CloseButton());
    // Retargeted, not a second window; it follows the person window's commit.
    frame_->ShowPersonInfo(persons()[9]);
    QCOMPARE(frame_->Registry().info_window(), static_cast<shellwin::RecordWindow*>(info));
    QCOMPARE(info->record_id(), persons()[9]);
    info->show_record(person);
    page->edit->setText(QStringLiteral("Summary Sandor Jr"));
    emit page->edit->editingFinished();
    turn();
    QVERIFY(info->Panel()->Html().contains(QStringLiteral("Summary Sandor Jr")));
    QVERIFY(w->OnClose());
    turn();

    // Closed by its button: gone from the registry; the next opens where it was.
    info->move(123, 77);
    info->Panel()->CloseButton()->click();
    turn();
    QCOMPARE(frame_->Registry().info_window(), nullptr);
    frame_->ShowPersonInfo(other);
    info = dynamic_cast<CPersonInfoWnd*>(frame_->Registry().info_window());
    QVERIFY(info);
    QCOMPARE(info->pos(), QPoint(123, 77));
    // The database's close takes it along.
    QVERIFY(frame_->CloseDatabase(0));
    turn();
    QCOMPARE(frame_->Registry().info_window(), nullptr);
    QVERIFY(frame_->OpenDatabase(home_.path() + QStringLiteral("/family%1.qvn").arg(databases_)));
  }

 private:
  CPersonDataDlg* open(int person) {
    auto* w = dynamic_cast<CPersonDataDlg*>(frame_->OpenPersonWindow(person));
    return w && w->record_id() == person ? w : nullptr;
  }
  std::vector<int> persons() { return frametest::persons(); }
  int person_without_parents() { return frametest::person_without_parents(); }
  // A woman who is none of the person's parents, children or partners.
  int woman_unrelated_to(int person) {
    const ChartGraph& graph = testdb::app().graph;
    const int node = graph.id_map.find(person);
    for (const ChartNode& other : graph.nodes) {
      if (other.person_id <= 0 || other.person_id == person || stored(other.person_id, "sex") != "female") continue;
      const int index = graph.id_map.find(other.person_id);
      const ChartNode& me = graph.nodes.at(static_cast<size_t>(node));
      if (me.mother == index || other.father == node || other.mother == node) continue;
      if (!stored(other.person_id, "couples/couple").empty()) continue;
      return other.person_id;
    }
    return 0;
  }
  std::pair<int, int> child_with_father() {
    const ChartGraph& graph = testdb::app().graph;
    for (const ChartNode& node : graph.nodes) {
      if (node.person_id > 0 && node.father >= 0 && !stored(node.person_id, "fathers/father").empty())
        return {node.person_id, graph.nodes.at(static_cast<size_t>(node.father)).person_id};
    }
    return {0, 0};
  }
  void focus(int person) { frametest::focus(*frame_, person); }

  QTemporaryDir home_;
  FrameParts parts_;
  int databases_ = 0;
  std::unique_ptr<model::FakeHost> host_;
  std::unique_ptr<CMainFrame> frame_;
};

QTEST_MAIN(PersonWindowTest)
#include "person_window_test.moc"
