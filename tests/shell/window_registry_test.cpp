/*
 * Tests the registry that opens, reuses, lists and closes record windows, with fake windows that
 * count requests instead of drawing. The fixture plugs its factories into the registry, which
 * calls them when it needs a new window. The fixture owns the fakes and keeps them after they
 * close, so their counters can still be read once the registry has dropped them. A refused opening
 * arrives through the tell callback as a message number collected in told.
 */
#include "shell/window_registry.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "tests/model/temp_folder.h"

namespace {

// A record window that records what was asked of it.
class FakeWindow : public shellwin::RecordWindow {
 public:
  FakeWindow(int id, std::u16string path = {}, std::u16string title = {})
      : id_(id), path_(std::move(path)), title_(std::move(title)) {}
  // Counts refused requests too, so a test can tell a window that said no from one that was never
  // asked.
  bool close_window() override {
    ++close_asked;
    if (!refuses) closed = true;
    return !refuses;
  }
  void bring_to_front() override { ++raised; }
  void minimize() override { ++minimized; }
  int record_id() const override { return id_; }
  void show_record(int id) override { id_ = id; }
  std::u16string story_path() const override { return path_; }
  std::u16string story_title() const override { return title_; }

  bool refuses = false;
  bool closed = false;
  int close_asked = 0;
  int raised = 0;
  int minimized = 0;

 private:
  int id_;
  std::u16string path_;
  std::u16string title_;
};

class Registry : public ::testing::Test {
 protected:
  Registry() {
    registry.make_person = [this](int id, int) { return add(id); };
    registry.make_city = [this](int id, int) { return add(id); };
    registry.make_info = [this](int id) { return add(id); };
    registry.make_story = [this](const std::u16string& path, const std::u16string& title, int) {
      windows.push_back(std::make_unique<FakeWindow>(0, path, title));
      return windows.back().get();
    };
    registry.tell = [this](int id) { told.push_back(id); };
  }
  FakeWindow* add(int id) {
    // The unique_ptr keeps a window's address fixed while the vector grows, so pointers the
    // registry already holds stay valid.
    windows.push_back(std::make_unique<FakeWindow>(id));
    return windows.back().get();
  }
  // The cast is unchecked; it holds because the fixture's factories make nothing but FakeWindow.
  FakeWindow* fake(shellwin::RecordWindow* w) { return static_cast<FakeWindow*>(w); }

