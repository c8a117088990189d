/*
 * Checks the settings store that sits on the registry and keeps XML documents and strings as
 * string values. A document is written as compact text, enciphered, turned into Base64 and stored;
 * reading goes the other way and then compares the root with the expected one. Strings take the
 * same path when the enciphered flag is given and are stored as they are without it. The company
 * and product set by set_location, the registry's memory and g_last_error are shared by the whole
 * program, so the fixture resets the first two around each test. A test that wants to see the file
 * itself reloads the registry or makes a new one.
 */
#include "platform/regstore.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/registry.h"
#include "store/crypto.h"
#include "store/last_error.h"
#include "store/trace.h"
#include "store/xml.h"
#include "tests/store/fileutil_scratch.h"
#include "tests/support/env_guard.h"

namespace {

constexpr const char16_t* kSettings = u"Software\\Merrowby\\Quorvane\\Settings";

// Settings kept in a scratch $XDG_CONFIG_HOME, with the default location.
class RegStore : public FileScratch {
 protected:
  void SetUp() override {
    FileScratch::SetUp();
    env_.set("XDG_CONFIG_HOME", n("config"));
    // Null names restore the default location. It is global, so a name set by one test would
    // otherwise move the files of the next.
    regstore::set_location(nullptr, nullptr);
    trace::open(p("trace.log").c_str());
    Registry::current_user().reload();
  }
  void TearDown() override {
    trace::close();
    regstore::set_location(nullptr, nullptr);
    Registry::current_user().reload();
    FileScratch::TearDown();
  }

  // A settings document with attributes, texts and nesting.
  static void make_settings(xml& doc, const char* root = "Settings") {
    // A failing ASSERT in this helper leaves just the helper; the calling test goes on.
    ASSERT_EQ(doc.create(nullptr, root), 0);
    std::string path = std::string(root) + "/";
    EXPECT_EQ(doc.set_text(0, (path + "general/language").c_str(), "Deutsch"), 0);
    EXPECT_EQ(doc.set_attr(0, (path + "general/window/width").c_str(), "1024"), 0);
    // Non-ASCII letters as UTF-8 bytes, markup characters and quotes, which the writer has to
    // escape and the reader has to restore.
    EXPECT_EQ(doc.set_text(0, (path + "chart/title").c_str(), "Gro\xc3\x9f\xc3\xa9ltern <&> \"quoted\""), 0);
    EXPECT_EQ(doc.set_int(0, (path + "chart/options").c_str(), 0x24), 0);
  }

  // Gives the text by which two documents are compared; the marker stands for a document that
  // cannot be written, such as one without a root.
  static std::string compact(xml& doc) {
    std::string text;
    return doc.save_to_string(0, nullptr, &text, xml::kWriteCompact) ? "<none>" : text;
  }

  // Writes the document and reads it back from the file.
  static void expect_round_trip(const char16_t* name, xml& doc, const char* root) {
    ASSERT_EQ(regstore::write_xml(name, doc), 0);
    // Without this the registry could answer from memory and the file would go untested.
    Registry::current_user().reload();
    xml back;
    ASSERT_EQ(regstore::read_xml(name, back, root), 0);
    EXPECT_EQ(compact(back), compact(doc));
  }

  // The stored value exactly as the registry holds it.
  static std::u16string stored(const char16_t* name, const char16_t* key = kSettings) {
    // A new registry sees what reached the file, and get_string bypasses the store, so Base64 and
    // enciphered text show as they are.
    Registry fresh;
    std::u16string value;
    return fresh.get_string(key, name, &value) ? u"<missing>" : value;
  }

  static std::string deciphered(const std::u16string& value) {
    std::string plain;
    // The marker is returned when deciphering fails, so a plain value cannot pass for an
    // enciphered one.
    return crypto::decrypt_string(strutil::wide_to_utf8(value), plain) ? "<not enciphered>" : plain;
  }

