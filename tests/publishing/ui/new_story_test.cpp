// New story, on each of the three places that make one (a person's Files
// page, the event window and a settlement's story tree), walked through the
// main window as a user does: the title asked, the story stored, and its
// window opened with the story loaded in the editor, without a word.
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/upper_windows.h"
#include "editing/ui/city_data_dlg.h"
#include "editing/ui/event_data_dlg.h"
#include "editing/ui/person_files_pages_ui.h"
#include "model/mmfiles.h"
#include "publishing/story_editor_rules.h"
#include "publishing/ui/html_edit_view.h"
#include "publishing/ui/story_tree_ctrl.h"
#include "tests/editing/ui/frame_family.h"
#include "tests/shell/ui/ui_test_env.h"
#include "tests/support/app_database.h"
#include "tests/support/fake_host.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace {

// The first record of the list whose attribute is set, and that attribute.
std::pair<int, int> first_with(const char* list, const char* attribute) {
  xml& doc = testdb::app().doc;
  XmlCursorHandle c = xml::kNoCursor;
  std::pair<int, int> found{0, 0};
  if (doc.open_cursor(&c, 0, "Family")) return found;
  const std::string record = std::string("Family/") + list;
  if (doc.select(c, record.c_str()) == 0) {
    do {
      int id = 0, value = 0;
      if (doc.get_attr_int(c, (record + "/id").c_str(), &id) == 0 &&
          (!attribute || doc.get_attr_int(c, (record + "/" + attribute).c_str(), &value) == 0)) {
        found = {id, value};
        break;
      }
    } while (doc.next(c, record.c_str()) == 0);
  }
  doc.release_cursor(c);
  return found;
}

// Answers the next story title question with the title.
void answer_title(const QString& title) {
  uitest::on_next_modal<CStoryTitleDlg>([title](CStoryTitleDlg* d) {
    d->Edit()->setText(title);
    d->accept();
  });
}

}  // namespace

class NewStoryTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    uitest::use_private_home(home_.path());
    RegisterUpperWindows(parts_, [this]() -> AppServices* { return frame_.get(); });
    host_ = std::make_unique<model::FakeHost>();
    frame_ = std::make_unique<CMainFrame>(testdb::app(), parts_);
    frame_->OnCreate();
    QVERIFY(frametest::open_family(*frame_, home_.filePath(QStringLiteral("family.qvn"))));
  }

  void cleanupTestCase() {
    for (int slot = 0; slot < shellwin::WindowRegistry::kStorySlots; ++slot) {
      if (shellwin::RecordWindow* w = frame_->Registry().story_window(slot)) w->close_window();
    }
    frame_->CloseDatabase(0);
    frame_.reset();
    host_.reset();
  }

  // The Files page of a person window.
  void fromFilesPage() {
    const int person = frametest::persons().front();
    auto* w = dynamic_cast<CPersonDataDlg*>(frame_->OpenPersonWindow(person));
    QVERIFY(w);
    CPDFilesDlg* files = nullptr;
    for (CPDTabDlg* page : w->Pages()) {
      if (auto* f = dynamic_cast<CPDFilesDlg*>(page)) files = f;
    }
    QVERIFY(files);
    const int before = StoryWindows();
    host_->messages.clear();
    answer_title(QStringLiteral("Childhood"));
    files->NewStory();
    QVERIFY(OpensInTheEditor(before, QStringLiteral("Childhood")));
    QVERIFY(w->OnCloseWithoutCheck());
  }

  // The event window, opened from the person window's events.
  void fromEventWindow() {
    const auto [event, person] = first_with("events/event", "pid");
    QVERIFY(event > 0 && person > 0);
    auto* w = dynamic_cast<CPersonDataDlg*>(frame_->OpenPersonWindow(person));
    QVERIFY(w);
    const int before = StoryWindows();
    host_->messages.clear();
    uitest::on_next_modal<CEventDataDlg>([](CEventDataDlg* d) {
      answer_title(QStringLiteral("The christening"));
      d->OnNewStory();
      d->OnOK();
    });
    QVERIFY(w->OpenEvent(event));
    QVERIFY(OpensInTheEditor(before, QStringLiteral("The christening")));
    QVERIFY(w->OnCloseWithoutCheck());
  }

  // A settlement window's story tree.
  void fromSettlementStoryTree() {
    const int city = first_with("cities/city", nullptr).first;
    QVERIFY(city > 0);
    auto* w = dynamic_cast<CCityDataDlg*>(frame_->OpenCityWindow(city));
    QVERIFY(w);
    auto* part = dynamic_cast<CCityStoryPage*>(w->StoryPage()->StoryPart());
    QVERIFY(part);
    const int before = StoryWindows();
    host_->messages.clear();
    answer_title(QStringLiteral("The mill"));
    part->Tree()->NewStory();
    QVERIFY(OpensInTheEditor(before, QStringLiteral("The mill")));
  }

 private:
  int StoryWindows() const { return frame_->Registry().open_count(); }

  // One more story window, titled so, whose story the editor loaded; its
  // file is one the editor takes; nothing was said.
  bool OpensInTheEditor(int before, const QString& title) {
    if (!QTest::qWaitFor([&] { return Newest(title) != nullptr; }, 5000)) {
      qWarning() << "no story window" << (host_->messages.empty() ? QString() : qtext::qs(host_->messages[0]));
      return false;
    }
    QPointer<CStoryDlg> story = Newest(title);
    if (StoryWindows() <= before) return false;
    if (!story->IsLoaded()) {
      QSignalSpy loaded(story.data(), &CStoryDlg::storyLoaded);
      if (!loaded.wait(20000)) return false;
    }
    if (!story || !story->Editor()->IsReady() || !host_->messages.empty()) return false;
    return true;
  }

  CStoryDlg* Newest(const QString& title) const {
    for (int slot = 0; slot < shellwin::WindowRegistry::kStorySlots; ++slot) {
      auto* w = dynamic_cast<CStoryDlg*>(frame_->Registry().story_window(slot));
      if (w && w->windowTitle() == title) return w;
    }
    return nullptr;
  }

  QTemporaryDir home_;
  FrameParts parts_;
  std::unique_ptr<model::FakeHost> host_;
  std::unique_ptr<CMainFrame> frame_;
};

QTEST_MAIN(NewStoryTest)
#include "new_story_test.moc"
