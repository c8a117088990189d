/*
 * Puts the global state of the program into a known condition before each test, lets the test
 * build a family in the shared current family, and clears everything afterwards. A test first adds
 * its records through the builder, then calls finish() to derive the data the pages read, and then
 * asks for a page, which comes back as UTF-8. Because the family, the interface texts and the
 * display options are global, a test that left any of them changed could alter the next one. The
 * free functions cut pages into pieces and compare them with stored files.
 */
#include "tests/publishing/page_fixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "model/accessories.h"
#include "model/chart_graph.h"
#include "model/date_value.h"
#include "model/family.h"
#include "model/place_value.h"
#include "store/strutil.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

void PageTest::SetUp() {
  // Texts left loaded by other tests go first. The folders and the language source have to be set
  // before init(), so that the texts do not depend on the machine.
  uitext::shutdown();
  uitext::set_language_folders(u"", u"");
  uitext::set_user_language_source([] { return 1033; });
  ASSERT_EQ(uitext::init(g_text_table, g_text_table_count), 0);
  g_date_format_options = date::kShowRaw;
  g_place_options = place::kDefaultOptions;
  builder_ = new FamilyBuilder();
  // Both pointers mean one builder: tests work through b, and TearDown() deletes it once through
  // builder_.
  b = builder_;
  inputs = {};
  inputs.paths.male_icon = u"/tmp/qv/Male.bmp";
  inputs.paths.female_icon = u"/tmp/qv/Female.bmp";
  inputs.paths.mmfiles_dir = u"/home/ann/family_mmfiles";
  // The graph is still empty here; the address stays good while finish() fills it.
  inputs.graph = &family::current().graph;
}

void PageTest::TearDown() {
  delete builder_;
  family::current().graph.clear();
  family::reset_state(family::current());
  uitext::shutdown();
  uitext::set_language_folders(u"", u"");
  uitext::set_user_language_source(nullptr);
}

// The first step that fails ends finish() but not the test that called it, which then goes on with
// incomplete data.
void PageTest::finish() {
  ASSERT_EQ(person::recompute_all_accessories(family::current().doc), 0);
  ASSERT_EQ(event::compute_display_attributes(family::current().doc), 0);
  ASSERT_EQ(family::current().graph.build(family::current().doc), 0);
}

std::string PageTest::person_page(int id, int mode) {
  const html::HtmlResult r = html::build_person_html(family::current().doc, id, mode, inputs);
  EXPECT_TRUE(r.ok());
  return strutil::wide_to_utf8(r.page);
}

// Unlike person_page(), a failed sheet is not a test failure here; callers must look for the empty
// string.
std::string PageTest::group_sheet(int id, int mode) {
  const html::HtmlResult r = html::build_family_group_sheet(family::current().doc, id, mode, inputs.paths);
  return r.ok() ? strutil::wide_to_utf8(r.page) : std::string();
}

void PageTest::set_text(const std::string& path, const char16_t* text) {
  ASSERT_EQ(family::current().doc.set_text_w(0, path.c_str(), text), 0) << path;
}

void PageTest::set_attr(const std::string& path, const char16_t* text) {
  ASSERT_EQ(family::current().doc.set_attr_w(0, path.c_str(), text), 0) << path;
}

std::string between(const std::string& page, const std::string& from, const std::string& to) {
  const size_t begin = page.find(from);
  if (begin == std::string::npos) return {};
  // The search starts behind the first marker, so both markers may be the same text. From <B>x</B>
  // the markers <B> and </B> give "<B>x".
  const size_t end = page.find(to, begin + from.size());
  return page.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

namespace {

std::string readable(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      out += "\\r";
      continue;
    }
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    // The test on i keeps the result from starting with an empty line. Entries without their >,
    // such as "<DD", also match tags with attributes.
    if (c == '<' && i > 0) {
      for (const char* tag : {"<DT>", "<DD", "<P>", "<P ", "<TR>", "<TABLE", "<STYLE", "<BODY", "<HEAD>", "<DL>",
                              "</DL>", "<CENTER>", "</HTML>", "<HR"}) {
        if (text.compare(i, std::char_traits<char>::length(tag), tag) == 0) {
          out += '\n';
          break;
        }
      }
    }
    out += c;
  }
  return out + "\n";
}

}  // namespace

void expect_golden(const std::string& name, const std::string& text) {
  const std::string path = std::string(QV_GOLDEN_DIR) + "/" + name + ".html";
  const std::string shown = readable(text);
  const char* update = std::getenv("QV_UPDATE_GOLDENS");
  // Any value other than "1" still compares. When writing, the function returns without a check,
  // so such a run proves nothing.
  if (update && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << shown;
    return;
  }
  // Binary mode keeps line ends from being translated, on reading as on writing.
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "no golden " << path << " (QV_UPDATE_GOLDENS=1 writes it)";
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), shown) << "golden " << path;
}