 private:
  EnvGuard env_;
};

TEST_F(RegStore, DocumentRoundTripsInItsStoredForm) {
  xml doc;
  make_settings(doc);
  expect_round_trip(u"Settings", doc, "Settings");
  // The value is Base64 of the enciphered compact text.
  EXPECT_EQ(deciphered(stored(u"Settings")), compact(doc));
}

TEST_F(RegStore, ExpectedRootDecidesWhatIsKept) {
  xml doc;
  make_settings(doc);
  ASSERT_EQ(regstore::write_xml(u"Customize", doc), 0);
  // This value deciphers properly but is not XML, so the failure comes from parsing and not from
  // the cipher.
  ASSERT_EQ(regstore::write_string(u"Commands", u"plain words, no markup", nullptr, nullptr, true), 0);

  struct Case {
    const char16_t* value;
    const char* root;
    int result;
    int error;  // expected g_last_error, -1: unchanged
    // Null stands for the document as it was written. A differing root is no error: the caller
    // gets an empty document with the root it asked for. Text that does not parse gives the same
    // empty document, but with result 1.
    const char* text;
  } cases[] = {
      {u"Customize", "Settings", 0, -1, nullptr},
      {u"Customize", "Customize", 0, -1, "<Customize></>"},
      {u"Customize", "Setting", 0, -1, "<Setting></>"},    // a prefix of the root's name
      {u"Customize", "Settings2", 0, -1, "<Settings2></>"},  // the root's name is a prefix
      {u"Commands", "Commands", 1, err::syntax, "<Commands></>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    xml back;
    // A value the calls are expected to leave alone, so an error set on a successful read would
    // show.
    g_last_error = -1;
    EXPECT_EQ(regstore::read_xml(c.value, back, c.root), c.result);
    EXPECT_EQ(g_last_error, c.error);
    EXPECT_EQ(compact(back), c.text ? c.text : compact(doc));
  }
}

TEST_F(RegStore, UnreadableValuesLeaveTheDocumentAlone) {
  ASSERT_EQ(regstore::write_string(u"Plain", u"not Base64 at all!"), 0);
  ASSERT_EQ(regstore::write_string(u"Ciphered", u"QUJDREVGR0hJSktMTU5PUA=="), 0);  // 16 bytes, bad padding
  EXPECT_EQ(Registry::current_user().set_dword(kSettings, u"Number", 3), 0);
  EXPECT_EQ(Registry::current_user().set_string(kSettings, u"Empty", u""), 0);
  // The code tells how far the read came: err::registry when there is no usable string value,
  // err::bad_data when Base64 or deciphering fails. In each case the document keeps the caller's
  // defaults, unlike after a syntax error.
  struct Case {
    const char16_t* value;
    int error;
  } cases[] = {
      {u"Missing", err::registry},
      {u"Empty", err::registry},
      {u"Number", err::registry},  // not a string value
      {u"Plain", err::bad_data},
      {u"Ciphered", err::bad_data},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(strutil::wide_to_utf8(c.value));
    xml doc;
    // The document carries the very root that is asked for and has content, so replacing it by an
    // empty one would show in the comparison.
    make_settings(doc, "Prepared");
    const std::string before = compact(doc);
    EXPECT_EQ(regstore::read_xml(c.value, doc, "Prepared"), 1);
    EXPECT_EQ(g_last_error, c.error);
    EXPECT_EQ(compact(doc), before);
  }
  // A null name or expected root is refused, not followed.
  xml doc;
  EXPECT_EQ(regstore::read_xml(nullptr, doc, "Settings"), 1);
  EXPECT_EQ(regstore::read_xml(u"Plain", doc, nullptr), 1);
}

TEST_F(RegStore, EmptyStringRemovesTheValue) {
  // The cast is needed because a bare nullptr has a type of its own, and the list's element type
  // could not be deduced.
  for (const char16_t* empty : {u"", static_cast<const char16_t*>(nullptr)}) {
    // With the flag too, an empty string must remove the value and not store an enciphered empty
    // text.
    for (bool enciphered : {false, true}) {
      ASSERT_EQ(regstore::write_string(u"FamilyFileName", u"/home/a.qvn", nullptr, nullptr, enciphered), 0);
      EXPECT_EQ(regstore::write_string(u"FamilyFileName", empty, nullptr, nullptr, enciphered), 0);
      // Filled beforehand to show that a failed read still empties the output.
      char16_t out[16] = u"junk";
      EXPECT_EQ(regstore::read_string(u"FamilyFileName", out, 16, nullptr, nullptr, enciphered), 1);
      EXPECT_EQ(g_last_error, err::registry);
      EXPECT_EQ(out[0], 0);
      EXPECT_EQ(stored(u"FamilyFileName"), u"<missing>");
    }
  }
  // Removing what is not there is no failure.
  EXPECT_EQ(regstore::write_string(u"LastFolderName", u""), 0);
}

TEST_F(RegStore, StringsRoundTripPlainAndEnciphered) {
  const std::u16string text = u"/home/\u00e9l\u00e8ve/\u5bb6\u65cf \U0001D11E & <Stammbaum>.qvn";
  ASSERT_EQ(regstore::write_string(u"LastFolderName", text.c_str()), 0);
  ASSERT_EQ(regstore::write_string(u"Language", text.c_str(), nullptr, nullptr, true), 0);
  // Plain: the string itself; enciphered: Base64 of the UTF-8 text.
  EXPECT_EQ(stored(u"LastFolderName"), text);
  EXPECT_EQ(deciphered(stored(u"Language")), strutil::wide_to_utf8(text));

  Registry::current_user().reload();
  char16_t out[128];
  ASSERT_EQ(regstore::read_string(u"LastFolderName", out, 128), 0);
  EXPECT_EQ(std::u16string(out), text);
  ASSERT_EQ(regstore::read_string(u"Language", out, 128, nullptr, nullptr, true), 0);
  EXPECT_EQ(std::u16string(out), text);
  // Read without the flag, the enciphered value is its Base64 text.
  ASSERT_EQ(regstore::read_string(u"Language", out, 128), 0);
  EXPECT_EQ(deciphered(out), strutil::wide_to_utf8(text));
  // An empty value reads as empty, with or without the flag.
  ASSERT_EQ(Registry::current_user().set_string(kSettings, u"Color", u""), 0);
  for (bool enciphered : {false, true}) {
    out[0] = u'x';
    EXPECT_EQ(regstore::read_string(u"Color", out, 128, nullptr, nullptr, enciphered), 0);
    EXPECT_EQ(out[0], 0);
  }
  // Read with the flag, a plain value does not decipher.
  EXPECT_EQ(regstore::read_string(u"LastFolderName", out, 128, nullptr, nullptr, true), 1);
  EXPECT_EQ(g_last_error, err::bad_data);
  EXPECT_EQ(out[0], 0);
}

TEST_F(RegStore, ReadStringCutsToTheOutput) {
  ASSERT_EQ(regstore::write_string(u"Color", u"ab\U0001D11Ecd", nullptr, nullptr, true), 0);
  // The text takes six UTF-16 units, as the clef is a surrogate pair, and seven with the closing
  // zero. Size 4 has room for three units, but the third would be half the pair, so just "ab" is
  // kept; size 5 holds the pair whole. Cutting is no failure.
  struct Case {
    size_t size;
    std::u16string text;
  } cases[] = {
      {1, u""}, {3, u"ab"}, {4, u"ab"},  // never half a surrogate pair
      {5, u"ab\U0001D11E"}, {6, u"ab\U0001D11Ec"}, {64, u"ab\U0001D11Ecd"},
  };
  for (const Case& c : cases) {
    char16_t out[64];
    ASSERT_EQ(regstore::read_string(u"Color", out, c.size, nullptr, nullptr, true), 0) << c.size;
    EXPECT_EQ(std::u16string(out), c.text) << c.size;
  }
  char16_t out[4];
  EXPECT_EQ(regstore::read_string(u"Color", out, 0), 1);
  EXPECT_EQ(regstore::read_string(u"Color", nullptr, 4), 1);
}

TEST_F(RegStore, LocationComesFromTheStartUpCall) {
  xml doc;
  make_settings(doc);
  // A null or empty name keeps its own default while the other still applies: "Acme" with an empty
  // product gives config/Acme/Quorvane. The last folder is written as two literals because the "d"
  // after \x89 would otherwise be read as part of the hex escape.
  struct Case {
    const char16_t* company;
    const char16_t* product;
    const char* folder;
  } cases[] = {
      {u"", u"Quorvane", "config/Merrowby/Quorvane"},
      {nullptr, nullptr, "config/Merrowby/Quorvane"},
      {u"", u"Trial", "config/Merrowby/Trial"},
      {u"Acme", u"", "config/Acme/Quorvane"},
      {u"Acme", u"\u00c9dition", "config/Acme/\xc3\x89" "dition"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    // Removes the files of the case before and then its values in memory, so the file found below
    // comes from this location.
    fs::remove_all(n("config"));
    Registry::current_user().reload();
    regstore::set_location(c.company, c.product);
    expect_round_trip(u"Settings", doc, "Settings");
    EXPECT_TRUE(fs::exists(n(std::string(c.folder) + "/registry.xml")));
  }
  // The default key is the Settings key of the application key.
  regstore::set_location(u"", nullptr);
  ASSERT_EQ(regstore::write_string(u"Color", u"Blue"), 0);
  EXPECT_EQ(stored(u"Color"), u"Blue");
}

TEST_F(RegStore, OtherRootAndSubKey) {
  Registry other;
  xml doc;
  make_settings(doc);
  const char16_t* key = u"Software\\Merrowby\\Quorvane\\Grids";
  ASSERT_EQ(regstore::write_xml(u"PersonsGrid", doc, &other, key), 0);
  ASSERT_EQ(regstore::write_string(u"Name", u"x", &other, key), 0);
  xml back;
  // The null registry stands for the program's own. It has read nothing since SetUp, so it finds
  // what the other object wrote to the file.
  EXPECT_EQ(regstore::read_xml(u"PersonsGrid", back, "Settings", nullptr, key), 0);
  EXPECT_EQ(compact(back), compact(doc));
  EXPECT_EQ(regstore::read_xml(u"PersonsGrid", back, "Settings"), 1);  // not in the default key
  char16_t out[4];
  EXPECT_EQ(regstore::read_string(u"Name", out, 4, &other, key), 0);
  EXPECT_EQ(std::u16string(out), u"x");
}

TEST_F(RegStore, LargeDocumentsAreNeverLostSilently) {
  // Far past the 131,072 bytes a value could once be read through.
  xml doc;
  ASSERT_EQ(doc.create(nullptr, "PersonsGrid"), 0);
  for (int i = 0; i < 8000; ++i) {
    ASSERT_EQ(doc.append(0, "PersonsGrid/column"), 0);
    EXPECT_EQ(doc.set_attr(0, "PersonsGrid/column/id", std::to_string(i).c_str()), 0);
    EXPECT_EQ(doc.set_text(0, "PersonsGrid/column", "width and order of a column"), 0);
  }
  // Makes sure the test still means something: the column texts alone come to 8000 * 27 = 216,000
  // bytes, and tags and ids must bring them past 300,000.
  ASSERT_GT(compact(doc).size(), 300'000u);
  expect_round_trip(u"PersonsGrid", doc, "PersonsGrid");
}

TEST_F(RegStore, StoreFailuresGiveOne) {
  xml doc;
  make_settings(doc);
  // The configuration folder is a file: nothing can be stored below it.
  make_file("config", "not a folder");
  g_last_error = 0;
  EXPECT_EQ(regstore::write_xml(u"Settings", doc), 1);
  EXPECT_EQ(g_last_error, err::registry);
  g_last_error = 0;
  EXPECT_EQ(regstore::write_string(u"Language", u"English", nullptr, nullptr, true), 1);
  EXPECT_EQ(g_last_error, err::registry);
  EXPECT_EQ(regstore::read_xml(u"Settings", doc, "Settings"), 1);
  EXPECT_EQ(g_last_error, err::registry);
  // A document without a root cannot be written: the writer's own code.
  xml empty;
  // The store is still blocked here, so getting err::bad_data and not err::registry shows that the
  // document is turned into text before the registry is asked.
  EXPECT_EQ(regstore::write_xml(u"Settings", empty), 1);
  EXPECT_EQ(g_last_error, err::bad_data);
}

TEST_F(RegStore, DamagedSettingsFileGivesDefaults) {
  // Cut off inside a tag, as a half-written file would be.
  make_file("config/Merrowby/Quorvane/registry.xml", "<registry><key name=\"Settings\"><string name=");
  xml doc;
  make_settings(doc, "Settings");
  const std::string before = compact(doc);
  EXPECT_EQ(regstore::read_xml(u"Settings", doc, "Settings"), 1);
  EXPECT_EQ(compact(doc), before);
  // Saving works again at once, because the damaged file has been moved out of the way.
  EXPECT_EQ(regstore::write_xml(u"Settings", doc), 0);
  EXPECT_TRUE(fs::exists(n("config/Merrowby/Quorvane/registry.xml.damaged")));
}

}  // namespace
