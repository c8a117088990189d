// The web site of a database: the index page of a small family database
// against its golden copy, the files of the site, the people of a selection,
// the chart alone, hostile names and folders, the files folder replaced only
// when a publication made it, and failures that leave the previous site as
// it was.
#include "publishing/publish_site.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/synthetic_family.h"
#include "exchange/import_form.h"
#include "model/chart_graph.h"
#include "model/family.h"
#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/slices.h"
#include "store/strutil.h"
#include "tests/exchange/export_fixture.h"
#include "tests/model/temp_folder.h"
#include "tests/publishing/page_fixture.h"
#include "tests/publishing/site_check.h"
#include "tests/publishing/site_fixture.h"
#include "tests/store/device_faults.h"

namespace {

namespace fs = std::filesystem;
using html::PublishResult;

// Tiles of a grid, written as the chart windows name them; or a failure.
class FakeTiles : public html::TileProvider {
 public:
  FakeTiles(int rows, int columns, bool fail = false) : rows_(rows), columns_(columns), fail_(fail) {}
  bool save_tiles(const std::u16string& folder, html::ChartTiles* grid) override {
    ++calls;
    *grid = {120, 90, rows_, columns_};
    if (fail_) return false;
    for (int r = 1; r <= rows_; ++r) {
      for (int c = 1; c <= columns_; ++c) {
        const std::string name = "_/_i/_im/_img-" + std::to_string(r) + "-" + std::to_string(c) + ".jpg";
        testfs::write_file(strutil::wide_to_utf8(folder) + "/" + name, "tile");
      }
    }
    return true;
  }
  int calls = 0;

 private:
  int rows_, columns_;
  bool fail_;
};

std::vector<std::string> files_of(const fs::path& folder) { return sitecheck::inventory(folder); }

class PublishSiteTest : public SiteTest {
 protected:
  void SetUp() override {
    set_up_site(
        "Kov\xC3\xA1"
        "cs family.qvn");
    options_.index_path = dir_.p("site/Kovacs.html");
    options_.progress = [this](int p) { progress_.push_back(p); };
  }

  int publish(PublishResult* result = nullptr) {
    options_.chart = &tiles_;
    done_ = html::publish_site(family::current(), options_, result);
    return done_.failed() ? 1 : 0;
  }
  std::string index() const { return testfs::read_file(dir_.n("site/Kovacs.html")); }
  fs::path files() const { return dir_.n("site/Kovacs_files"); }

  std::vector<std::string> person_pages(std::initializer_list<int> ids) const {
    std::vector<std::string> out;
    for (int id : ids) out.push_back("I" + std::to_string(id) + ".html");
    return out;
  }

