// The main frame's person commands offscreen, through the core: new
// relatives open their windows, copy and delete keep the clipboard true,
// a window that is editing the person is closed first or keeps him, and a
// merge closes the merged person's windows. The two-person chooser and its
// information panels.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <vector>

#include "editing/person_ops.h"
#include "editing/ui/person_commands.h"
#include "editing/ui/select2_person_dlg.h"
#include "model/database.h"
#include "model/family.h"
#include "shell/ui/child_view.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/persons_grid.h"
#include "shell/ui/qt_host.h"
#include "shell/ui/qt_text.h"
#include "tests/editing/ui/frame_family.h"
#include "tests/model/family_builder.h"
#include "tests/shell/ui/ui_test_env.h"
#include "tests/support/app_database.h"
#include "tests/support/fake_host.h"

namespace {

using uitest::FakeRecordWindow;

// Looks the id up in the document itself, not in the grid or the index, so a test sees whether the
// data really changed.
bool exists(int person) {
  return testdb::app().doc.exists(0, xml::format_path("Family/persons/person[id=%d]", person).c_str());
}

// Gives 0 both when the clipboard is empty and when it holds other formats, so the tests read 0 as
// "no person there".
int clipboard_person() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (!data || !data->hasFormat(QLatin1String(clipformat::kPerson))) return 0;
  return clipformat::person_from_payload(data->data(QLatin1String(clipformat::kPerson)));
}

// QClipboard takes ownership of the QMimeData, which is why it is allocated here and never
// deleted.
void put_on_clipboard(const QByteArray& payload) {
  auto* data = new QMimeData;
  data->setData(QLatin1String(clipformat::kPerson), payload);
  QApplication::clipboard()->setMimeData(data);
}

}  // namespace

