// The background save: what the file holds, the order of saves, and what a
// failed write leaves behind.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "model/family.h"
#include "model/host.h"
#include "tests/model/must.h"
#include "tests/support/fake_host.h"
#include "store/fileutil.h"
#include "store/forked_job.h"
#include "store/last_error.h"
#include "store/strbuf.h"
#include "store/strutil.h"
#include "store/xml.h"
#include "temp_folder.h"
#include "tests/store/shared_page.h"

namespace {

using testfs::read_file;

constexpr const char* kLiveDocument = R"(<Family version="2.4.0">
  <persons>
    <person id="1" sex="male"><names><name>Bela Kovacs</name></names><couples><couple>3</couple></couples>
      <accessories><father_name>X</father_name><born_place>Pecs</born_place></accessories></person>
    <person id="2" sex="female"><names><name>Anna Kovacs</name></names><couples><couple>3</couple></couples>
      <accessories><couples_names>Bela Kovacs</couples_names></accessories></person>
  </persons>
  <couples><couple id="3"><p1>1</p1><p2>2</p2><wedding>4</wedding></couple></couples>
  <events>
    <event id="4" type="MARR" cid="3" p1="1" p2="2" arg="Bela Kovacs, Anna Kovacs"><date>1899</date></event>
    <event id="5" type="BAPM" pid="1" p1="7" p2="8" arg="Bela Kovacs"><date>1870</date></event>
  </events>
  <cities><city id="6"><names><name city="Pecs"/></names><refno>2</refno><refs><ref>1</ref></refs></city></cities>
</Family>)";

// Every case runs with the save written by a forked child and, as when no
// child can be made, with the text written in memory.
class FamilySave : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    forked_job::set_enabled(GetParam());
    ASSERT_TRUE(dir_.ok());
    family::reset_state(family::current());
    XmlCursorHandle c = 0;
    ASSERT_EQ(family::current().doc.parse(&c, kLiveDocument), 0);
    family::current().path = dir_.p("family.qvn");
    family::current().next_inner_id = 9;
  }
  void TearDown() override {
    family::reset_state(family::current());
    forked_job::set_enabled(true);
  }

  // The saved file, read back.
  void load_saved(xml& saved) {
    XmlCursorHandle c = 0;
    ASSERT_EQ(saved.load(&c, family::current().path.c_str()), 0);
  }
  std::string saved_text() { return read_file(dir_.n("family.qvn")); }

  testfs::TempFolder dir_;
  testfs::EnglishTexts texts_;
  model::FakeHost host_;
};

TEST_P(FamilySave, WritesVersionAndCounterWithoutDerivedData) {
  family::save_database(family::current());
  EXPECT_EQ(family::wait_for_save(), 0);
  EXPECT_FALSE(family::last_save_failed());

  xml saved;
  load_saved(saved);
  char text[64];
  ASSERT_EQ(saved.get_attr(0, "Family/version", text, sizeof text), 0);
  EXPECT_STREQ(text, "2.5.0");
  int next = 0;
  ASSERT_EQ(saved.get_int(0, "Family/next_inner_id", &next), 0);
  EXPECT_EQ(next, 9);

  EXPECT_FALSE(saved.exists(0, "Family/persons/person/accessories"));
  EXPECT_FALSE(saved.exists(0, "Family/persons/person[1]/accessories"));
  // The couple event loses its copies of the partners; a person event keeps
  // its own p1 and p2. No event keeps @arg.
  EXPECT_FALSE(saved.exists(0, "Family/events/event[id=4]/p1"));
  EXPECT_FALSE(saved.exists(0, "Family/events/event[id=4]/p2"));
  EXPECT_FALSE(saved.exists(0, "Family/events/event[id=4]/arg"));
  ASSERT_EQ(saved.get_attr(0, "Family/events/event[id=5]/p1", text, sizeof text), 0);
  EXPECT_STREQ(text, "7");
  ASSERT_EQ(saved.get_attr(0, "Family/events/event[id=5]/p2", text, sizeof text), 0);
  EXPECT_STREQ(text, "8");
  EXPECT_FALSE(saved.exists(0, "Family/events/event[id=5]/arg"));
  EXPECT_FALSE(saved.exists(0, "Family/cities/city/refno"));
  EXPECT_FALSE(saved.exists(0, "Family/cities/city/refs"));
  // Stored data is all there.
  ASSERT_EQ(saved.get_text(0, "Family/events/event[id=4]/date", text, sizeof text), 0);
  EXPECT_STREQ(text, "1899");
  ASSERT_EQ(saved.get_text(0, "Family/persons/person[id=2]/names/name", text, sizeof text), 0);
  EXPECT_STREQ(text, "Anna Kovacs");

  // The live document keeps its derived data and its own version.
  EXPECT_TRUE(family::current().doc.exists(0, "Family/persons/person/accessories"));
  EXPECT_TRUE(family::current().doc.exists(0, "Family/events/event[id=4]/arg"));
  ASSERT_EQ(family::current().doc.get_attr(0, "Family/version", text, sizeof text), 0);
  EXPECT_STREQ(text, "2.4.0");

  // The busy indication runs from the start of the save to its join.
  EXPECT_GE(host_.busy_begun, 1);
  EXPECT_EQ(host_.busy_depth, 0);
}

