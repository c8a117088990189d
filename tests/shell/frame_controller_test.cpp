#include "shell/frame_controller.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "model/database_pair.h"
#include "model/family.h"
#include "shell/main_menu.h"
#include "shell/new_database.h"
#include "shell/settings_form.h"
#include "store/fileutil.h"
#include "store/fileutil_pair.h"
#include "tests/exchange/killed_at_call.h"
#include "tests/shell/shell_fixture.h"
#include "tests/store/device_faults.h"
#include "tests/support/fake_host.h"
#include "texts/command_ids.h"
#include "texts/text_ids.h"

namespace {

// The window as the controller sees it: what it was asked, and a page that
// may take commands.
class FakeWindow : public frame::FrameWindow {
 public:
  bool close_windows() override {
    ++closes;
    return !refuse_close;
  }
  void run_beside(const std::function<void()>& work, bool /*to_modal*/) override {
    ++besides;
    if (during) during();
    work();
  }
  void show_progress(int text_id) override { progress.push_back(text_id); }
  void set_title(const std::u16string& t) override { title = t; }
  void clear_own_clipboard() override { ++clipboard_clears; }
  bool page_command(int id) override { return id == page_takes; }
  void fill_state(commands::CommandState& s) const override {
    s.page = page;
    s.current_person = person;
    s.current_node = person > 0 ? 0 : -1;
  }
  void state_changed() override { ++changes; }

  bool refuse_close = false;
  int page_takes = 0;
  int page = commands::kPersonsPage;
  int person = 0;
  std::function<void()> during;
  int closes = 0, besides = 0, clipboard_clears = 0, changes = 0;
  std::vector<int> progress;
  std::u16string title;
};

class FrameController : public ::testing::Test {
 protected:
  void SetUp() override { family::reset_state(family::current()); }
  void TearDown() override {
    if (family::current().is_open()) family::close_database(family::current());
    static_cast<void>(family::wait_for_save());
    family::reset_state(family::current());
  }
  std::u16string make_database(const std::string& name) {
    const std::u16string path = scratch_.p(name);
    EXPECT_EQ(newdb::create_database(path).code, 0);
    return path;
  }

