#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "store/strutil.h"
#include "texts/text_format.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace {

namespace fs = std::filesystem;

const char* const kColumnNames[] = {"English", "Hungarian", "German", "Russian"};

size_t count_of(std::string_view s, char c) { return std::count(s.begin(), s.end(), c); }

std::string_view first_line(std::string_view s) { return s.substr(0, s.find('\n')); }

// Every record of the built-in table, in every language: the checks that keep
// a translation usable in the places the English text is used.
TEST(TextTable, EveryRecordIsConsistentInEveryLanguage) {
  ASSERT_GT(g_text_table_count, 0u);
  for (size_t i = 0; i < g_text_table_count; ++i) {
    const TextRecord& r = g_text_table[i];
    if (i > 0) {
      const TextRecord& p = g_text_table[i - 1];
      ASSERT_LE(p.id, r.id) << "order at " << r.id;
      if (p.id == r.id) {
        for (int c = 0; c < kBuiltinLanguages; ++c) EXPECT_STREQ(p.text[c], r.text[c]) << "repeated id " << r.id;
      }
    }
    for (int c = 0; c < kBuiltinLanguages; ++c) ASSERT_NE(r.text[c], nullptr) << r.id;
    const std::string_view english = r.text[kEnglish];
    const auto english_placeholders = textformat::placeholders(strutil::utf8_to_wide(english));
    for (int c = 1; c < kBuiltinLanguages; ++c) {
      const std::string_view text = r.text[c];
      const char* where = kColumnNames[c];
      if (!english.empty()) {
        EXPECT_FALSE(text.empty()) << r.id << " " << where << ": empty";
      }
      EXPECT_EQ(textformat::placeholders(strutil::utf8_to_wide(text)), english_placeholders)
          << r.id << " " << where << ": placeholders differ from English";
      // Command texts: the same lines, the accelerator after a TAB, one mnemonic.
      EXPECT_EQ(count_of(text, '\n'), count_of(english, '\n')) << r.id << " " << where << ": line breaks";
      EXPECT_EQ(count_of(text, '\t'), count_of(english, '\t')) << r.id << " " << where << ": TABs";
      EXPECT_EQ(count_of(text, '\r'), count_of(english, '\r')) << r.id << " " << where << ": CRs";
      if (count_of(first_line(english), '&') == 1) {
        EXPECT_EQ(count_of(first_line(text), '&'), 1u) << r.id << " " << where << ": one \"&\" in the menu line";
      }
    }
  }
}

TEST(TextTable, BuiltinTableThroughTheLanguages) {
  uitext::shutdown();
  uitext::set_language_folders(u"", u"");
  uitext::set_user_language_source([] { return 1033; });
  ASSERT_EQ(uitext::init(g_text_table, g_text_table_count), 0);
  EXPECT_EQ(uitext::get_text(0), u"OK");
  EXPECT_EQ(uitext::get_text(27000), u"OK");
  EXPECT_EQ(uitext::get_text(27001), u"Cancel");
  EXPECT_EQ(uitext::get_text(10513), u"Error writing file \"%s\".");
  EXPECT_EQ(uitext::format_text(10511, u"a", nullptr), u"File \"a\" not exist.");
  EXPECT_EQ(uitext::get_text(21397), u" and ");
  EXPECT_EQ(uitext::get_plain_text(20206), u"Edit person's data");
  EXPECT_EQ(uitext::get_text(28591), u"The file\r\n\"%s\"\r\nalready exist. Overwrite?");
  EXPECT_EQ(uitext::display_name(0), u"English");
  for (int i = 1; i < 4; ++i) {
    uitext::select(i);
    EXPECT_FALSE(uitext::get_text(27001).empty());
    EXPECT_FALSE(uitext::display_name(i).empty());
  }
  uitext::shutdown();
}