// Each test gets its own host, frame and database file, made in init() and taken down in
// cleanup(). The temporary folder, the registered frame parts and the file counter live as long as
// the test object. Commands run through the frame or personcmd, and results are read back from the
// document, the clipboard, the window registry and the host's messages.
class PersonCommandsTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this once, before the first init(). The commands must be in parts_ by then,
  // because every frame is constructed from it.
  void initTestCase() {
    QVERIFY(home_.isValid());
    uitest::use_private_home(home_.path());
    RegisterPersonCommands(parts_);
  }

  void init() {
    host_ = std::make_unique<model::FakeHost>();
    frame_ = std::make_unique<CMainFrame>(testdb::app(), parts_);
    frame_->OnCreate();
    // The counter goes up before use, so the tests open family1.qvn, family2.qvn and so on, and
    // none meets a file an earlier one changed.
    QVERIFY(frametest::open_family(*frame_, home_.path() + QStringLiteral("/family%1.qvn").arg(++databases_)));
    // Opening builds the person index the commands' enabling reads.
    QCOMPARE(testdb::app().graph.node_count(), static_cast<int>(persons().size()));
    // Person windows are replaced by fakes that the test owns, so a test can make one refuse to
    // close.
    frame_->Registry().make_person = [this](int id, int) { return keep(id); };
  }

  // The order matters: the database is closed while the frame exists, and the fake windows are
  // freed only after the frame, whose registry was handed plain pointers to them.
  void cleanup() {
    if (frame_) QVERIFY(frame_->CloseDatabase(0));
    frame_.reset();
    windows_.clear();
    host_.reset();
  }

  void newParentsOpenFatherThenMother() {
    const int child = person_without_parents();
    QVERIFY(child > 0);
    focus(child);
    const std::vector<int> before = persons();
    frame_->OnCommand(20231);
    const std::vector<int> after = persons();
    QCOMPARE(after.size(), before.size() + 2);
    // Their windows, father first.
    QCOMPARE(frame_->Registry().open_count(), 2);
    // The registry lists windows in the order they were opened, so index 0 is the father and index
    // 1 the mother; the sex checks below confirm it.
    const int father = frame_->Registry().person_window(0)->record_id();
    const int mother = frame_->Registry().person_window(1)->record_id();
    QCOMPARE(read(father, "sex"), std::string("male"));
    // The index follows the change: the child's node has both parents now.
    const ChartGraph& graph = testdb::app().graph;
    QVERIFY(graph.id_map.find(father) >= 0 && graph.id_map.find(mother) >= 0);
    // A node's father and mother are positions in the graph's node list, not person ids, so both
    // sides of the comparisons go through id_map.
    const ChartNode& node = graph.nodes.at(static_cast<size_t>(graph.id_map.find(child)));
    QCOMPARE(node.father, graph.id_map.find(father));
    QCOMPARE(node.mother, graph.id_map.find(mother));
    QCOMPARE(read(mother, "sex"), std::string("female"));
    QCOMPARE(read(child, "fathers/father"), std::to_string(father));
    QCOMPARE(read(child, "mothers/mother"), std::to_string(mother));
    // The persons list has their rows.
    QVERIFY(frame_->ChildView()->Persons()->FindRowById(father) >= 0);
    QVERIFY(frame_->ChildView()->Persons()->FindRowById(mother) >= 0);
    QVERIFY(check_family_invariants(testdb::app().doc).empty());
  }

  void copyThenDeleteKeepsTheClipboardTrue() {
    // The ids are taken once, before anything is deleted. Entries 3, 5 and 7 therefore stay three
    // different persons, although the list in the document shrinks along the way.
    const std::vector<int> all = persons();
    const int kept = all[3];
    const int gone = all[5];
    focus(kept);
    frame_->OnCommand(20209);
    QCOMPARE(clipboard_person(), kept);

    // No: nothing happens.
    focus(gone);
    // One answer is used per question: No serves the first delete command, Yes the second one
    // further down.
    host_->answers = {core::Answer::No, core::Answer::Yes};
    frame_->OnCommand(20207);
    QVERIFY(exists(gone));
    QCOMPARE(host_->messages.size(), size_t(1));

    // Yes: he goes; the clipboard holds another person and keeps him.
    frame_->OnCommand(20207);
    QVERIFY(!exists(gone));
    QCOMPARE(frame_->ChildView()->Persons()->FindRowById(gone), -1);
    QCOMPARE(clipboard_person(), kept);
    QVERIFY(check_family_invariants(testdb::app().doc).empty());

    // A payload of another size is not a person: it stays.
    QByteArray longer = clipformat::person_payload(kept);
    // The payload still begins with the bytes for the very person about to be deleted; only its
    // length is wrong. So the check shows that size counts as well as content.
    longer.append('\0');
    put_on_clipboard(longer);
    QVERIFY(personcmd::DeletePerson(*frame_, kept, true));
    QVERIFY(QApplication::clipboard()->mimeData()->hasFormat(QLatin1String(clipformat::kPerson)));

    // The person on the clipboard: it is emptied.
    const int third = all[7];
    put_on_clipboard(clipformat::person_payload(third));
    QVERIFY(personcmd::DeletePerson(*frame_, third, true));
    QCOMPARE(clipboard_person(), 0);
    QVERIFY(check_family_invariants(testdb::app().doc).empty());
  }

  void aWindowEditingThePersonClosesFirstOrKeepsHim() {
    const int person = persons()[4];
    // The cast holds because init() made the registry's factory return nothing but
    // FakeRecordWindow.
    FakeRecordWindow* window = static_cast<FakeRecordWindow*>(frame_->OpenPersonWindow(person));
    QVERIFY(window);
    // While the window refuses to close, the deletion must fail as a whole: the person stays in
    // the document and his window stays registered.
    window->refuses = true;
    QVERIFY(!personcmd::DeletePerson(*frame_, person, true));
    QVERIFY(exists(person));
    QCOMPARE(frame_->Registry().person_window(0), window);
    window->refuses = false;
    QVERIFY(personcmd::DeletePerson(*frame_, person, true));
    QVERIFY(!exists(person));
    QCOMPARE(frame_->Registry().open_count(), 0);
    // Unknown persons and id 0 change nothing and say nothing.
    QVERIFY(!personcmd::DeletePerson(*frame_, person, true));
    QVERIFY(!personcmd::DeletePerson(*frame_, 0, true));
    // The count covers the whole test: with true as the last argument, the refused, the completed
    // and the pointless deletions all pass without a message.
    QCOMPARE(host_->messages.size(), size_t(0));
  }

  void mergeClosesTheMergedPersonsWindowsAndRefusesHimself() {
    const std::vector<int> all = persons();
    const int a = all[2];
    const int b = all[6];
    std::string whole;
    // The whole document is saved to a string before and after, so a change anywhere in it would
    // show, not just one to this person.
    QCOMPARE(testdb::app().doc.save_to_string(0, nullptr, &whole, 0), 0);
    // A person with himself: told, and nothing changes.
    QVERIFY(!personcmd::MergePersons(*frame_, a, a));
    QCOMPARE(host_->messages.size(), size_t(1));
    std::string again;
    QCOMPARE(testdb::app().doc.save_to_string(0, nullptr, &again, 0), 0);
    QVERIFY(again == whole);

    FakeRecordWindow* window = static_cast<FakeRecordWindow*>(frame_->OpenPersonWindow(b));
    window->refuses = true;
    QVERIFY(!personcmd::MergePersons(*frame_, a, b));
    QVERIFY(exists(b));
    window->refuses = false;
    // The merged person b goes on the clipboard, so the merge has to empty it, just as a deletion
    // does; a remains and b's id must not be left behind.
    put_on_clipboard(clipformat::person_payload(b));
    QVERIFY(personcmd::MergePersons(*frame_, a, b));
    QVERIFY(exists(a));
    QVERIFY(!exists(b));
    QCOMPARE(frame_->Registry().open_count(), 0);
    QCOMPARE(clipboard_person(), 0);
    QVERIFY(check_family_invariants(testdb::app().doc).empty());
  }

  void chooserShowsBothPersons() {
    const std::vector<int> all = persons();
    CSelect2PersonDlg dialog(testdb::app(), nullptr, qtext::plain(20239), all[1]);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Merge persons - Select person"));
    QCOMPARE(dialog.FirstPanel()->PersonId(), all[1]);
    QVERIFY(dialog.SecondPanel()->Html().isEmpty());
    QVERIFY(!dialog.OkButton()->isEnabled());

    // Cancel in the picker changes nothing; a choice fills the slot.
    std::vector<int> answers = {0, all[2], all[3]};
    // Each call takes the next answer from the front: 0 for the cancelled second slot, all[2] for
    // the first, all[3] for the second. There are exactly three, so another selection in this test
    // needs another answer.
    dialog.SetPicker([&answers](QWidget*) {
      const int id = answers.front();
      answers.erase(answers.begin());
      return id;
    });
    dialog.OnSelectSecond();
    // The first slot is already filled from the constructor, so OK stays disabled only because the
    // second is still empty.
    QVERIFY(!dialog.OkButton()->isEnabled());
    dialog.OnSelectFirst();
    QCOMPARE(dialog.FirstPersonId(), all[2]);
    dialog.OnSelectSecond();
    QCOMPARE(dialog.SecondPersonId(), all[3]);
    QCOMPARE(dialog.SecondPanel()->PersonId(), all[3]);
    QVERIFY(dialog.OkButton()->isEnabled());
  }

  void panelScrollButtonsShowOnlyWhenTheSummaryDoesNotFit() {
    CDialogInfoStatic panel(testdb::app());
    panel.resize(320, 300);
    panel.SetPage(QStringLiteral("<p>one</p><p>two</p><p>three</p>"));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // The scroll range may settle only after events are processed, so the check is retried rather
    // than made once.
    QTRY_VERIFY(!panel.HasVerticalScroll());
    QVERIFY(panel.UpButton()->isHidden());
    panel.SetPage(QStringLiteral("<p>line</p>").repeated(40));
    QTRY_VERIFY(panel.HasVerticalScroll());
    QVERIFY(!panel.DownButton()->isHidden());
    // The buttons repeat: 300 ms, then every 80 ms.
    QCOMPARE(panel.DownButton()->autoRepeatDelay(), 300);
    QCOMPARE(panel.DownButton()->autoRepeatInterval(), 80);
    // A press scrolls one step at once; the release adds none.
    QScrollBar* bar = panel.View()->verticalScrollBar();
    QCOMPARE(bar->value(), 0);
    QTest::mousePress(panel.DownButton(), Qt::LeftButton);
    // Read straight after the press, without returning to the event loop, so the 300 ms repeat
    // cannot have added a second step.
    const int one_step = bar->value();
    QVERIFY(one_step > 0);
    QTest::mouseRelease(panel.DownButton(), Qt::LeftButton);
    QCOMPARE(bar->value(), one_step);
    // True scrolls up: one step down from 0 and one step up end at 0 again.
    panel.ScrollStep(true);
    QCOMPARE(bar->value(), 0);
    // An unknown person: an empty page without buttons.
    panel.ShowPerson(0);
    QTRY_VERIFY(panel.UpButton()->isHidden());
  }

 private:
  // The vector holds pointers, so its growth moves only those; the windows stay where they are and
  // the addresses given to the registry remain valid until cleanup() clears the list.
  FakeRecordWindow* keep(int id) {
    windows_.push_back(std::make_unique<FakeRecordWindow>(id));
    return windows_.back().get();
  }
  std::vector<int> persons() { return frametest::persons(); }
  int person_without_parents() { return frametest::person_without_parents(); }
  void focus(int person) { frametest::focus(*frame_, person); }
  std::string read(int person, const char* path) { return frametest::read(person, path); }

  QTemporaryDir home_;
  FrameParts parts_;
  int databases_ = 0;
  std::unique_ptr<model::FakeHost> host_;
  std::unique_ptr<CMainFrame> frame_;
  std::vector<std::unique_ptr<FakeRecordWindow>> windows_;
};

// Supplies main() with a QApplication and runs the private slots as tests. Because the Q_OBJECT
// class is defined in this source file, its moc output has to be included here as well.
QTEST_MAIN(PersonCommandsTest)
#include "person_commands_test.moc"