TEST_P(FamilySave, CounterIsTakenWhenTheSaveStarts) {
  family::save_database(family::current());
  EXPECT_EQ(family::current().new_id(), 9);
  EXPECT_EQ(family::wait_for_save(), 0);
  xml saved;
  load_saved(saved);
  int next = 0;
  ASSERT_OK(saved.get_int(0, "Family/next_inner_id", &next));
  EXPECT_EQ(next, 9);
}

// The text shares nothing with the live document: changing the live
// document while the worker writes changes neither the file nor the worker.
// Saves asked for in quick succession are coalesced; the last one writes
// the state the document has when it starts.
TEST_P(FamilySave, QuickSuccessionLeavesTheLastStateWhole) {
  for (int round = 1; round <= 20; ++round) {
    EXPECT_EQ(family::current().doc.set_text(0, "Family/description", ("state " + std::to_string(round)).c_str()), 0);
    family::save_database(family::current());
    // Changed at once, while the worker may still be writing.
    EXPECT_EQ(family::current().doc.set_text(0, "Family/description", "changed after the request"), 0);
    EXPECT_EQ(family::current().doc.remove(0, "Family/persons/person[id=1]/accessories"), 0);
    EXPECT_EQ(family::current().doc.set_text(0, "Family/persons/person[id=1]/accessories/father_name", "Y"), 0);
  }
  EXPECT_EQ(family::current().doc.set_text(0, "Family/description", "final"), 0);
  family::save_database(family::current());
  EXPECT_EQ(family::wait_for_save(), 0);
  xml saved;
  load_saved(saved);
  char text[64];
  ASSERT_EQ(saved.get_text(0, "Family/description", text, sizeof text), 0);
  EXPECT_STREQ(text, "final");
  EXPECT_FALSE(saved.exists(0, "Family/persons/person/accessories"));
}

// Holds the save in its first write until released, and counts the files
// a save replaced. Its state is shared with the child process that writes
// the file, and it waits by polling: no lock crosses a fork.
struct HeldWorker {
  struct State {
    std::atomic<bool> released{false};
    std::atomic<bool> held{false};
    std::atomic<int> renames{0};
  };
  SharedPage<State> state;