// The generator refuses a malformed data file with a message naming the line.
class TextGenerator : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::path(::testing::TempDir()) / "make_texts_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Runs the generator on the content; the exit status, the message in *message.
  int run(const std::string& content, std::string* message) {
    std::ofstream(dir_ / "texts.tsv", std::ios::binary) << content;
    const std::string command = std::string("'") + QV_MAKE_TEXTS + "' '" + (dir_ / "texts.tsv").string() + "' '" +
                                output().string() + "' 2>'" + (dir_ / "stderr").string() + "'";
    const int status = std::system(command.c_str());
    std::ifstream in(dir_ / "stderr");
    std::stringstream s;
    s << in.rdbuf();
    *message = s.str();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  fs::path output() const { return dir_ / "table.cpp"; }
  std::string generated() const {
    std::ifstream in(output());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
};

const char* const kHeader = "id\tenglish\thungarian\tgerman\trussian\n";

TEST_F(TextGenerator, RefusesMalformedTables) {
  const struct {
    std::string body;
    const char* message;
  } cases[] = {
      {"id\tenglish\n0\tOK\tOK\tOK\tOK\n", ":1: error: the first line must be the header"},
      {std::string(kHeader) + "0\tOK\tOK\tOK\n", ":2: error: 4 fields, expected 5"},
      {std::string(kHeader) + "0\tOK\tOK\tOK\tOK\tOK\n", ":2: error: 6 fields, expected 5"},
      {std::string(kHeader) + "0\tOK\tOK\tOK\tOK\n\n", ":3: error: 1 fields, expected 5"},
      {std::string(kHeader) + "5\ta\ta\ta\ta\n3\tb\tb\tb\tb\n", ":3: error: id 3 out of order (after 5)"},
      {std::string(kHeader) + "5\ta\ta\ta\ta\n5\ta\ta\tx\ta\n", ":3: error: id 5 repeated with other texts"},
      {std::string(kHeader) + "5\ta\\x\ta\ta\ta\n", ":2: error: column 2: unknown escape \\x"},
      {std::string(kHeader) + "5\ta\ta\ta\ta\\\n", ":2: error: column 5: lone backslash"},
      {std::string(kHeader) + "5\ta\ta\ta\ta\r\n", ":2: error: column 5: control character 13"},
      {std::string(kHeader) + "x5\ta\ta\ta\ta\n", ":2: error: bad id \"x5\""},
      {std::string(kHeader) + "\ta\ta\ta\ta\n", ":2: error: bad id \"\""},
      {std::string(kHeader) + "99999999999\ta\ta\ta\ta\n", ":2: error: id 99999999999 out of the 32-bit range"},
      {std::string(kHeader) + "5\ta\t\xC3\ta\ta\n", ":2: error: column 3: invalid UTF-8"},
      {std::string(kHeader) + "5\ta\t\xED\xA0\x80\ta\ta\n", ":2: error: column 3: invalid UTF-8"},
      {"", ": error: the file is empty"},
      {kHeader, ":1: error: the table has no rows"},
  };
  for (const auto& c : cases) {
    fs::remove(output());
    std::string message;
    EXPECT_EQ(run(c.body, &message), 1) << c.message;
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(output())) << c.message;
  }
}

TEST_F(TextGenerator, WritesTheRecords) {
  std::string message;
  ASSERT_EQ(run(std::string(kHeader) +
                    "-1\tneg\tneg\tneg\tneg\n"
                    "7\t&Copy\\tCtrl+C\\nPrompt\\r\\nTip \\\\ \"q\"\t\xC3\xA9\t \tx\n"
                    "7\t&Copy\\tCtrl+C\\nPrompt\\r\\nTip \\\\ \"q\"\t\xC3\xA9\t \tx\n"
                    "8\t\t\t\t",  // no final line break
                &message),
            0)
      << message;
  const std::string source = generated();
  EXPECT_NE(source.find("{-1, {\"neg\", \"neg\", \"neg\", \"neg\"}}"), std::string::npos) << source;
  EXPECT_NE(source.find("{7, {\"&Copy\\011Ctrl+C\\012Prompt\\015\\012Tip \\\\ \\\"q\\\"\", \"\\303\\251\", \" \", \"x\"}}"),
            std::string::npos)
      << source;
  EXPECT_NE(source.find("{8, {\"\", \"\", \"\", \"\"}}"), std::string::npos) << source;
  EXPECT_EQ(source.find("{7,"), source.rfind("{7,"));  // the identical repeat is written once
}

}  // namespace