  FakeTiles tiles_{2, 3};
  std::vector<int> progress_;
  err::Result done_;  // the last publish()'s
};

TEST_F(PublishSiteTest, WholeDatabaseSite) {
  PublishResult result;
  ASSERT_EQ(publish(&result), 0) << g_last_error;
  EXPECT_EQ(result.status, PublishResult::kOk);
  expect_golden("site_index", index());

  std::vector<std::string> expected = {".quorvane-site", "_/_d/_dr/_drag-image.js", "_/_f/_fe/_Female.bmp",
                                       "_/_f/_fe/_FemaleW.bmp"};
  for (int r = 1; r <= 2; ++r) {
    for (int c = 1; c <= 3; ++c)
      expected.push_back("_/_i/_im/_img-" + std::to_string(r) + "-" + std::to_string(c) + ".jpg");
  }
  for (const char* f : {"_/_m/_ma/_Male.bmp", "_/_m/_ma/_MaleW.bmp", "_/_m/_mo/_moo-release.js",
                        "_/_t/_tr/_transparent-pixel.gif", "a/anna.jpg"}) {
    expected.push_back(f);
  }
  for (const std::string& p : person_pages({x_.anna, x_.bela, x_.cili, x_.denes, x_.erik, x_.ferenc, x_.gabor, x_.hanna,
                                            x_.ivan, x_.jozsef, x_.klara})) {
    expected.push_back(p);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files_of(files()), expected);
  EXPECT_EQ(files_of(dir_.n("site")).size(), expected.size() + 1) << "nothing beside the index and its folder";
  EXPECT_EQ(result.pages, 11);
  EXPECT_EQ(result.files, 1);
  EXPECT_TRUE(sitecheck::broken_links(dir_.n("site/Kovacs.html"), files()).empty());
  EXPECT_EQ(testfs::read_file(files() / "a/anna.jpg"), "picture of Anna");
  EXPECT_EQ(testfs::read_file(files() / "_/_t/_tr/_transparent-pixel.gif").size(), 43u);
  EXPECT_EQ(testfs::read_file(files() / "_/_d/_dr/_drag-image.js"), html::kDragImageScript);

  // A person page is the published page of that person.
  const std::string page = testfs::read_file(files() / ("I" + std::to_string(x_.anna) + ".html"));
  EXPECT_EQ(page, person_page(x_.anna, html::kPublishedPage));
  ASSERT_FALSE(progress_.empty());
  EXPECT_TRUE(std::is_sorted(progress_.begin(), progress_.end()));
  EXPECT_EQ(progress_.back(), 100);
}

// The rows of the table in the order of their names; the dates column.
TEST_F(PublishSiteTest, TableRows) {
  set_attr(b->person_path(x_.erik) + "/names/name/sg", u"true");
  set_attr(b->person_path(x_.hanna) + "/names/name/suff", u"Jr.");
  set_attr(b->person_path(x_.hanna) + "/names/name/titl", u"Dr.");
  // A death place without a date shows no death.
  b->death(x_.ivan, nullptr, {.city = u"Gy\u0151r"});
  finish();
  ASSERT_EQ(publish(), 0);
  const std::string page = index();
  const auto row = [&](int id) { return between(page, "I" + std::to_string(id) + ".html\">", "</TR>"); };
  EXPECT_EQ(row(x_.anna), "I" + std::to_string(x_.anna) +
                              ".html\">Kov\xC3\xA1"
                              "cs, Anna</A></TD><TD>1870-03-02,Sz\xC3\xA9"
                              "chenyi t\xC3\xA9r,"
                              "P\xC3\xA9"
                              "cs,,Hungary - 1950-01-01</TD><TD></TD><TD></TD>");
  EXPECT_NE(row(x_.erik).find(">\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2 Erik</A>"), std::string::npos);
  EXPECT_NE(row(x_.hanna).find(">Nagy, Hanna Jr. Dr.</A></TD><TD>?</TD>"), std::string::npos) << row(x_.hanna);
  EXPECT_NE(row(x_.ivan).find("</A></TD><TD>?</TD>"), std::string::npos) << row(x_.ivan);
  // Sorted by name, case ignored.
  std::vector<size_t> at;
  for (int id : {x_.klara, x_.anna, x_.bela, x_.hanna, x_.gabor})
    at.push_back(page.find("I" + std::to_string(id) + ".html\""));
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
}

TEST(PublishSiteNames, DisplayName) {
  struct Case {
    const char16_t *surname, *given, *text;
    bool sg;
    const char16_t *suffix, *title, *expected;
  } cases[] = {
      {u"Kov\u00e1cs", u"Anna", u"", false, u"", u"", u"Kov\u00e1cs, Anna"},
      {u"Kov\u00e1cs", u"Anna", u"", true, u"", u"", u"Kov\u00e1cs Anna"},
      {u"Nagy", u"Hanna", u"", false, u"Jr.", u"Dr.", u"Nagy, Hanna Jr. Dr."},
      {u"", u"Hanna", u"", false, u"", u"Dr.", u"Hanna Dr."},
      {u"Nagy", u"", u"", false, u"", u"", u"Nagy"},
      {u"", u"", u"Whole Name", false, u"", u"", u"Whole Name"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(html::display_name(c.surname, c.given, c.text, c.sg, c.suffix, c.title), c.expected);
  }
  const std::u16string long_part(100, u'x');
  EXPECT_EQ(html::display_name(long_part, u"", u"", false, u"", u"").size(), 80u);
  EXPECT_EQ(html::display_name(long_part, long_part, u"", false, std::u16string(200, u's'), u"").size(), 240u);
}

TEST(PublishSitePieces, FolderNamesAndResources) {
  struct Case {
    const char16_t *index, *folder;
  } cases[] = {
      {u"/w/site/index.html", u"/w/site/index_files"},
      {u"/w/site.v2/index", u"/w/site.v2/index_files"},
      {u"/w/site/a.b.htm", u"/w/site/a.b_files"},
      {u"/w/site/.html", u"/w/site/_files"},
  };
  for (const Case& c : cases) EXPECT_EQ(html::files_folder_of(c.index), c.folder) << strutil::wide_to_utf8(c.index);
  EXPECT_EQ(html::resource_path(u"/f", u"_moo-release.js"), u"/f/_/_m/_mo/_moo-release.js");
  EXPECT_EQ(html::resource_path(u"/f", u"_MaleW.bmp"), u"/f/_/_m/_ma/_MaleW.bmp");
  EXPECT_EQ(html::resource_path(u"/f", u"ab"), u"/f/a/ab/ab");
  EXPECT_EQ(html::encode_segment(u"Kov\u00e1cs family_files"), u"Kov\u00e1cs%20family_files");
  EXPECT_EQ(html::encode_segment(u"a\"b<c>&'()#%?\\\u2028"), u"a%22b%3Cc%3E&%27%28%29%23%25%3F%5C%E2%80%A8");
}

// The recoloured icon differs from the white one in the pure white pixels only.
TEST(PublishSitePieces, IconRecolouring) {
  html::SitePicture p = site_icon(0xFF102030);
  const std::string white = html::bmp_file(p, false);
  const std::string page = html::bmp_file(p, true);
  ASSERT_EQ(white.size(), 54u + 2 * 12);
  ASSERT_EQ(page.size(), white.size());
  EXPECT_EQ(white.substr(0, 2), "BM");
  // Bottom-up rows: the first stored row is the picture's second.
  const auto pixel = [](const std::string& bmp, int row, int x) {
    const size_t at = 54 + static_cast<size_t>(row) * 12 + static_cast<size_t>(x) * 3;
    return std::string(bmp, at, 3);
  };
  EXPECT_EQ(pixel(white, 1, 0), std::string("\xFF\xFF\xFF", 3));
  EXPECT_EQ(pixel(page, 1, 0), std::string("\xC8\xDF\xE4", 3));
  EXPECT_EQ(pixel(page, 1, 1), std::string("\x30\x20\x10", 3));
  EXPECT_EQ(pixel(page, 0, 0), std::string("\xFF\xFF\xFE", 3)) << "almost white stays";
  EXPECT_EQ(pixel(page, 0, 3), std::string("\xC8\xDF\xE4", 3));
}

// Only the selected people are listed and have pages; their relatives
// outside the selection are named without links.
TEST_F(PublishSiteTest, SelectedPeople) {
  family::Database& db = family::current();
  for (int id : {x_.anna, x_.cili}) {
    const int row = db.graph.id_map.find(id);
    ASSERT_GE(row, 0);
    db.graph.nodes[static_cast<size_t>(row)].flags |= ChartNode::kSelectedGenera;
  }
  options_.flags |= dbexchange::kOnlySelected;
  options_.selection_title = u"Genera <of> Kov\u00e1cs";
  options_.chart = nullptr;
  ASSERT_EQ(html::publish_site(db, options_).code, 0);
  const std::string page = index();
  EXPECT_NE(page.find("<FONT size=3><B>Genera &lt;of&gt; Kov\xC3\xA1"
                      "cs</B></FONT><BR><BR>"),
            std::string::npos);
  EXPECT_EQ(page.find("chart-window"), std::string::npos);
  EXPECT_EQ(page.find("<SCRIPT"), std::string::npos);
  EXPECT_NE(page.find("<BODY><P>"), std::string::npos);
  std::vector<std::string> pages;
  for (const std::string& f : files_of(files())) {
    if (f[0] == 'I') pages.push_back(f);
  }
  std::vector<std::string> expected = person_pages({x_.anna, x_.cili});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(pages, expected);
  EXPECT_EQ(page.find("I" + std::to_string(x_.bela) + ".html"), std::string::npos);
  // Cili's father is named on her page, without a link to a page that is not there.
  const std::string cili = testfs::read_file(files() / ("I" + std::to_string(x_.cili) + ".html"));
  EXPECT_NE(cili.find("B\xC3\xA9la"), std::string::npos);
  EXPECT_EQ(cili.find("I" + std::to_string(x_.bela) + ".html"), std::string::npos);
  EXPECT_TRUE(sitecheck::broken_links(dir_.n("site/Kovacs.html"), files()).empty());
}

TEST_F(PublishSiteTest, ChartOnly) {
  options_.flags |= html::kChartOnly;
  ASSERT_EQ(publish(), 0);
  const std::string page = index();
  EXPECT_NE(page.find("var imgWidth=120;var imgHeight=90;var nRow=2;var nCol=3;var dirFiles=\"Kovacs_files\";"),
            std::string::npos);
  EXPECT_NE(page.find("<DIV id=\"dragging-section\""), std::string::npos);
  EXPECT_EQ(page.find("<TABLE"), std::string::npos);
  EXPECT_EQ(page.find("Edited by"), std::string::npos);
  EXPECT_EQ(page.find("Research of"), std::string::npos);
  EXPECT_NE(page.find("</DIV></DIV><P></P></BODY></HTML>"), std::string::npos);
  std::vector<std::string> expected = {".quorvane-site", "_/_d/_dr/_drag-image.js"};
  for (int r = 1; r <= 2; ++r) {
    for (int c = 1; c <= 3; ++c)
      expected.push_back("_/_i/_im/_img-" + std::to_string(r) + "-" + std::to_string(c) + ".jpg");
  }
  expected.push_back("_/_m/_mo/_moo-release.js");
  expected.push_back("_/_t/_tr/_transparent-pixel.gif");
  EXPECT_EQ(files_of(files()), expected);
  EXPECT_TRUE(sitecheck::broken_links(dir_.n("site/Kovacs.html"), files()).empty());
}

// A chart with a tile number below 1 counts as not drawn: no chart, scripts or resources.
TEST_F(PublishSiteTest, EmptyChartLeavesOutTheChart) {
  FakeTiles empty(0, 3);
  options_.chart = &empty;
  ASSERT_EQ(html::publish_site(family::current(), options_).code, 0);
  EXPECT_EQ(index().find("<SCRIPT"), std::string::npos);
  EXPECT_FALSE(fs::exists(files() / "_/_d"));
  EXPECT_FALSE(fs::exists(files() / "_/_t"));
}

// Store files named by an address, virtual ones and names leading out of
// the store are linked at most, never copied.
TEST_F(PublishSiteTest, StoreFilesCopiedOnlyFromTheStore) {
  xml& doc = family::current().doc;
  testfs::write_file(dir_.n("secret.txt"), "not for the web");
  const struct {
    const char* rname;
    bool is_virtual;
  } records[] = {{"http:\\\\example.org\\x.jpg", false},
                 {"b\\virtual.jpg", true},
                 {"..\\..\\secret.txt", false},
                 {"/etc/hostname", false},
                 {"c\\missing.jpg", false}};
  for (const auto& r : records) {
    ASSERT_EQ(doc.append(0, "Family/mmfiles/file"), 0);
    ASSERT_EQ(doc.set_attr_int(0, "Family/mmfiles/file/id", family::current().new_id()), 0);
    ASSERT_EQ(doc.set_text(0, "Family/mmfiles/file/rname", r.rname), 0);
    if (r.is_virtual) {
      ASSERT_EQ(doc.set_attr(0, "Family/mmfiles/file/rname/virtual", "yes"), 0);
    }
    ASSERT_EQ(doc.set_int(0, "Family/mmfiles/file/ref", 1), 0);
    ASSERT_EQ(doc.append(0, (b->person_path(x_.ivan) + "/files/file").c_str()), 0);
    ASSERT_EQ(doc.set_text(0, "Family/persons/person/files/file/rname", r.rname), 0);
  }
  testfs::write_file(dir_.n("db/Kov\xC3\xA1"
                            "cs family.qvn_mmfiles/b/virtual.jpg"),
                     "v");
  PublishResult result;
  ASSERT_EQ(publish(&result), 0) << g_last_error;
  EXPECT_EQ(result.files, 1);
  EXPECT_EQ(result.skipped, 3);
  for (const std::string& f : files_of(dir_.n("site"))) {
    EXPECT_EQ(f.find("secret"), std::string::npos) << f;
    EXPECT_EQ(f.find("virtual"), std::string::npos) << f;
    EXPECT_EQ(f.find("hostname"), std::string::npos) << f;
  }
  EXPECT_EQ(files_of(dir_.n("")).size(), files_of(dir_.n("site")).size() + files_of(dir_.n("db")).size() + 1);
}

// Names, notes, places and titles full of markup reach the index page as
// text; a folder name full of URL and markup characters still gives links
// that reach every file.
TEST_F(PublishSiteTest, HostileTextsAndFolderName) {
  const char16_t hostile[] = u"<script>alert(\"x&y\")</script>'";
  set_attr(b->person_path(x_.anna) + "/names/name/surn", hostile);
  set_text("Family/description", hostile);
  set_text("Family/authors/author/name", hostile);
  set_attr(b->event_path(x_.residence) + "/place/city", hostile);
  finish();
  options_.index_path = dir_.p("site/a\"b <i>&c #1 %20 ?x 'y' (z).html");
  ASSERT_EQ(publish(), 0) << g_last_error;
  const std::string page = testfs::read_file(dir_.n("site/a\"b <i>&c #1 %20 ?x 'y' (z).html"));
  const fs::path folder = dir_.n("site/a\"b <i>&c #1 %20 ?x 'y' (z)_files");
  ASSERT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;alert(&quot;x&amp;y&quot;)&lt;/script&gt;'"), std::string::npos);
  // Our three scripts only.
  size_t scripts = 0;
  for (size_t i = page.find("<SCRIPT"); i != std::string::npos; i = page.find("<SCRIPT", i + 1)) ++scripts;
  EXPECT_EQ(scripts, 3u);
  EXPECT_NE(page.find("var dirFiles=\"a%22b%20%3Ci%3E&c%20%231%20%2520%20%3Fx%20%27y%27%20%28z%29_files\";"),
            std::string::npos);
  const std::vector<std::string> broken =
      sitecheck::broken_links(dir_.n("site/a\"b <i>&c #1 %20 ?x 'y' (z).html"), folder);
  EXPECT_TRUE(broken.empty()) << broken.front();
}

// Publishing again replaces the whole previous files folder, files the
// user put there included, and removes links without following them.
TEST_F(PublishSiteTest, PublishingAgainReplacesOurFolder) {
  ASSERT_EQ(publish(), 0);
  testfs::write_file(files() / "mine.txt", "user's file");
  testfs::write_file(dir_.n("outside/keep.txt"), "keep");
  fs::create_directory_symlink(dir_.n("outside"), files() / "link");
  ASSERT_EQ(publish(), 0);
  EXPECT_FALSE(fs::exists(files() / "mine.txt"));
  EXPECT_FALSE(fs::exists(files() / "link"));
  EXPECT_EQ(testfs::read_file(dir_.n("outside/keep.txt")), "keep");
  EXPECT_TRUE(fs::exists(files() / "a/anna.jpg"));
  // Nothing left beside the site.
  std::vector<std::string> beside;
  for (const auto& e : fs::directory_iterator(dir_.n("site"))) beside.push_back(e.path().filename().string());
  std::sort(beside.begin(), beside.end());
  EXPECT_EQ(beside, (std::vector<std::string>{"Kovacs.html", "Kovacs_files"}));
}

// What no publication made is never replaced: a folder of the user, a file,
// a link (to the store, say), a folder holding the database.
TEST_F(PublishSiteTest, ForeignFilesFolderIsLeftAlone) {
  const std::string folder = files().string();
  const auto refused = [&](const char* what) {
    PublishResult result;
    EXPECT_EQ(publish(&result), 1) << what;
    EXPECT_EQ(result.status, PublishResult::kFolderNotOurs) << what;
    EXPECT_EQ(result.path, strutil::utf8_to_wide(folder)) << what;
    EXPECT_EQ(done_.message, importform::message_text(txt::kSiteFolderNotOurs, result.path)) << what;
    EXPECT_FALSE(fs::exists(dir_.n("site/Kovacs.html"))) << what;
    EXPECT_EQ(tiles_.calls, 0) << what;
  };
  testfs::write_file(folder + "/mine.txt", "user's file");
  refused("a folder of the user");
  EXPECT_EQ(testfs::read_file(folder + "/mine.txt"), "user's file");
  fs::remove_all(folder);

  testfs::write_file(folder, "a file");
  refused("a file");
  EXPECT_EQ(testfs::read_file(folder), "a file");
  fs::remove(folder);

  // A link to a folder that carries the mark.
  testfs::write_file(dir_.n("db/Kov\xC3\xA1"
                            "cs family.qvn_mmfiles/.quorvane-site"),
                     "");
  fs::create_directory_symlink(dir_.n("db/Kov\xC3\xA1"
                                      "cs family.qvn_mmfiles"),
                               folder);
  refused("a link to the store");
  EXPECT_TRUE(
      fs::exists(dir_.n("db/Kov\xC3\xA1"
                        "cs family.qvn_mmfiles/a/anna.jpg")));
  fs::remove(folder);

  // A marked folder that holds the database and its store.
  family::current().path = strutil::utf8_to_wide(folder + "/family.qvn");
  family::current().mmfiles_dir = strutil::utf8_to_wide(folder + "/family.qvn_mmfiles");
  testfs::write_file(folder + "/.quorvane-site", "");
  testfs::write_file(folder + "/family.qvn", "<Family/>");
  refused("the database's folder");
  EXPECT_EQ(testfs::read_file(folder + "/family.qvn"), "<Family/>");
}

// A failure leaves the previous site as it was and nothing of the new one.
TEST_F(PublishSiteTest, FailuresLeaveThePreviousSite) {
  ASSERT_EQ(publish(), 0);
  const std::string old_index = index();
  const std::vector<std::string> old_files = files_of(dir_.n("site"));
  const auto unchanged = [&](const char* what) {
    EXPECT_EQ(index(), old_index) << what;
    EXPECT_EQ(files_of(dir_.n("site")), old_files) << what;
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(dir_.n("site"))) beside.push_back(e.path().filename().string());
    EXPECT_EQ(beside.size(), 2u) << what;
  };

  // A tile that cannot be written.
  FakeTiles broken(2, 2, true);
  options_.chart = &broken;
  set_attr(b->person_path(x_.anna) + "/names/name/surn", u"Changed");
  PublishResult result;
  const err::Result tile = html::publish_site(family::current(), options_, &result);
  EXPECT_TRUE(tile.failed());
  EXPECT_EQ(result.status, PublishResult::kCannotWrite);
  EXPECT_NE(result.path.find(u"_/_i/_im"), std::u16string::npos);
  // The message names the file that failed, not the index page.
  EXPECT_EQ(tile.message, importform::message_text(importform::kCannotCreateFile, result.path));
  unchanged("a tile");

  // A full disk from each write on, until the site fits; a device that
  // refuses to rename or to flush.
  options_.chart = &tiles_;
  int nth = 1;
  for (; nth < 100; ++nth) {
    DeviceFaults device;
    device.fail_from(DeviceFaults::Call::write, nth, ENOSPC);
    const int failed = html::publish_site(family::current(), options_, &result).failed() ? 1 : 0;
    const bool struck = device.failed() > 0;
    device.heal();
    if (!failed) {
      // Struck only once the new site was published: it is there.
      EXPECT_TRUE(!struck || index() != old_index) << nth;
      break;
    }
    EXPECT_EQ(result.status, PublishResult::kCannotWrite) << nth;
    unchanged(("write " + std::to_string(nth)).c_str());
  }
  EXPECT_GT(nth, 15) << "the writes of the site were counted";
  ASSERT_EQ(publish(), 0);
  const std::string new_index = index();
  EXPECT_NE(new_index, old_index);
  for (const auto call : {DeviceFaults::Call::rename, DeviceFaults::Call::fsync}) {
    DeviceFaults device;
    device.fail_from(call, 1, EIO);
    EXPECT_TRUE(html::publish_site(family::current(), options_, &result).failed());
    device.heal();
    EXPECT_EQ(index(), new_index);
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(dir_.n("site"))) beside.push_back(e.path().filename().string());
    EXPECT_EQ(beside.size(), 2u);
  }
}

