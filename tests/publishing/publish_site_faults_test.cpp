// A web site published again over an earlier one, with the program killed
// before each file call of the publication and after its last, and with
// each call failed once and for good: the folder always holds the earlier
// site whole or the new one whole (the index page and the folder it names,
// with every link resolved), a failure is reported only when the earlier
// site is there and success only when the new one is, and the next
// publication settles the names and leaves nothing beside the site.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "model/family.h"
#include "publishing/publish_site.h"
#include "store/strutil.h"
#include "tests/exchange/export_fixture.h"
#include "tests/model/temp_folder.h"
#include "tests/publishing/page_fixture.h"
#include "tests/publishing/site_check.h"
#include "tests/publishing/site_fixture.h"
#include "tests/store/device_faults.h"
#include "tests/store/kill_at_call.h"

namespace {

namespace fs = std::filesystem;
using html::PublishResult;

constexpr char kIndex[] = "Kovacs.html";
constexpr char kFiles[] = "Kovacs_files";

class Tiles : public html::TileProvider {
 public:
  bool save_tiles(const std::u16string& folder, html::ChartTiles* grid) override {
    *grid = {120, 90, 1, 2};
    for (int c = 1; c <= 2; ++c)
      testfs::write_file(strutil::wide_to_utf8(folder) + "/_/_i/_im/_img-1-" + std::to_string(c) + ".jpg",
                         "tile " + std::to_string(tile_));
    return true;
  }
  int tile_ = 1;
};

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A site's index page and the files of the folder it names.
struct Site {
  std::string index;
  std::vector<std::pair<std::string, std::string>> files;  // relative path, content
  bool operator==(const Site&) const = default;
};

Site read_site(const fs::path& index, const fs::path& folder) {
  Site s{testfs::read_file(index.string()), {}};
  for (const std::string& f : sitecheck::inventory(folder))
    s.files.emplace_back(f, testfs::read_file((folder / f).string()));
  return s;
}

class SiteFaults : public SiteTest {
 protected:
  void SetUp() override {
    set_up_site("family.qvn");
    options_.chart = &tiles_;

    // The earlier site, then the database changed, and the new site.
    ASSERT_EQ(publish_into("old"), 0);
    old_ = read_site(dir_.n("old") + "/" + kIndex, dir_.n("old") + "/" + kFiles);
    set_attr(b->person_path(x_.anna) + "/names/name/surn", u"Changed");
    b->death(x_.bela, u"1950");
    finish();
    tiles_.tile_ = 2;
    ASSERT_EQ(publish_into("new"), 0);
    new_ = read_site(dir_.n("new") + "/" + kIndex, dir_.n("new") + "/" + kFiles);
    ASSERT_NE(old_.index, new_.index);
  }

  int publish_into(const std::string& folder, PublishResult* result = nullptr) {
    options_.index_path = dir_.p(folder + "/" + kIndex);
    return html::publish_site(family::current(), options_, result).failed() ? 1 : 0;
  }

  // A folder holding a copy of the earlier site.
  std::string earlier_site(const std::string& name) {
    fs::remove_all(dir_.n(name));
    fs::copy(dir_.n("old"), dir_.n(name), fs::copy_options::recursive);
    return name;
  }

  // "old" or "new" when the folder holds that site whole, else what is wrong.
  std::string state_of(const std::string& name) {
    const fs::path folder = dir_.n(name);
    const fs::path index = folder / kIndex;
    if (!fs::is_regular_file(index)) return "no index page";
    const std::string text = testfs::read_file(index.string());
    // The folder the index page names: its own name while it is new.
    std::string named = kFiles;
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string n = e.path().filename().string();
      if (n.rfind(std::string(kFiles) + ".~", 0) == 0 && text.find("\"" + n + "/") != std::string::npos) named = n;
    }
    if (!fs::is_directory(folder / named)) return "the index page names the missing " + named;
    Site site = read_site(index, folder / named);
    site.index = replace_all(site.index, "\"" + named + "/", std::string("\"") + kFiles + "/");
    site.index = replace_all(site.index, "\"" + named + "\"", std::string("\"") + kFiles + "\"");
    site.index = replace_all(site.index, "('" + named + "/", std::string("('") + kFiles + "/");
    const std::vector<std::string> broken = sitecheck::broken_links(index, folder / named);
    if (!broken.empty()) return "a link is broken: " + broken.front();
    if (site == old_) return "old";
    if (site == new_) return "new";
    return site.index == old_.index || site.index == new_.index ? "a mixed site in " + named : "another index page";
  }