  testfs::EnglishTexts texts;
  shellwin::WindowRegistry registry;
  std::vector<std::unique_ptr<FakeWindow>> windows;
  std::vector<int> told;
};

TEST_F(Registry, PersonWindowsAreLimitedAndReused) {
  for (int id = 1; id <= 16; ++id) ASSERT_NE(registry.open_person(id), nullptr);
  EXPECT_TRUE(told.empty());
  // The same person comes to the front instead of a new window.
  shellwin::RecordWindow* again = registry.open_person(5);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(fake(again)->raised, 1);
  EXPECT_EQ(windows.size(), 16u);
  // A 17th person, and a new person (id 0): too many windows.
  EXPECT_EQ(registry.open_person(17), nullptr);
  EXPECT_EQ(registry.open_person(0), nullptr);
  EXPECT_EQ(told, (std::vector<int>{shellwin::kTooManyWindows, shellwin::kTooManyWindows}));
  // A closed window frees its slot.
  EXPECT_EQ(registry.unregister_person(registry.person_window(3)), 3);
  // The last fake made is person 16 in slot 15, which also shows that the two refused calls
  // created no window.
  EXPECT_EQ(registry.unregister_person(windows.back().get()), 15);
  // Null matches no slot, and the answer is then the slot count, one past the last valid index.
  EXPECT_EQ(registry.unregister_person(nullptr), shellwin::WindowRegistry::kPersonSlots);
  // Slots 3 and 15 are free now; the new window takes the lower one.
  shellwin::RecordWindow* fresh = registry.open_person(0);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(registry.person_window(3), fresh);
  // New persons never share a window.
  EXPECT_NE(registry.open_person(0), fresh);
}

TEST_F(Registry, SettlementAndStoryWindows) {
  for (int id = 1; id <= 8; ++id) registry.open_city(id * 10);
  EXPECT_EQ(registry.open_city(90), nullptr);
  EXPECT_EQ(told.size(), 1u);
  EXPECT_TRUE(registry.is_city_window_open(30));
  EXPECT_FALSE(registry.is_city_window_open(0));
  EXPECT_FALSE(registry.is_city_window_open(31));

  shellwin::RecordWindow* story = registry.open_story(u"ab/c/story.htm", u"Story");
  ASSERT_NE(story, nullptr);
  // Slashes become backslashes, so both spellings of a path lead to the same window, whatever
  // title the second call gives.
  EXPECT_EQ(story->story_path(), u"ab\\c\\story.htm");
  EXPECT_EQ(registry.open_story(u"ab\\c\\story.htm", u"Other"), story);
  EXPECT_EQ(fake(story)->raised, 1);
  // Stories without a path are not matched with each other, so two calls give two windows.
  EXPECT_NE(registry.open_story(u"", u"Untitled"), registry.open_story(u"", u"Untitled"));
}

TEST_F(Registry, InformationWindowFollowsThePerson) {
  registry.open_person(4);
  registry.show_person_info(4);  // the person's own window comes up
  EXPECT_EQ(registry.info_window(), nullptr);
  // Person 7 has no window, so the information window is created here; for person 8 it is kept and
  // told to show the other record.
  registry.show_person_info(7);
  ASSERT_NE(registry.info_window(), nullptr);
  shellwin::RecordWindow* info = registry.info_window();
  registry.show_person_info(8);
  EXPECT_EQ(registry.info_window(), info);
  EXPECT_EQ(info->record_id(), 8);
  registry.unregister_info(info);
  EXPECT_EQ(registry.info_window(), nullptr);
}

TEST_F(Registry, CloseAllStopsAtTheFirstRefusal) {
  FakeWindow* a = fake(registry.open_person(1));
  FakeWindow* b = fake(registry.open_person(2));
  FakeWindow* c = fake(registry.open_person(3));
  FakeWindow* city = fake(registry.open_city(5));
  b->refuses = true;
  EXPECT_FALSE(registry.close_all());
  EXPECT_TRUE(a->closed);
  EXPECT_FALSE(c->closed);
  EXPECT_EQ(c->close_asked, 0);
  EXPECT_EQ(city->close_asked, 0);
  EXPECT_EQ(registry.person_window(0), nullptr);
  // Left are b, c and the settlement. The registry frees a's slot itself once the window agrees to
  // close, as the fake does not report its closing.
  EXPECT_EQ(registry.open_count(), 3);
  b->refuses = false;
  EXPECT_TRUE(registry.close_all());
  EXPECT_EQ(registry.open_count(), 0);
  EXPECT_TRUE(city->closed);
}

TEST_F(Registry, ClosingThePersonsWindowsLeavesTheOthers) {
  FakeWindow* mine = fake(registry.open_person(4));
  FakeWindow* other = fake(registry.open_person(5));
  registry.show_person_info(4);  // his own window comes up: no information window
  registry.show_person_info(6);
  FakeWindow* info = fake(registry.info_window());
  ASSERT_NE(info, nullptr);

  // A window that refuses keeps the person's windows as they are.
  mine->refuses = true;
  EXPECT_FALSE(registry.close_person(4));
  EXPECT_EQ(registry.person_window(0), mine);
  mine->refuses = false;
  EXPECT_TRUE(registry.close_person(4));
  EXPECT_TRUE(mine->closed);
  EXPECT_EQ(registry.person_window(0), nullptr);
  EXPECT_FALSE(other->closed);
  EXPECT_FALSE(info->closed);  // it shows someone else
  // Person 6 has no window of his own, but the information window showing him is closed as his.
  EXPECT_TRUE(registry.close_person(6));
  EXPECT_TRUE(info->closed);
  EXPECT_EQ(registry.info_window(), nullptr);
  EXPECT_TRUE(registry.close_person(0));
  EXPECT_EQ(registry.open_count(), 1);
}

TEST_F(Registry, WindowMenu) {
  const auto names = [](int id) { return id == 2 ? std::u16string() : u"P" + std::u16string(1, char16_t(u'0' + id)); };
  const auto cities = [](int id) { return u"C" + std::u16string(1, char16_t(u'0' + id)); };
  auto items = registry.window_menu(names, cities);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].text, u"< Empty List >");
  EXPECT_FALSE(items[0].enabled);

  registry.open_person(1);
  registry.open_person(2);  // no name: left out
  registry.open_city(3);
  registry.open_story(u"s.htm", u"My story");
  items = registry.window_menu(names, cities);
  std::vector<std::pair<int, std::u16string>> got;
  for (const auto& item : items) got.emplace_back(item.command, item.text);
  // Command numbers follow the slots: persons start at 20320, settlements 16 person slots later at
  // 20336, stories 8 settlement slots later at 20344. Entries with command 0 and no text stand
  // between the groups.
  EXPECT_EQ(got, (std::vector<std::pair<int, std::u16string>>{
                     {20320, u"P1"}, {0, u""}, {20336, u"C3"}, {0, u""}, {20344, u"My story"}}));
  EXPECT_TRUE(registry.activate(20336));
  EXPECT_EQ(fake(registry.city_window(0))->raised, 1);
  // 20337 would be settlement slot 1, which is empty, and 20400 leads to no window either.
  EXPECT_FALSE(registry.activate(20337));
  EXPECT_FALSE(registry.activate(20400));

  registry.minimize_all();
  // Person 2 has no menu entry for lack of a name, yet its window is minimized too.
  EXPECT_EQ(fake(registry.person_window(1))->minimized, 1);
  EXPECT_EQ(fake(registry.story_window(0))->minimized, 1);
}

}  // namespace
