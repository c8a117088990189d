/*
 * Checks the built-in text table and the generator that turns a tab-separated data file into such
 * a table. The first tests walk g_text_table directly and then read it through uitext, whose state
 * is global and is therefore shut down before and after use. The TextGenerator tests run the
 * generator as a separate process in a temporary folder, then judge its exit status, its error
 * message and the three files it writes.
 */
#include "texts/text_table.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "store/last_error.h"
#include "store/strutil.h"
#include "texts/command_ids.h"
#include "texts/text_format.h"
#include "texts/uitext.h"

namespace {

namespace fs = std::filesystem;

// The error codes of g_last_error are the ids of their messages.
static_assert(err::unknown == txt::kUnknownError && err::bad_parameter == txt::kBadParameter &&
              err::cancelled == txt::kCancelled && err::memory == txt::kMemoryError &&
              err::not_exist == txt::kNotExist && err::write == txt::kWriteError &&
              err::no_disk_space == txt::kNotEnoughSpaceOnDisk);
// A command is named in cmd and, being a text, in txt.
static_assert(cmd::kEditPerson == 20206 && txt::kEditPerson == 20206 && txt::kReportsMenu == 20242);

// Indexed like TextRecord::text, so the order has to match the columns of the table; the names
// appear only in failure messages.
const char* const kColumnNames[] = {"English", "Hungarian", "German", "Russian"};

size_t count_of(std::string_view s, char c) { return std::count(s.begin(), s.end(), c); }

// Without a line break find() gives npos and substr() returns the whole text.
std::string_view first_line(std::string_view s) { return s.substr(0, s.find('\n')); }

// Every record of the built-in table, in every language: the checks that keep
// a translation usable in the places the English text is used.
TEST(TextTable, EveryRecordIsConsistentInEveryLanguage) {
  ASSERT_GT(g_text_table_count, 0u);
  for (size_t i = 0; i < g_text_table_count; ++i) {
    const TextRecord& r = g_text_table[i];
    if (i > 0) {
      // Comparing neighbours is enough: once the ids are known to ascend, equal ids lie side by
      // side. A repeated id is accepted only with identical texts, so it doesn't matter which of
      // the records a lookup meets.
      const TextRecord& p = g_text_table[i - 1];
      ASSERT_LE(p.id, r.id) << "order at " << r.id;
      if (p.id == r.id) {
        for (int c = 0; c < kBuiltinLanguages; ++c) EXPECT_STREQ(p.text[c], r.text[c]) << "repeated id " << r.id;
      }
    }
    // A fatal check, because the string_views below are built from these pointers and a null one
    // would be undefined behaviour.
    for (int c = 0; c < kBuiltinLanguages; ++c) ASSERT_NE(r.text[c], nullptr) << r.id;
    const std::string_view english = r.text[kEnglish];
    const auto english_placeholders = textformat::placeholders(strutil::utf8_to_wide(english));
    // Starts at 1 because English is the measure for the others.
    for (int c = 1; c < kBuiltinLanguages; ++c) {
      const std::string_view text = r.text[c];
      const char* where = kColumnNames[c];
      // An empty English text doesn't ask for empty translations here; the checks below still
      // apply.
      if (!english.empty()) {
        EXPECT_FALSE(text.empty()) << r.id << " " << where << ": empty";
      }
      EXPECT_EQ(textformat::placeholders(strutil::utf8_to_wide(text)), english_placeholders)
          << r.id << " " << where << ": placeholders differ from English";
      // Command texts: the same lines, the accelerator after a TAB, one mnemonic.
      EXPECT_EQ(count_of(text, '\n'), count_of(english, '\n')) << r.id << " " << where << ": line breaks";
      EXPECT_EQ(count_of(text, '\t'), count_of(english, '\t')) << r.id << " " << where << ": TABs";
      EXPECT_EQ(count_of(text, '\r'), count_of(english, '\r')) << r.id << " " << where << ": CRs";
      // Only the menu line counts, and only if English has exactly one "&" there; a text with none
      // or several is not checked.
      if (count_of(first_line(english), '&') == 1) {
        EXPECT_EQ(count_of(first_line(text), '&'), 1u) << r.id << " " << where << ": one \"&\" in the menu line";
      }
    }
  }
}

TEST(TextTable, BuiltinTableThroughTheLanguages) {
  uitext::shutdown();
  uitext::set_language_folders(u"", u"");
  // A fixed user language makes init() choose index 0 whatever the locale of the machine is.
  uitext::set_user_language_source([] { return 1033; });
  ASSERT_EQ(uitext::init(g_text_table, g_text_table_count), 0);
  EXPECT_EQ(uitext::get_text(0), u"OK");
  EXPECT_EQ(uitext::get_text(27000), u"OK");
  EXPECT_EQ(uitext::get_text(27001), u"Cancel");
  EXPECT_EQ(uitext::get_text(10513), u"Error writing file \"%s\".");
  EXPECT_EQ(uitext::format_text(10511, u"a", nullptr), u"File \"a\" does not exist.");
  EXPECT_EQ(uitext::get_text(21397), u" and ");
  EXPECT_EQ(uitext::get_plain_text(20206), u"Edit person's data");
  EXPECT_EQ(uitext::get_text(28591), u"The file\r\n\"%s\"\r\nalready exists. Overwrite?");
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
    // mkdtemp() overwrites the six X in place, so it needs a writable string, and dir_ is set only
    // afterwards.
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
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the generator reads it.
    std::ofstream(dir_ / "texts.tsv", std::ios::binary) << content;
    std::string command = std::string("'") + QV_MAKE_TEXTS + "' '" + (dir_ / "texts.tsv").string() + "'";
    for (const fs::path& out : outputs()) command += " '" + out.string() + "'";
    command += " 2>'" + (dir_ / "stderr").string() + "'";
    const int status = std::system(command.c_str());
    std::ifstream in(dir_ / "stderr");
    std::stringstream s;
    s << in.rdbuf();
    *message = s.str();
    // system() returns a wait status, not the exit code. A status that isn't a normal exit becomes
    // -1, which matches neither the 0 nor the 1 the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  fs::path output() const { return dir_ / "table.cpp"; }
  // The order is that of the generator's arguments, and the tests pick files by it: [1] is the
  // header of text ids, [2] that of commands.
  std::vector<fs::path> outputs() const { return {output(), dir_ / "text_ids.h", dir_ / "command_ids.h"}; }
  std::string generated(const fs::path& file) const {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
};

// Six columns, so a row needs five TABs. The error messages count columns from 1: "column 3" is
// the English text.
const char* const kHeader = "id\tname\tenglish\thungarian\tgerman\trussian\n";

TEST_F(TextGenerator, RefusesMalformedTables) {
  const struct {
    std::string body;
    const char* message;
  } cases[] = {
      {"id\tenglish\n0\tkOk\tOK\tOK\tOK\tOK\n", ":1: error: the first line must be the header"},
      {std::string(kHeader) + "0\tkOk\tOK\tOK\tOK\n", ":2: error: 5 fields, expected 6"},
      {std::string(kHeader) + "0\tkOk\tOK\tOK\tOK\tOK\tOK\n", ":2: error: 7 fields, expected 6"},
      {std::string(kHeader) + "0\tkOk\tOK\tOK\tOK\tOK\n\n", ":3: error: 1 fields, expected 6"},
      {std::string(kHeader) + "5\tkA\ta\ta\ta\ta\n3\tkB\tb\tb\tb\tb\n", ":3: error: id 3 out of order (after 5)"},
      {std::string(kHeader) + "5\tkA\ta\ta\ta\ta\n5\tkA\ta\ta\tx\ta\n",
       ":3: error: id 5 repeated with another name or other texts"},
      {std::string(kHeader) + "5\tkA\ta\ta\ta\ta\n5\tkB\ta\ta\ta\ta\n",
       ":3: error: id 5 repeated with another name or other texts"},
      {std::string(kHeader) + "5\tkA\ta\ta\ta\ta\n6\tkA\tb\tb\tb\tb\n", ":3: error: name kA already names id 5"},
      {std::string(kHeader) + "5\t\ta\ta\ta\ta\n", ":2: error: missing name"},
      {std::string(kHeader) + "5\tkOk Button\ta\ta\ta\ta\n", ":2: error: bad name \"kOk Button\""},
      {std::string(kHeader) + "5\tOk\ta\ta\ta\ta\n", ":2: error: bad name \"Ok\""},
      {std::string(kHeader) + "5\tkA\ta\\x\ta\ta\ta\n", ":2: error: column 3: unknown escape \\x"},
      {std::string(kHeader) + "5\tkA\ta\ta\ta\ta\\\n", ":2: error: column 6: lone backslash"},
      {std::string(kHeader) + "5\tkA\ta\ta\ta\ta\r\n", ":2: error: column 6: control character 13"},
      {std::string(kHeader) + "x5\tkA\ta\ta\ta\ta\n", ":2: error: bad id \"x5\""},
      {std::string(kHeader) + "\tkA\ta\ta\ta\ta\n", ":2: error: bad id \"\""},
      {std::string(kHeader) + "99999999999\tkA\ta\ta\ta\ta\n", ":2: error: id 99999999999 out of the 32-bit range"},
      {std::string(kHeader) + "5\tkA\ta\t\xC3\ta\ta\n", ":2: error: column 4: invalid UTF-8"},
      {std::string(kHeader) + "5\tkA\ta\t\xED\xA0\x80\ta\ta\n", ":2: error: column 4: invalid UTF-8"},
      {"", ": error: the file is empty"},
      {kHeader, ":1: error: the table has no rows"},
  };
  for (const auto& c : cases) {
    // Old contents are planted in the outputs so that the last check proves the generator removes
    // them on failure, not merely that it wrote nothing.
    for (const fs::path& out : outputs()) std::ofstream(out) << "stale";
    std::string message;
    EXPECT_EQ(run(c.body, &message), 1) << c.message;
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    for (const fs::path& out : outputs()) EXPECT_FALSE(fs::exists(out)) << c.message << " " << out;
  }
}

TEST_F(TextGenerator, WritesTheRecords) {
  std::string message;
  // In these literals "\t" is a real TAB between fields, while "\\t" reaches the file as backslash
  // and t, the escape the generator has to decode.
  ASSERT_EQ(run(std::string(kHeader) + "-1\tkNegative\tneg\tneg\tneg\tneg\n"
                                       "7\tkCopy\t&Copy\\tCtrl+C\\nPrompt\\r\\nTip \\\\ \"q\"\t\xC3\xA9\t \tx\n"
                                       "7\tkCopy\t&Copy\\tCtrl+C\\nPrompt\\r\\nTip \\\\ \"q\"\t\xC3\xA9\t \tx\n"
                                       "8\tkPaste\t&Paste\\tCtrl+V\\nPrompt\\nTip\ta\\nb\\nc\ta\\nb\\nc\ta\\nb\\nc\n"
                                       "9\tkEmpty9\t\t\t\t",  // no final line break
                &message),
            0)
      << message;
  const std::string source = generated(output());
  EXPECT_NE(source.find("{-1, {\"neg\", \"neg\", \"neg\", \"neg\"}}"), std::string::npos) << source;
  // TAB, LF and CR come out as octal 011, 012 and 015, and the two UTF-8 bytes as 303 and 251. An
  // octal escape ends after three digits, so the "C" of "Ctrl" can't be read as part of it, as it
  // would be after a hex escape.
  EXPECT_NE(source.find("{7, {\"&Copy\\011Ctrl+C\\012Prompt\\015\\012Tip \\\\ \\\"q\\\"\", \"\\303\\251\", \" \", \"x\"}}"),
            std::string::npos)
      << source;
  EXPECT_NE(source.find("{9, {\"\", \"\", \"\", \"\"}}"), std::string::npos) << source;
  EXPECT_EQ(source.find("{7,"), source.rfind("{7,"));  // the identical repeat is written once

  // Every text by name; the commands (menu text, prompt and tip on three
  // lines, not a message broken with CR LF) again as cmd.
  const std::string texts = generated(outputs()[1]);
  for (const char* line : {"inline constexpr int kNegative = -1;\n", "inline constexpr int kCopy = 7;\n",
                           "inline constexpr int kPaste = 8;\n", "inline constexpr int kEmpty9 = 9;\n"}) {
    EXPECT_NE(texts.find(line), std::string::npos) << line << texts;
  }
  const std::string commands = generated(outputs()[2]);
  EXPECT_NE(commands.find("using txt::kPaste;\n"), std::string::npos) << commands;
  // kCopy has three lines too, but one of its breaks is CR LF, so it stays a plain text.
  for (const char* name : {"kNegative", "kCopy", "kEmpty9"}) EXPECT_EQ(commands.find(name), std::string::npos) << name;

  // A header that would not change is not written again, so its includers
  // are not rebuilt for a changed text.
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(1);
  // Set back by an hour, a file that is written again shows a different time even if both runs
  // fall within one clock tick.
  for (const fs::path& out : outputs()) fs::last_write_time(out, old_time);
  ASSERT_EQ(run(std::string(kHeader) +
                    "-1\tkNegative\tchanged\tneg\tneg\tneg\n7\tkCopy\ta\\nb\\nc\ta\\nb\\nc\ta\\nb\\nc\ta\\nb\\nc\n"
                    "8\tkPaste\t&Paste\\tCtrl+V\\nPrompt\\nTip\ta\\nb\\nc\ta\\nb\\nc\ta\\nb\\nc\n9\tkEmpty9\t\t\t\t\n",
                &message),
            0)
      << message;
  EXPECT_NE(fs::last_write_time(output()), old_time);
  // The second run has the same names and ids as the first and changes only texts, so this header
  // comes out the same.
  EXPECT_EQ(fs::last_write_time(outputs()[1]), old_time);
  EXPECT_NE(fs::last_write_time(outputs()[2]), old_time);  // kCopy became a command
}

}  // namespace