  // After the next publication: the new site under its own names, nothing beside it.
  void expect_settled(const std::string& name, const std::string& at) {
    ASSERT_EQ(publish_into(name), 0) << at;
    EXPECT_EQ(state_of(name), "new") << at;
    EXPECT_FALSE(fs::is_symlink(dir_.n(name) + "/" + kFiles)) << at;
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(dir_.n(name))) beside.push_back(e.path().filename().string());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{kIndex, kFiles})) << at;
  }

  int count_calls() {
    const std::string site = earlier_site("count");
    DeviceFaults count;
    EXPECT_EQ(publish_into(site), 0);
    return count.calls();
  }

  Tiles tiles_;
  Site old_, new_;
};

TEST_F(SiteFaults, KilledBeforeEachFileCall) {
  const int calls = count_calls();
  ASSERT_GT(calls, 40);
  for (int k = 1; k <= calls + 1; ++k) {
    const std::string at = "killed before call " + std::to_string(k);
    const std::string site = earlier_site("site");
    const KilledRun run = run_killed_at(k, [&](const std::function<void()>& arm) {
      arm();
      return publish_into(site);
    });
    if (k <= calls) {
      EXPECT_TRUE(run.killed) << at;
    } else {
      EXPECT_EQ(run.code, 0) << "after the last call";
    }
    const std::string state = state_of(site);
    EXPECT_TRUE(state == "old" || state == "new") << at << ": " << state;
    if (k == calls + 1) {
      EXPECT_EQ(state, "new");
    }
    expect_settled(site, at);
    if (HasFailure()) break;
  }
}

TEST_F(SiteFaults, EachFileCallFailedOnceAndForGood) {
  const int calls = count_calls();
  for (const bool sticky : {false, true}) {
    for (int k = 1; k <= calls; ++k) {
      const std::string at = std::string(sticky ? "for good" : "once") + " from call " + std::to_string(k);
      const std::string site = earlier_site("site");
      PublishResult result;
      int failed = 0;
      {
        DeviceFaults device;
        device.fail_from(k, k % 2 ? EIO : ENOSPC, sticky);
        failed = publish_into(site, &result);
      }
      const std::string state = state_of(site);
      if (failed) {
        EXPECT_EQ(result.status, PublishResult::kCannotWrite) << at;
        EXPECT_EQ(state, "old") << at << ": reported failed";
      } else {
        EXPECT_EQ(state, "new") << at << ": reported done";
      }
      expect_settled(site, at);
      if (HasFailure()) return;
    }
  }
}

// Folders beside the site that earlier publications left when they were
// killed or could not delete them go with the next publication; folders
// of the user that only look alike stay.
TEST_F(SiteFaults, LeftoversOfEarlierPublicationsGo) {
  const std::string site = earlier_site("site");
  const std::string dead = std::to_string(ended_process_id());
  const std::string folder = dir_.n(site) + "/" + kFiles;
  for (const std::string& suffix : {".~new-" + dead + "-1", ".~old-" + dead + "-2", ".~" + dead + "-3"}) {
    fs::copy(folder, folder + suffix, fs::copy_options::recursive);
  }
  fs::create_directory_symlink(std::string(kFiles) + ".~" + dead + "-3", folder + ".~" + dead + "-4");
  // Not ours: without the mark, or a name of another form.
  testfs::write_file(folder + ".~" + dead + "-5/mine.txt", "user's");
  testfs::write_file(folder + ".~old-x-1/mine.txt", "user's");
  ASSERT_EQ(publish_into(site), 0);
  EXPECT_EQ(state_of(site), "new");
  std::vector<std::string> beside;
  for (const auto& e : fs::directory_iterator(dir_.n(site))) beside.push_back(e.path().filename().string());
  std::sort(beside.begin(), beside.end());
  EXPECT_EQ(beside, (std::vector<std::string>{kIndex, kFiles, std::string(kFiles) + ".~" + dead + "-5",
                                              std::string(kFiles) + ".~old-x-1"}));
}

}  // namespace