  ShellScratch scratch_;
  model::FakeHost host_;
  FakeWindow window_;
  frame::FrameController controller_{window_, family::current()};
};

// The active page is offered a command first; otherwise the command's
// handler runs when the enabling allows it; a command without a handler is
// never enabled.
TEST_F(FrameController, RoutingTable) {
  struct Case {
    const char* name;
    int command;
    int page_takes;
    bool with_handler;
    bool handler_runs;
  };
  const Case cases[] = {
      {"enabled with a handler", cmd::kOpenDatabase, 0, true, true},
      {"the page takes it first", cmd::kOpenDatabase, cmd::kOpenDatabase, true, false},
      {"needs a database: disabled", cmd::kNewPerson, 0, true, false},
      {"needs a person: disabled", cmd::kEditPerson, 0, true, false},
      {"without a handler", cmd::kOpenDatabase, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frame::FrameController controller(window_, family::current());
    int ran = 0;
    if (c.with_handler) controller.handlers().add(c.command, [&ran] { ++ran; });
    window_.page_takes = c.page_takes;
    EXPECT_EQ(controller.command_ui(c.command).enabled, c.with_handler && c.command == cmd::kOpenDatabase);
    controller.run(c.command);
    EXPECT_EQ(ran, c.handler_runs ? 1 : 0);
  }
  frame::CommandHandlers handlers;
  handlers.add(7, [] {});
  EXPECT_TRUE(handlers.has(7));
  handlers.add(7, nullptr);  // an empty handler removes the command
  EXPECT_FALSE(handlers.has(7));
  EXPECT_FALSE(handlers.run(7));
}

// Over a table of states, every command of the menus, the bars and the
// popups that the enabling function enables has a handler.
TEST_F(FrameController, EveryEnabledCommandHasAHandler) {
  for (int id : {cmd::kOpenDatabase, cmd::kNewPerson, cmd::kEditPerson, cmd::kAbout})
    controller_.handlers().add(id, [] {});
  std::vector<int> ids = mainmenu::frame_commands();
  for (const auto& menus : {mainmenu::main_menu(), mainmenu::persons_popup_menu(), mainmenu::full_chart_popup_menu()}) {
    std::vector<const mainmenu::MenuNode*> open;
    for (const mainmenu::MenuNode& n : menus) open.push_back(&n);
    while (!open.empty()) {
      const mainmenu::MenuNode* n = open.back();
      open.pop_back();
      if (n->command > 0) ids.push_back(n->command);
      for (const mainmenu::MenuNode& child : n->children) open.push_back(&child);
    }
  }
  ASSERT_EQ(newdb::create_database(scratch_.p("states.qvn")).code, 0);
  for (bool database : {false, true}) {
    if (database) {
      ASSERT_EQ(family::open_database(family::current(), scratch_.p("states.qvn").c_str()).code, 0);
    }
    for (int page = commands::kPersonsPage; page <= commands::kToDoPage; ++page) {
      for (int person : {0, 12}) {
        window_.page = page;
        window_.person = person;
        const commands::CommandState state = controller_.state();
        for (int id : ids) {
          if (commands::command_ui(id, state).enabled) {
            EXPECT_TRUE(controller_.handlers().has(id)) << id << " page " << page << " person " << person;
          }
        }
      }
    }
  }
}

// Open: the windows close first, the reading is shown beside the event
// loop, and the opened file is the last database and the first recent one;
// while it opens no database counts as open.
TEST_F(FrameController, OpenShowsItsStepsAndRemembersTheFile) {
  const std::u16string path = make_database("family.qvn");
  bool open_while_beside = true;
  window_.during = [&] { open_while_beside = controller_.state().database_open; };
  ASSERT_TRUE(controller_.open(path));
  EXPECT_FALSE(open_while_beside);
  EXPECT_TRUE(family::current().is_open());
  EXPECT_EQ(window_.closes, 1);
  EXPECT_EQ(window_.progress, (std::vector<int>{txt::kOpenStepReading, 0}));
  EXPECT_EQ(window_.title, frame::kProductName);  // the window names it when its list shows
  EXPECT_EQ(frame::last_database(), path);
  ASSERT_FALSE(controller_.recent().entries().empty());
  EXPECT_EQ(controller_.recent().entries().front(), path);
  EXPECT_TRUE(controller_.state().database_open);

  // Opening another closes this one beside the event loop first.
  window_.progress.clear();
  const std::u16string second = make_database("second.qvn");
  ASSERT_TRUE(controller_.open(second));
  EXPECT_EQ(window_.progress, (std::vector<int>{txt::kOpenStepClosing, 0, txt::kOpenStepReading, 0}));
  EXPECT_EQ(controller_.recent().entries().front(), second);
  EXPECT_GE(window_.clipboard_clears, 2);
  window_.during = nullptr;
}

// A change of the display settings is made beside the event loop as the
// open is, its step in the status bar and the commands waiting; a change
// with nothing to make runs at once.
TEST_F(FrameController, SettingsChangeRunsBesideTheEventLoop) {
  struct Case {
    const char* name;
    bool open;
    settingsdlg::SettingsChange change;
    bool chart_work;
    bool beside;
  };
  const Case cases[] = {
      {"new date or place form", true, {.charts = true, .display = true}, false, true},
      {"large boxes", true, {.charts = true, .display = true, .box_size_only = true}, true, true},
      {"another box size: the chart's layout", true, {.charts = true}, true, true},
      {"what the boxes show", true, {.charts = true}, false, false},
      {"no database: the chart's work alone", false, {.charts = true, .display = true}, true, true},
      {"no database, nothing to do", false, {.charts = true, .display = true}, false, false},
  };
  const std::u16string path = make_database("family.qvn");
  // Outlives the loop: the open and close of the next case run beside too.
  bool open_while_beside = true;
  window_.during = [&] { open_while_beside = controller_.state().database_open; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.open != family::current().is_open()) {
      ASSERT_TRUE(c.open ? controller_.open(path) : controller_.close());
    }
    window_.progress.clear();
    window_.besides = 0;
    open_while_beside = true;
    int chart_work = 0;
    controller_.apply_settings(c.change, c.chart_work ? std::function<void()>([&] { ++chart_work; }) : nullptr);
    EXPECT_EQ(chart_work, c.chart_work ? 1 : 0);
    EXPECT_EQ(window_.besides, c.beside ? 1 : 0);
    const std::vector<int> steps = c.beside ? std::vector<int>{txt::kSettingsRecomputing, 0} : std::vector<int>{};
    EXPECT_EQ(window_.progress, steps);
    if (c.beside) {
      EXPECT_FALSE(open_while_beside);
    }
    EXPECT_EQ(controller_.state().database_open, c.open);
  }
  window_.during = nullptr;
}

// A window that refuses keeps the open database; a file that does not open
// leaves nothing open and is not remembered.
TEST_F(FrameController, RefusalsAndFailures) {
  const std::u16string path = make_database("family.qvn");
  ASSERT_TRUE(controller_.open(path));
  window_.refuse_close = true;
  EXPECT_FALSE(controller_.close());
  EXPECT_FALSE(controller_.open(make_database("other.qvn")));
  EXPECT_TRUE(family::current().is_open());
  EXPECT_EQ(family::current().path, path);
  window_.refuse_close = false;

  window_.progress.clear();
  EXPECT_FALSE(controller_.open(scratch_.p("missing.qvn")));
  EXPECT_FALSE(family::current().is_open());
  EXPECT_FALSE(host_.messages.empty());
  EXPECT_EQ(window_.progress.back(), 0);
  EXPECT_EQ(controller_.recent().entries().front(), path);
  EXPECT_FALSE(controller_.state().database_open);
}

// Delete database: No keeps everything; Yes closes, deletes the file and
// the store folder and forgets the file; without a database nothing is asked.
TEST_F(FrameController, DeleteDatabase) {
  EXPECT_FALSE(controller_.delete_database());
  EXPECT_TRUE(host_.messages.empty());
  const std::u16string path = make_database("doomed.qvn");
  ASSERT_TRUE(controller_.open(path));
  const std::filesystem::path file(scratch_.n("doomed.qvn"));
  const std::filesystem::path store(scratch_.n("doomed.qvn_mmfiles"));
  ASSERT_TRUE(std::filesystem::is_directory(store));
  host_.answers = {core::Answer::No, core::Answer::Yes};
  EXPECT_FALSE(controller_.delete_database());
  EXPECT_TRUE(family::current().is_open());
  window_.title = u"before";
  EXPECT_TRUE(controller_.delete_database());
  EXPECT_FALSE(family::current().is_open());
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(std::filesystem::exists(store));
  EXPECT_EQ(window_.title, frame::kProductName);
  EXPECT_TRUE(controller_.recent().entries().empty());
  EXPECT_EQ(frame::last_database(), u"");
}

// The end of a save is taken note of and the enabling follows, except while
// an open or a close runs beside (it waits for the save itself).
TEST_F(FrameController, SaveFinishedFollowsTheState) {
  const int before = window_.changes;
  controller_.save_finished();
  EXPECT_EQ(window_.changes, before + 1);
  int during = -1;
  window_.during = [&] {
    const int now = window_.changes;
    controller_.save_finished();
    during = window_.changes - now;
  };
  ASSERT_TRUE(controller_.open(make_database("family.qvn")));
  EXPECT_EQ(during, 0);
}

// What a folder holds: every entry below it, files with their content.
std::set<std::string> everything(const std::string& folder) {
  std::set<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string rel = std::filesystem::relative(it->path(), folder).string();
    out.insert(it->is_regular_file() ? rel + "=" + testfs::read_file(it->path().string()) : rel + "/");
  }
  return out;
}