  static int hook(fileutil::fault::Call call, void* user) {
    State& s = *static_cast<HeldWorker*>(user)->state;
    if (call == fileutil::fault::Call::rename) ++s.renames;
    if (call != fileutil::fault::Call::write) return 0;
    s.held = true;
    while (!s.released) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 0;
  }
  void wait_until_held() const {
    while (!state->held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void release() const { state->released = true; }
};

// While a save is written, further saves return at once; one more save
// follows when the worker is free, with the newest state; a poll starts it.
TEST_P(FamilySave, SavesDuringAWriteAreCoalesced) {
  HeldWorker worker;
  fileutil::fault::set_hook(&HeldWorker::hook, &worker);
  EXPECT_EQ(family::current().doc.set_text(0, "Family/description", "first"), 0);
  family::save_database(family::current());
  worker.wait_until_held();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(family::current().doc.set_text(0, "Family/description", ("waiting " + std::to_string(i)).c_str()), 0);
    family::save_database(family::current());  // returns while the first write is held
  }
  EXPECT_FALSE(family::poll_save());
  worker.release();
  while (!family::poll_save()) {
  }
  fileutil::fault::set_hook(nullptr, nullptr);
  EXPECT_EQ(worker.state->renames.load(), 2);
  EXPECT_EQ(host_.busy_depth, 0);
  xml saved;
  load_saved(saved);
  char text[64];
  ASSERT_EQ(saved.get_text(0, "Family/description", text, sizeof text), 0);
  EXPECT_STREQ(text, "waiting 4");
}

TEST_P(FamilySave, UnchangedDocumentIsWrittenIdentically) {
  family::save_database(family::current());
  ASSERT_EQ(family::wait_for_save(), 0);
  const std::string first = saved_text();
  family::save_database(family::current());
  ASSERT_EQ(family::wait_for_save(), 0);
  EXPECT_EQ(saved_text(), first);
  EXPECT_NE(first.find("<?xml"), std::string::npos);
}

// The end of a save is told on its worker, once; a poll then joins it
// without waiting.
TEST_P(FamilySave, TheEndOfASaveIsToldAndAPollJoinsIt) {
  std::mutex lock;
  std::condition_variable told;
  int count = 0;
  family::set_save_finished_notice([&] {
    std::lock_guard<std::mutex> guard(lock);
    ++count;
    told.notify_all();
  });
  family::save_database(family::current());
  {
    std::unique_lock<std::mutex> guard(lock);
    ASSERT_TRUE(told.wait_for(guard, std::chrono::seconds(60), [&] { return count > 0; }));
  }
  EXPECT_TRUE(family::poll_save());
  family::set_save_finished_notice(nullptr);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(host_.busy_depth, 0);
  EXPECT_TRUE(family::poll_save());
  EXPECT_FALSE(saved_text().empty());
}

TEST_P(FamilySave, WithNoDatabaseOpenItOnlyWaits) {
  family::save_database(family::current());
  family::current().doc.clear();
  family::save_database(family::current());
  EXPECT_EQ(family::wait_for_save(), 0);
  EXPECT_EQ(host_.busy_depth, 0);
  EXPECT_EQ(g_save_snapshot, nullptr);
  EXPECT_FALSE(saved_text().empty());
}

// A failed write keeps the previous file whole; the failure is kept until a
// save succeeds and is told to the user once, at the next save.
TEST_P(FamilySave, FailedWriteKeepsThePreviousFileAndIsReportedOnce) {
  family::save_database(family::current());
  ASSERT_EQ(family::wait_for_save(), 0);
  const std::string good = saved_text();

  ASSERT_OK(family::current().doc.set_text(0, "Family/description", std::string(4000, 'x').c_str()));
  {
    testfs::WriteLimit limit(64);
    family::save_database(family::current());
    EXPECT_EQ(family::wait_for_save(), 1);
    EXPECT_TRUE(family::last_save_failed());
    EXPECT_NE(family::last_save_error(), 0);
    EXPECT_EQ(saved_text(), good);
    EXPECT_TRUE(host_.messages.empty());

    family::save_database(family::current());  // tells of the earlier failure, then fails again
    EXPECT_EQ(family::wait_for_save(), 1);
    family::save_database(family::current());  // not told twice
    EXPECT_EQ(family::wait_for_save(), 1);
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_EQ(host_.message_buttons[0], model::Buttons::Ok);
    EXPECT_NE(host_.messages[0].find(u"Error writing file"), std::u16string::npos);
    EXPECT_NE(host_.messages[0].find(family::current().path), std::u16string::npos);
    EXPECT_EQ(saved_text(), good);
  }
  family::save_database(family::current());
  EXPECT_EQ(family::wait_for_save(), 0);
  EXPECT_FALSE(family::last_save_failed());
  EXPECT_NE(saved_text(), good);
  EXPECT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.busy_depth, 0);
}

TEST_P(FamilySave, WorkerRefusesMissingArguments) {
  EXPECT_EQ(family::save_worker(nullptr, u"x"), 1);
  StrBuf text(2048);
  EXPECT_EQ(family::save_worker(&text, nullptr), 1);
}

INSTANTIATE_TEST_SUITE_P(Ways, FamilySave, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& way) { return way.param ? "Forked" : "InMemory"; });

}  // namespace
