/*
 * Checks a registry whose values live in an XML file below the configuration folder: what survives
 * a round trip, which keys are refused, and what happens to damaged files and to writes that fail.
 * Tests mostly write through the program-wide registry and read back through a newly made
 * Registry, which has nothing in memory and must take the values from the file. The program-wide
 * object keeps what it has read, so a test that changes the file or the environment behind its
 * back has to call reload() before using it again. Failures return 1 and leave err::registry in
 * g_last_error; damage also adds an entry to the trace log.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/last_error.h"
#include "store/trace.h"
#include "tests/store/fileutil_scratch.h"
#include "tests/support/env_guard.h"

namespace {

// The two levels after Software choose the folder of the file, and the rest is a key inside it:
// this one is the key "Settings" in kFile.
constexpr const char16_t* kSettings = u"Software\\Merrowby\\Quorvane\\Settings";
constexpr const char* kFile = "config/Merrowby/Quorvane/registry.xml";

// A scratch configuration folder ($XDG_CONFIG_HOME) and trace log; the
// program's registry forgets what it read before and after each test.
class RegistryFile : public FileScratch {
 protected:
  void SetUp() override {
    FileScratch::SetUp();
    env_.save("HOME");  // set by a test
    env_.set("XDG_CONFIG_HOME", n("config"));
    trace::open(p("trace.log").c_str());
    // Comes after the variable is set, so that the next access reads below the scratch folder and
    // not what an earlier test left in memory.
    Registry::current_user().reload();
  }
  void TearDown() override {
    // The log is closed and the registry emptied while the scratch folder is still set up; both
    // refer to files in it.
    trace::close();
    Registry::current_user().reload();
    FileScratch::TearDown();
  }

  // Counts the marks in the whole log, which grows during a test, so a test with several steps has
  // to compare with an earlier count.
  int trace_entries() const {
    const std::string log = content("trace.log");
    int count = 0;
    for (size_t at = log.find("[registry]"); at != std::string::npos; at = log.find("[registry]", at + 1)) ++count;
    return count;
  }

  static std::u16string string_of(Registry& r, std::u16string_view key, std::u16string_view name) {
    std::u16string s;
    // get_string gives non-zero for a missing value. The marker keeps that apart from a value that
    // is present but empty.
    return r.get_string(key, name, &s) ? u"<missing>" : s;
  }

  Registry& reg = Registry::current_user();

 private:
  EnvGuard env_;
};

// Includes the zero byte and bytes that are not valid UTF-8, so binary data handled as text
// anywhere would show.
std::string all_bytes() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  return bytes;
}

TEST_F(RegistryFile, EveryValueTypeRoundTripsThroughTheFile) {
  // Texts that XML would alter if written as they are: a parser turns CR LF and a lone CR into LF,
  // markup and entities would be interpreted, and "]]>" may not stand in plain text. Outer spaces
  // and the empty string must survive too.
  const std::u16string texts[] = {
      u"plain",
      u"",
      u"  spaces around\t",
      u"<tag attr=\"v\">&amp; ' </tag>",
      u"line\r\nbreaks\nand\rreturns",
      u"\u00dcnic\u00f8de \u5bb6\u65cf \U0001D11E",
      u"]]> &#x41; &unknown;",
  };
  // The names are s0, s1 and so on; the index is added to the character '0', so this works for up
  // to ten texts.
  for (size_t i = 0; i < std::size(texts); ++i)
    ASSERT_EQ(reg.set_string(kSettings, u"s" + std::u16string(1, u'0' + i), texts[i]), 0) << i;
  ASSERT_EQ(reg.set_dword(kSettings, u"zero", 0), 0);
  ASSERT_EQ(reg.set_dword(kSettings, u"max", 0xFFFFFFFFu), 0);
  const std::string bytes = all_bytes();
  ASSERT_EQ(reg.set_binary(kSettings, u"bytes", bytes.data(), bytes.size()), 0);
  // A null pointer is accepted when the size is 0.
  ASSERT_EQ(reg.set_binary(kSettings, u"empty", nullptr, 0), 0);
  // The application key itself, a deeper key, odd names.
  ASSERT_EQ(reg.set_string(u"Software/Merrowby/Quorvane", u"", u"default value"), 0);
  ASSERT_EQ(reg.set_string(u"Software\\Merrowby\\Quorvane\\Bars\\Bar 1", u"name \"<&>\"", u"x"), 0);

  ASSERT_TRUE(fs::exists(n(kFile)));
  Registry fresh;  // reads the file anew
  for (size_t i = 0; i < std::size(texts); ++i)
    EXPECT_EQ(string_of(fresh, kSettings, u"s" + std::u16string(1, u'0' + i)), texts[i]) << i;
  // Starts at 7, so reading 0 proves that the output was written.
  uint32_t d = 7;
  EXPECT_EQ(fresh.get_dword(kSettings, u"zero", &d), 0);
  EXPECT_EQ(d, 0u);
  EXPECT_EQ(fresh.get_dword(kSettings, u"max", &d), 0);
  EXPECT_EQ(d, 0xFFFFFFFFu);
  std::vector<uint8_t> data;
  EXPECT_EQ(fresh.get_binary(kSettings, u"bytes", &data), 0);
  EXPECT_EQ(std::string(data.begin(), data.end()), bytes);
  // The vector still holds the 256 bytes of the read before, so an empty result shows that the
  // output is replaced, not appended to.
  EXPECT_EQ(fresh.get_binary(kSettings, u"empty", &data), 0);
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(string_of(fresh, u"Software\\Merrowby\\Quorvane", u""), u"default value");
  EXPECT_EQ(string_of(fresh, u"Software\\Merrowby\\Quorvane\\Bars\\Bar 1", u"name \"<&>\""), u"x");
  // "\" and "/" name the same key.
  EXPECT_EQ(string_of(fresh, u"Software/Merrowby/Quorvane/Settings", u"s0"), u"plain");
  // Plain value text in the file is the string itself.
  EXPECT_NE(content(kFile).find(">default value</string>"), std::string::npos);
}

TEST_F(RegistryFile, StringsEndAtTheirFirstZeroCharacter) {
  // The length 5 is given because the literal would otherwise end at its zero. What follows the
  // zero is dropped without an error.
  ASSERT_EQ(reg.set_string(kSettings, u"z", std::u16string(u"ab\0cd", 5)), 0);
  Registry fresh;
  EXPECT_EQ(string_of(fresh, kSettings, u"z"), u"ab");
}

TEST_F(RegistryFile, MissingValuesAndOtherTypesReadAsMissing) {
  ASSERT_EQ(reg.set_string(kSettings, u"s", u"text"), 0);
  ASSERT_EQ(reg.set_dword(kSettings, u"d", 5), 0);
  std::u16string s = u"old";
  uint32_t d = 9;
  std::vector<uint8_t> b{1};
  // The reads run while this array is being initialised, in the order written; the loop below just
  // judges their results.
  struct Case {
    const char* what;
    int result;
  } cases[] = {
      {"dword as string", reg.get_string(kSettings, u"d", &s)},
      {"string as dword", reg.get_dword(kSettings, u"s", &d)},
      {"string as binary", reg.get_binary(kSettings, u"s", &b)},
      {"missing name", reg.get_string(kSettings, u"nothing", &s)},
      {"missing key", reg.get_string(u"Software\\Merrowby\\Quorvane\\None", u"s", &s)},
      {"other product", reg.get_string(u"Software\\Merrowby\\Other\\Settings", u"s", &s)},
      {"null output", reg.get_string(kSettings, u"s", nullptr)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, 1) << c.what;
  }
  EXPECT_EQ(g_last_error, err::registry);
  // A failed read clears its output, so the old values set above must be gone.
  EXPECT_EQ(s, u"");
  EXPECT_EQ(d, 0u);
  EXPECT_TRUE(b.empty());
  // A read never creates the file.
  EXPECT_FALSE(fs::exists(n("config/Merrowby/Other")));
}

TEST_F(RegistryFile, KeyPathsOutsideAnApplicationKeyAreRefused) {
  // A key needs Software and two more levels, with no empty, "." or ".." element, no separator at
  // either end and no zero character. Company and product become folder names, so ".." would
  // otherwise lead out of the configuration folder. The length 27 of the last key is 22
  // characters, the zero and "vane".
  const std::u16string bad[] = {
      u"",
      u"Software",
      u"Software\\Merrowby",
      u"Hardware\\Merrowby\\Quorvane",
      u"Software\\..\\Quorvane",
      u"Software\\Merrowby\\.",
      u"Software\\Merrowby\\\\Quorvane",
      u"\\Software\\Merrowby\\Quorvane",
      u"Software\\Merrowby\\Quorvane\\",
      std::u16string(u"Software\\Merrowby\\Quor\0vane", 27),
  };
  for (const std::u16string& key : bad) {
    g_last_error = 0;
    EXPECT_EQ(reg.set_string(key, u"v", u"x"), 1) << strutil::wide_to_utf8(key);
    EXPECT_EQ(g_last_error, err::registry);
  }
  // A zero in a value's name is refused, whereas a zero in its text merely ends the text.
  EXPECT_EQ(reg.set_string(kSettings, std::u16string(u"a\0b", 3), u"x"), 1);
  // The refusal comes before anything is created on disk.
  EXPECT_FALSE(fs::exists(n("config")));
}

TEST_F(RegistryFile, RemovingValuesAndKeys) {
  ASSERT_EQ(reg.set_string(kSettings, u"a", u"1"), 0);
  ASSERT_EQ(reg.set_string(kSettings, u"b", u"2"), 0);
  // The value "c" is the sole content of this key, so removing it leaves the key empty.
  ASSERT_EQ(reg.set_string(u"Software\\Merrowby\\Quorvane\\Other", u"c", u"3"), 0);
  ASSERT_EQ(reg.remove_value(kSettings, u"a"), 0);
  EXPECT_EQ(reg.remove_value(kSettings, u"a"), 0);  // already gone
  EXPECT_EQ(reg.remove_value(u"Software\\Merrowby\\Quorvane\\None", u"a"), 0);
  ASSERT_EQ(reg.remove_value(u"Software\\Merrowby\\Quorvane\\Other", u"c"), 0);
  Registry fresh;
  EXPECT_EQ(string_of(fresh, kSettings, u"a"), u"<missing>");
  EXPECT_EQ(string_of(fresh, kSettings, u"b"), u"2");
  // The emptied key is gone from the file.
  EXPECT_EQ(content(kFile).find("Other"), std::string::npos);
}

TEST_F(RegistryFile, LargeValuesAreKeptWhole) {
  std::u16string big;
  // The running numbers make each stretch of the text different, so a lost or swapped block shows
  // in the comparison.
  for (int i = 0; big.size() < 3'000'000; ++i) big += u"value " + strutil::utf8_to_wide(std::to_string(i)) + u"; ";
  std::string bytes;
  // Adding i / 256 shifts the pattern by one for each 256 bytes: byte 0 is 0, byte 256 is 1793,
  // which is 1 after the cut to a byte. Blocks in the wrong order are thus noticed.
  for (int i = 0; i < 2'000'000; ++i) bytes += static_cast<char>(i * 7 + i / 256);
  ASSERT_EQ(reg.set_string(kSettings, u"big", big), 0);
  ASSERT_EQ(reg.set_binary(kSettings, u"blob", bytes.data(), bytes.size()), 0);
  Registry fresh;
  EXPECT_EQ(string_of(fresh, kSettings, u"big"), big);
  std::vector<uint8_t> data;
  ASSERT_EQ(fresh.get_binary(kSettings, u"blob", &data), 0);
  EXPECT_EQ(std::string(data.begin(), data.end()), bytes);
}

TEST_F(RegistryFile, DamagedFilesGiveDefaultsAndAreKeptAside) {
  const std::string good =
      "<registry><key name=\"Settings\"><string name=\"a\">1</string><dword name=\"d\">5</dword>"
      "<binary name=\"b\">AAE=</binary></key></registry>";
  // One fault anywhere makes the whole file damaged; the sound values beside it are not used. An
  // empty file counts as damaged too, unlike a missing one. 4294967296 is one more than a dword
  // can hold.
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"garbage", "\x01\x02 not a document at all"},
      {"empty file", ""},
      {"cut short", good.substr(0, good.size() / 2)},
      {"other root", "<settings><key name=\"Settings\"></key></settings>"},
      {"key without name", "<registry><key><string name=\"a\">1</string></key></registry>"},
      {"value without name", "<registry><key name=\"Settings\"><string>1</string></key></registry>"},
      {"bad dword", "<registry><key name=\"Settings\"><dword name=\"d\">-1</dword></key></registry>"},
      {"dword too large", "<registry><key name=\"Settings\"><dword name=\"d\">4294967296</dword></key></registry>"},
      {"bad binary", "<registry><key name=\"Settings\"><binary name=\"b\">AA!=</binary></key></registry>"},
      {"twice the same name",
       "<registry><key name=\"Settings\"><string name=\"a\">1</string><string name=\"a\">2</string></key>"
       "</registry>"},
      {"zero byte inside", good.substr(0, 40) + std::string(1, '\0') + good.substr(40)},
      {"text after the document", good + "<registry></registry>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the damaged copy of the case before; with it in place the next one would get a
    // numbered name.
    fs::remove_all(n("config"));
    make_file(kFile, c.text);
    // The file was changed behind the registry's back, so it must forget what it holds from the
    // case before.
    reg.reload();
    const int before = trace_entries();
    std::u16string s;
    EXPECT_EQ(reg.get_string(kSettings, u"a", &s), 1);
    EXPECT_EQ(reg.get_string(kSettings, u"other", &s), 1);  // read once: one entry only
    EXPECT_EQ(trace_entries(), before + 1);
    ASSERT_TRUE(fs::exists(n(kFile) + ".damaged"));
    EXPECT_EQ(content(std::string(kFile) + ".damaged"), c.text);
    // The next write starts a new file and leaves the damaged one alone.
    ASSERT_EQ(reg.set_string(kSettings, u"new", u"value"), 0);
    EXPECT_EQ(content(std::string(kFile) + ".damaged"), c.text);
    Registry fresh;
    EXPECT_EQ(string_of(fresh, kSettings, u"new"), u"value");
    EXPECT_EQ(string_of(fresh, kSettings, u"a"), u"<missing>");
  }
  // The sound file of the cases reads as it is.
  make_file(kFile, good);
  // A new object is needed here, since reg still holds the value "new" of the last case in memory.
  Registry fresh;
  EXPECT_EQ(string_of(fresh, kSettings, u"a"), u"1");
  std::vector<uint8_t> b;
  ASSERT_EQ(fresh.get_binary(kSettings, u"b", &b), 0);
  EXPECT_EQ(b, (std::vector<uint8_t>{0, 1}));
}

TEST_F(RegistryFile, AnEarlierDamagedCopyIsNotReplaced) {
  make_file(kFile, "first damage");
  make_file(std::string(kFile) + ".damaged", "kept from before");
  // This write is the first access since SetUp, so it must look at the existing file and set it
  // aside itself, without a read before it.
  EXPECT_EQ(reg.set_string(kSettings, u"a", u"1"), 0);
  EXPECT_EQ(content(std::string(kFile) + ".damaged"), "kept from before");
  EXPECT_EQ(content(std::string(kFile) + ".damaged.2"), "first damage");
}

TEST_F(RegistryFile, ADamagedFileThatCannotBeSetAsideIsNeverReplaced) {
  make_file(kFile, "damaged");
  make_file(std::string(kFile) + ".damaged", "");
  // Numbering starts at 2 because the first copy has no number. With these, 100 names are taken
  // and no place is left for another copy.
  for (int i = 2; i <= 100; ++i) make_file(std::string(kFile) + ".damaged." + std::to_string(i), "");
  std::u16string s;
  EXPECT_EQ(reg.get_string(kSettings, u"a", &s), 1);
  EXPECT_EQ(trace_entries(), 1);
  g_last_error = 0;
  // Writing would destroy the one copy of the damaged content, so the registry refuses to store
  // anything instead.
  EXPECT_EQ(reg.set_string(kSettings, u"a", u"1"), 1);
  EXPECT_EQ(g_last_error, err::registry);
  EXPECT_EQ(content(kFile), "damaged");
}

TEST_F(RegistryFile, AFolderInPlaceOfTheFileIsSetAside) {
  // Creates a folder named registry.xml; it is moved aside just like a damaged file, and a real
  // file can then take its place.
  fs::create_directories(n(kFile));
  std::u16string s;
  EXPECT_EQ(reg.get_string(kSettings, u"a", &s), 1);
  EXPECT_EQ(trace_entries(), 1);
  EXPECT_TRUE(fs::is_directory(n(kFile) + ".damaged"));
  EXPECT_EQ(reg.set_string(kSettings, u"a", u"1"), 0);
  EXPECT_EQ(string_of(reg, kSettings, u"a"), u"1");
}

TEST_F(RegistryFile, WritesReplaceTheFileAtomically) {
  ASSERT_EQ(reg.set_string(kSettings, u"a", u"before"), 0);
  ASSERT_EQ(reg.set_dword(kSettings, u"d", 1), 0);
  const std::string before = content(kFile);
  EXPECT_TRUE(temp_leftovers("config/Merrowby/Quorvane").empty());

  // A write that cannot complete (the file may not grow past 4 KiB) fails,
  // keeps the old file whole and takes the change back in memory.
  const std::u16string big(100'000, u'x');
  // The returned number tells which step failed, and 0 means that each one held. The steps cover
  // both ways back in memory: a changed value gets its old text again, and a newly added one
  // disappears.
  const int child = with_file_size_limit(4096, [&] {
    if (reg.set_string(kSettings, u"a", big) != 1 || g_last_error != err::registry) return 2;
    if (reg.set_string(kSettings, u"new", big) != 1) return 3;
    if (string_of(reg, kSettings, u"a") != u"before") return 4;
    if (string_of(reg, kSettings, u"new") != u"<missing>") return 5;
    return 0;
  });
  EXPECT_EQ(child, 0);
  EXPECT_EQ(content(kFile), before);
  // The failed write must also clear away the temporary file it had begun.
  EXPECT_TRUE(temp_leftovers("config/Merrowby/Quorvane").empty());
}

TEST_F(RegistryFile, ConfigurationFolderDefaultsToHomeConfig) {
  struct Case {
    const char* what;
    // The XDG rules accept absolute paths only, so a relative one is passed over like an unset or
    // empty one and $HOME/.config is used.
    const char* xdg;  // null: unset
  } cases[] = {{"unset", nullptr}, {"empty", ""}, {"relative", "relative/config"}};
  setenv("HOME", n("home").c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.xdg)
      setenv("XDG_CONFIG_HOME", c.xdg, 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    // Removed for each case, so the file found below was written by that case.
    fs::remove_all(n("home"));
    reg.reload();
    ASSERT_EQ(reg.set_string(kSettings, u"a", u"1"), 0);
    EXPECT_TRUE(fs::exists(n("home/.config/Merrowby/Quorvane/registry.xml")));
  }
}

}  // namespace
