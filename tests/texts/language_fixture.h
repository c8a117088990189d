// A small table of texts in four languages, private data folders and helpers
// that write language files, for the tests of the languages.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "store/strutil.h"
#include "store/xml.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace fs = std::filesystem;

// Gives each test its own temporary root with a "share" folder for installed files and a "user"
// folder for the user's own. SetUp fills the text table and sets the folders but doesn't
// initialise uitext, so a test can first write its language files and then call start(), which
// loads the table and those files. TearDown shuts uitext down before the folders are removed.
class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer, and tmpl holds the real
    // path afterwards.
    std::string tmpl = (fs::path(::testing::TempDir()) / "languages_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = fs::canonical(tmpl);
    fs::create_directories(root_ / "share");
    fs::create_directories(root_ / "user");
    // Each record is an id and its texts in the order English, Hungarian, German, Russian, which
    // are language indexes 0 to 3. The table is a member, so it stays in place until TearDown has
    // shut uitext down.
    records_ = {
        {27001, {"Cancel", "M\xC3\xA9gse", "Abbrechen", "\xD0\x9E\xD1\x82\xD0\xBC\xD0\xB5\xD0\xBD\xD0\xB0"}},
        {26000, {"English", "Magyar", "Deutsch", "\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9"}},
        {20206,
         {"&Edit person's data\tCtrl+O\nEdit the data of the selected person\nEdit person",
          "Szem\xC3\xA9ly adatainak &szerkeszt\xC3\xA9se\tCtrl+O\nA szem\xC3\xA9ly adatai\nSzerkeszt\xC3\xA9s",
          "Personendaten &bearbeiten\tCtrl+O\nDaten der Person bearbeiten\nPerson bearbeiten",
          "&\xD0\x9F\xD1\x80\xD0\xB0\xD0\xB2\xD0\xBA\xD0\xB0\tCtrl+O\n-\n-"}},
        {10511, {"File \"%s\" not exist.", "A(z) \"%s\" f\xC3\xA1jl nem l\xC3\xA9tezik.",
                 "Die Datei \"%s\" existiert nicht.", "\xD0\xA4\xD0\xB0\xD0\xB9\xD0\xBB \"%s\""}},
        {27000, {"OK", "OK", "OK", "OK"}},
        // German deliberately broken: its placeholders differ from English.
        {29001, {"Copy \"%s\" to \"%s\"?", "\"%s\" m\xC3\xA1sol\xC3\xA1sa ide: \"%s\"?", "Kopieren: %d",
                 "\"%s\" -> \"%s\"?"}},
        {29002, {"%s, %s and %s (100%%)", "%s, %s \xC3\xA9s %s (100%%)", "%s, %s und %s (100%%)",
                 "%s, %s \xD0\xB8 %s (100%%)"}},
        {21397, {" and ", " \xC3\xA9s ", " und ", " \xD0\xB8 "}},
        {0, {"OK", "OK", "OK", "OK"}},
    };
    uitext::shutdown();
    configure();
  }

  void TearDown() override {
    uitext::shutdown();
    std::error_code ec;
    // With an error code, a failed cleanup doesn't throw and so can't fail the test.
    fs::remove_all(root_, ec);
  }

  // The folders and the user's language id for the next start.
  void configure() {
    uitext::set_language_folders(w(share()), w(user()));
    // The id is read when the function is called, not here. So start() may set locale_id_ after
    // configure(), as long as it does so before init.
    uitext::set_user_language_source([this] { return locale_id_; });
  }

  // A fresh start with the fixture table and the given user language id.
  int start(int locale_id = 1033) {
    // Shutting down first lets a test start again with another language id.
    uitext::shutdown();
    configure();
    locale_id_ = locale_id;
    return uitext::init(records_.data(), records_.size());
  }

  std::string share() const { return (root_ / "share").string(); }
  std::string user() const { return (root_ / "user").string(); }
  static std::u16string w(const std::string& s) { return strutil::utf8_to_wide(s); }
  static std::string u8(const std::u16string& s) { return strutil::wide_to_utf8(s); }

  using Texts = std::vector<std::pair<int, std::string>>;

  // A language document: root "rcstrings", icode, one str per text.
  static void build(xml& doc, int icode, const Texts& texts) {
    EXPECT_EQ(doc.create(nullptr, "rcstrings"), 0);
    EXPECT_EQ(doc.set_attr_int(0, "rcstrings/icode", icode), 0);
    for (const auto& [id, text] : texts) {
      // The cursor moves to the new str, so the id and text below go to it and not to an earlier
      // one. A repeated id would give two entries.
      EXPECT_EQ(doc.append(0, "rcstrings/str"), 0);
      EXPECT_EQ(doc.set_attr_int(0, "rcstrings/str/id", id), 0);
      EXPECT_EQ(doc.set_text(0, "rcstrings/str", text.c_str()), 0);
    }
  }

  // Writes a language file in the given container form (xml::kPack...).
  static std::string write_language(const std::string& folder, const std::string& name, int icode,
                                    const Texts& texts, int mode = xml::kPackCrypt) {
    xml doc(0);
    build(doc, icode, texts);
    const std::string path = folder + "/" + name;
    // ASSERT needs a function returning void, so a failed save is reported here and the path is
    // returned all the same.
    EXPECT_EQ(doc.save_packed(0, w(path).c_str(), mode), 0) << path;
    return path;
  }

  static void write_raw(const std::string& path, const std::string& bytes) {
    // Replaces an existing file, which lets a test damage a language already loaded. The temporary
    // stream closes at the end of the statement, so the bytes are written before the next call.
    std::ofstream(path, std::ios::binary) << bytes;
  }

  static std::string read_raw(const std::string& path) {
    // A missing file gives an empty string, just as an empty one does.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path root_;
  int locale_id_ = 1033;
  std::vector<TextRecord> records_;
};