TEST_F(PublishSiteTest, UnwritableFolder) {
  testfs::write_file(dir_.n("blocker"), "a file where the folder should be");
  options_.index_path = dir_.p("blocker/site/index.html");
  PublishResult result;
  EXPECT_EQ(publish(&result), 1);
  EXPECT_EQ(result.status, PublishResult::kCannotWrite);
  EXPECT_EQ(result.path, options_.index_path);
  EXPECT_EQ(tiles_.calls, 0);
}

}  // namespace

namespace {

// A big database's pages come from a few processes at once: the same pages
// as one process makes, and a page that cannot be written in any of them
// fails the whole site.
TEST_F(PublishSiteTest, PagesOfManyProcessesAreTheSame) {
  // A process for each thousand pages: five, or three under the slower
  // sanitizer build.
#if defined(__SANITIZE_ADDRESS__)
  constexpr int kPersons = 2500;
#else
  constexpr int kPersons = 4500;
#endif
  ASSERT_EQ(bench::build_synthetic_family(family::current().doc, {.persons = kPersons, .seed = 41}), 0);
  finish();
  options_.chart = nullptr;
  options_.index_path = dir_.p("one/index.html");
  slices::limit() = 1;
  PublishResult one;
  ASSERT_EQ(html::publish_site(family::current(), options_, &one).code, 0);
  slices::limit() = 0;
  options_.index_path = dir_.p("many/index.html");
  PublishResult many;
  ASSERT_EQ(html::publish_site(family::current(), options_, &many).code, 0);
  EXPECT_EQ(one.pages, kPersons);
  EXPECT_EQ(many.pages, kPersons);
  const std::vector<std::string> files = files_of(dir_.n("one"));
  ASSERT_EQ(files, files_of(dir_.n("many")));
  for (const std::string& f : files) {
    ASSERT_EQ(testfs::read_file(dir_.n("one/" + f)), testfs::read_file(dir_.n("many/" + f))) << f;
  }

  DeviceFaults device;
  device.fail_from(DeviceFaults::Call::write, kPersons - 500, ENOSPC);
  PublishResult failed;
  EXPECT_TRUE(html::publish_site(family::current(), options_, &failed).failed());
  EXPECT_EQ(failed.status, PublishResult::kCannotWrite);
  device.heal();
  EXPECT_EQ(files_of(dir_.n("many")), files);
}

// The helpers write the pages while this process draws the chart: the
// tiles may wait for a page of theirs to appear. A failing chart stops them.
TEST_F(PublishSiteTest, PagesAreWrittenWhileTheChartIsDrawn) {
  ASSERT_EQ(bench::build_synthetic_family(family::current().doc, {.persons = 4500, .seed = 41}), 0);
  finish();
  class WaitingTiles : public html::TileProvider {
   public:
    explicit WaitingTiles(bool fail) : fail_(fail) {}
    bool save_tiles(const std::u16string& folder, html::ChartTiles* grid) override {
      *grid = {};
      const fs::path site = strutil::wide_to_utf8(folder);
      const auto any_page = [&] {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(site, ec)) {
          if (e.path().extension() == ".html") return true;
        }
        return false;
      };
      // Thirty seconds at most: a helper needs one page.
      for (int i = 0; i < 3000 && !saw_page; ++i) {
        saw_page = any_page();
        if (!saw_page) usleep(10000);
      }
      return !fail_;
    }
    bool saw_page = false;

   private:
    bool fail_;
  };
  options_.index_path = dir_.p("drawn/index.html");
  WaitingTiles tiles(false);
  options_.chart = &tiles;
  PublishResult result;
  ASSERT_EQ(html::publish_site(family::current(), options_, &result).code, 0);
  EXPECT_TRUE(tiles.saw_page);
  EXPECT_EQ(result.pages, 4500);

  options_.index_path = dir_.p("failed/index.html");
  WaitingTiles failing(true);
  options_.chart = &failing;
  EXPECT_TRUE(html::publish_site(family::current(), options_, &result).failed());
  EXPECT_EQ(result.status, PublishResult::kCannotWrite);
  EXPECT_FALSE(fs::exists(dir_.n("failed/index_files")));
}

}  // namespace
