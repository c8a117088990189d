// The web-site tests' fixture: the family of the export tests as the open
// database, its store folder holding Anna's picture, and the publishing
// options with both sex icons and a fixed day.
#pragma once

#include <cstdint>
#include <string>

#include "model/family.h"
#include "publishing/publish_site.h"
#include "tests/exchange/export_fixture.h"
#include "tests/model/temp_folder.h"
#include "tests/publishing/page_fixture.h"

inline html::SitePicture site_icon(uint32_t colour) {
  html::SitePicture p;
  p.width = 4;
  p.height = 2;
  p.pixels = {0xFFFFFFFF, colour, colour, 0xFFFFFFFF, 0xFFFEFFFF, colour, colour, 0xFFFFFFFF};
  return p;
}

class SiteTest : public PageTest {
 protected:
  // The database is "db/<database>" in the temporary folder.
  void set_up_site(const std::string& database) {
    PageTest::SetUp();
    ASSERT_TRUE(dir_.ok());
    x_ = exptest::build_fixture();
    finish();
    family::Database& db = family::current();
    db.path = dir_.p("db/" + database);
    db.mmfiles_dir = dir_.p("db/" + database + "_mmfiles");
    testfs::write_file(dir_.n("db/" + database + "_mmfiles/a/anna.jpg"), "picture of Anna");
    options_.male_icon = site_icon(0xFF2040C0);
    options_.female_icon = site_icon(0xFFC02040);
    options_.today = exptest::fixed_now();
  }

  testfs::TempFolder dir_;
  exptest::Fixture x_;
  html::PublishOptions options_;
};