// File, New database to the name of an export killed at each of its file
// calls, the overwrite confirmed: the earlier pair goes back before the file
// is written, or the new database is refused with the reason and nothing
// written when the device does not let it; the file written opens on one
// whole store with nothing beside it. A folder of other files in the
// store's way, which no retry mends, is refused with the folders named.
TEST_F(FrameController, NewDatabaseOverAnInterruptedExport) {
  namespace fs = std::filesystem;
  const std::u16string path = scratch_.p("out/tree.qvn");
  const std::string out = scratch_.n("out");
  fs::create_directories(out);
  ASSERT_EQ(newdb::create_database(path).code, 0);
  testfs::write_file(out + "/tree.qvn_mmfiles/old.jpg", "the earlier picture");
  fs::copy(out, scratch_.n("earlier"), fs::copy_options::recursive);
  const auto restore = [&] {
    fs::remove_all(out);
    fs::copy(scratch_.n("earlier"), out, fs::copy_options::recursive);
  };
  // The pair replaced as an export replaces it, another picture in the new store.
  const auto replace = [&] {
    fileutil::PairReplacement pair;
    if (pair.open(path.c_str(), (path + u"_mmfiles").c_str())) return 1;
    const std::string picture = "the new picture", file = "<Family version=\"2.5.0\"></Family>";
    if (fileutil::write_all((pair.new_folder() + u"/new.jpg").c_str(), picture.data(), picture.size())) return 1;
    return pair.commit([&](const char16_t* to) { return fileutil::write_all(to, file.data(), file.size()); });
  };
  const KilledAtCall whole = run_killed_at_call(0, replace);
  ASSERT_FALSE(whole.killed);
  ASSERT_EQ(whole.code, 0);
  const std::set<std::string> stores[] = {{"old.jpg=the earlier picture"}, {"new.jpg=the new picture"}};
  int refused = 0;
  for (int at = 1; at <= whole.calls; ++at) {
    SCOPED_TRACE("killed before call " + std::to_string(at));
    restore();
    ASSERT_TRUE(run_killed_at_call(at, replace).killed);
    const std::set<std::string> left = everything(out);
    err::Result done;
    {
      DeviceFaults faults;
      faults.fail_from(fileutil::fault::Call::rename, 1, EIO);
      done = newdb::create_database(path);
    }
    if (done.message == family::pair_refusal(path, fileutil::PairLeft::aside)) {
      ++refused;
      EXPECT_EQ(everything(out), left);
    }
    ASSERT_EQ(newdb::create_database(path).code, 0);
    for (const char* aside : {"/tree.qvn.~new", "/tree.qvn_mmfiles.~new", "/tree.qvn_mmfiles.~old"})
      EXPECT_FALSE(fs::exists(out + aside)) << aside;
    const std::set<std::string> store = everything(out + "/tree.qvn_mmfiles");
    EXPECT_TRUE(store == stores[0] || store == stores[1]);
    host_.messages.clear();
    ASSERT_TRUE(controller_.open(path));
    EXPECT_TRUE(host_.messages.empty());
    EXPECT_EQ(everything(out + "/tree.qvn_mmfiles"), store);
    ASSERT_TRUE(controller_.close());
  }
  EXPECT_GT(refused, 0);

  restore();
  fs::rename(out + "/tree.qvn_mmfiles", out + "/tree.qvn_mmfiles.~old");
  testfs::write_file(out + "/tree.qvn.~new", "the new file");
  testfs::write_file(out + "/tree.qvn_mmfiles.~new/new.jpg", "the new picture");
  testfs::write_file(out + "/tree.qvn_mmfiles/notes.txt", "the user's");
  const std::set<std::string> left = everything(out);
  const err::Result done = newdb::create_database(path);
  EXPECT_EQ(done.code, err::already_exist);
  EXPECT_EQ(done.message, family::pair_refusal(path, fileutil::PairLeft::blocked));
  EXPECT_EQ(everything(out), left);
}

}  // namespace
