/*
 * Pins how a document path or a link is sorted into an action: launch, story window, person,
 * missing, refused or nothing. The classifiers reach the file system through the three functions
 * of a Disk, so most tests pass a fake one with fixed answers and only the last uses real files.
 * The common rule is that a local file opens only when it lies inside the store folder, both as
 * written and after links are resolved, and is not a program. The remaining tests cover the
 * helpers for extensions and help pages.
 */
#include "shell/document_opener.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "store/strutil.h"
#include "tests/model/temp_folder.h"

namespace {

using docopen::Action;
using docopen::Target;

// A store "/data/fam" holding a few files; "/data/fam/l/link.jpg" is a
// symbolic link to a file outside it and "/data/fam/p/photo.jpg" a program.
docopen::Disk fake_disk() {
  docopen::Disk disk;
  // Static because the lambda below uses the set without capturing it and runs after this function
  // has returned.
  static const std::set<std::u16string> files = {u"/data/fam/a/ab/abc/photo.jpg", u"/data/fam/doc.pdf",
                                                 u"/data/fam/l/link.jpg", u"/data/fam/p/photo.jpg",
                                                 u"/data/fam/x/archive.tar.gz", u"/data/fam/a b/c d.png"};
  disk.exists = [](const std::u16string& p) { return files.count(p) > 0; };
  // Each path is its own canonical form except the link, which resolves outside the store; that
  // alone must get it refused.
  disk.canonical = [](const std::u16string& p) -> std::u16string {
    return p == u"/data/fam/l/link.jpg" ? u"/etc/secret.jpg" : p;
  };
  // The name ends in jpg, so only this answer, not the extension, can reveal the program.
  disk.is_program = [](const std::u16string& p) { return p == u"/data/fam/p/photo.jpg"; };
  return disk;
}

struct Case {
  const char16_t* path;
  bool absolute;
  Target expected;
};

// Several rows fix the order of the checks. run/setup.EXE and s/install.sh are not on the fake
// disk, yet they are Refused and not Missing, so a program extension counts before existence.
// Stories are not on it either and still open. /data/famous shares the letters of /data/fam but is
// another folder, so a plain prefix comparison would not do. A launched file reports its extension
// in lower case; a missing or refused one reports none.
TEST(DocumentOpener, Documents) {
  const docopen::Disk disk = fake_disk();
  const Case cases[] = {
      {u"", false, {}},
      // Relative to the store, with either separator.
      {u"a\\ab\\abc\\photo.jpg", false, {Action::Launch, u"/data/fam/a/ab/abc/photo.jpg", u"jpg", 0}},
      {u"a/ab/./abc/photo.JPG", false, {Action::Missing, u"/data/fam/a/ab/abc/photo.JPG", {}, 0}},
      {u"x/archive.tar.gz", false, {Action::Launch, u"/data/fam/x/archive.tar.gz", u"gz", 0}},
      {u"a b/c d.png", false, {Action::Launch, u"/data/fam/a b/c d.png", u"png", 0}},
      {u"missing.jpg", false, {Action::Missing, u"/data/fam/missing.jpg", {}, 0}},
      // Leaving the store is refused, however it is written.
      {u"..\\..\\etc\\passwd", false, {Action::Refused, u"..\\..\\etc\\passwd", {}, 0}},
      {u"a/../../fam2/x.jpg", false, {Action::Refused, u"a/../../fam2/x.jpg", {}, 0}},
      {u"/etc/passwd", true, {Action::Refused, u"/etc/passwd", {}, 0}},
      {u"/data/fam/../fam2/doc.pdf", true, {Action::Refused, u"/data/fam/../fam2/doc.pdf", {}, 0}},
      {u"/data/famous/doc.pdf", true, {Action::Refused, u"/data/famous/doc.pdf", {}, 0}},
      {u"/data/fam", true, {Action::Refused, u"/data/fam", {}, 0}},
      {u"file:///data/fam/doc.pdf", false, {Action::Launch, u"/data/fam/doc.pdf", u"pdf", 0}},
      {u"FILE:///etc/passwd", false, {Action::Refused, u"/etc/passwd", {}, 0}},
      // A link out of the store and programs stay shut.
      {u"l/link.jpg", false, {Action::Refused, u"/data/fam/l/link.jpg", {}, 0}},
      {u"p/photo.jpg", false, {Action::Refused, u"/data/fam/p/photo.jpg", {}, 0}},
      {u"run/setup.EXE", false, {Action::Refused, u"/data/fam/run/setup.EXE", {}, 0}},
      {u"s/install.sh", false, {Action::Refused, u"/data/fam/s/install.sh", {}, 0}},
      {u"d/app.desktop", false, {Action::Refused, u"/data/fam/d/app.desktop", {}, 0}},
      // Addresses go to the program for web pages as they are.
      {u"http://example.org/a b", false, {Action::Launch, u"http://example.org/a b", u"html", 0}},
      {u"HTTPS://example.org", false, {Action::Launch, u"HTTPS://example.org", u"html", 0}},
      {u"mailto:someone@example.org", false, {Action::Launch, u"mailto:someone@example.org", u"html", 0}},
      {u"ftp:x", false, {Action::Launch, u"ftp:x", u"html", 0}},
      // Stories open in the story window by their store name.
      {u"s/st/sto/My_story.story.html", false, {Action::Story, u"s\\st\\sto\\My_story.story.html", {}, 0}},
      {u"/data/fam/s/My.Story.HTML", true, {Action::Story, u"s\\My.Story.HTML", {}, 0}},
      {u"/elsewhere/My.story.html", true, {Action::Refused, u"/elsewhere/My.story.html", {}, 0}},
  };
  for (const Case& c : cases) {
    const Target t = docopen::classify_document(c.path, c.absolute, u"/data/fam", disk);
    // Compared as UTF-8 so that a failure prints readable text; the person number is left to the
    // link test.
    const std::string name = strutil::wide_to_utf8(c.path);
    EXPECT_EQ(t.action, c.expected.action) << name;
    EXPECT_EQ(strutil::wide_to_utf8(t.path), strutil::wide_to_utf8(c.expected.path)) << name;
    EXPECT_EQ(strutil::wide_to_utf8(t.extension), strutil::wide_to_utf8(c.expected.extension)) << name;
  }
  // Without a database there is no store: nothing local opens.
  EXPECT_EQ(docopen::classify_document(u"doc.pdf", false, u"", disk).action, Action::Refused);
  // With the root folder as the store every absolute path would lie inside it, so it is refused as
  // a store.
  EXPECT_EQ(docopen::classify_document(u"/doc.pdf", true, u"/", disk).action, Action::Refused);
}

TEST(DocumentOpener, Links) {
  const docopen::Disk disk = fake_disk();
  // A link made of digits alone is a person id, returned in the last field with path and extension
  // empty.
  EXPECT_EQ(docopen::classify_link(u"123", u"/data/fam", disk), (Target{Action::Person, {}, {}, 123}));
  EXPECT_EQ(docopen::classify_link(u"123a", u"/data/fam", disk).action, Action::Nothing);
  EXPECT_EQ(docopen::classify_link(u"0", u"/data/fam", disk).action, Action::Nothing);
  // Too large for a 32-bit int, so it must give Nothing and not a wrapped id of some other person.
  EXPECT_EQ(docopen::classify_link(u"99999999999", u"/data/fam", disk).action, Action::Nothing);
  EXPECT_EQ(docopen::classify_link(u"", u"/data/fam", disk).action, Action::Nothing);
  EXPECT_EQ(docopen::classify_link(u"a.js", u"/data/fam", disk).action, Action::Nothing);
  // Percent-decoded, then a document inside the store.
  EXPECT_EQ(docopen::classify_link(u"a%20b/c%20d.png", u"/data/fam", disk),
            (Target{Action::Launch, u"/data/fam/a b/c d.png", u"png", 0}));
  EXPECT_EQ(docopen::classify_link(u"/data/fam/a/ab/abc/photo.jpg", u"/data/fam", disk).action, Action::Launch);
  // Decoding has to come before the store check: this becomes ../../etc/passwd, which looks like a
  // harmless relative name while still encoded.
  EXPECT_EQ(docopen::classify_link(u"%2e%2e/%2e%2e/etc/passwd", u"/data/fam", disk).action, Action::Refused);
  EXPECT_EQ(docopen::classify_link(u"/usr/bin/xterm", u"/data/fam", disk).action, Action::Refused);
}

TEST(DocumentOpener, ExtensionAfterTheLastDotOfTheName) {
  // Just the part after the last dot counts, in lower case. Dots in folder names do not, with
  // either separator: a.d/readme has no extension.
  EXPECT_EQ(docopen::extension_of(u"a/b.tar.GZ"), u"gz");
  EXPECT_EQ(docopen::extension_of(u"a.d/readme"), u"");
  EXPECT_EQ(docopen::extension_of(u"a\\b.c\\x.7z"), u"7z");
  EXPECT_EQ(docopen::extension_of(u"x.js"), u"js");
  EXPECT_TRUE(docopen::is_program_extension(u"JS"));
  EXPECT_FALSE(docopen::is_program_extension(u"jpg"));
}

TEST(DocumentOpener, HelpPageByLanguage) {
  EXPECT_EQ(docopen::help_page(u"/usr/share/quorvane", 0), u"/usr/share/quorvane/help/index.html");
  EXPECT_EQ(docopen::help_page(u"/usr/share/quorvane/", 1), u"/usr/share/quorvane/help/hu/index.html");
  // Language 1 has its own folder; 3, like 0, gets the page directly under help.
  EXPECT_EQ(docopen::help_page(u"/opt/q", 3), u"/opt/q/help/index.html");
}

// The real disk: a symbolic link inside the store that leads out of it, and
// a picture that is really a script.
TEST(DocumentOpener, RealDisk) {
  testfs::TempFolder folder;
  namespace fs = std::filesystem;
  fs::create_directories(folder.n("store/a"));
  std::ofstream(folder.n("outside.jpg")) << "x";
  std::ofstream(folder.n("store/a/pic.jpg")) << "\xFF\xD8\xFF";
  // Written without an execute permission, so the refusal has to come from the content, the
  // leading #!, and not from the file mode or the name.
  std::ofstream(folder.n("store/a/script.jpg")) << "#!/bin/sh\n";
  fs::create_symlink(folder.n("outside.jpg"), folder.n("store/a/link.jpg"));
  const docopen::Disk disk = docopen::real_disk();
  const std::u16string store = folder.p("store");
  EXPECT_EQ(docopen::classify_document(u"a/pic.jpg", false, store, disk).action, Action::Launch);
  // The link's target exists, so the refusal is due to where it leads and not to a dangling link.
  EXPECT_EQ(docopen::classify_document(u"a/link.jpg", false, store, disk).action, Action::Refused);
  EXPECT_EQ(docopen::classify_document(u"a/script.jpg", false, store, disk).action, Action::Refused);
  EXPECT_EQ(docopen::classify_document(u"a/none.jpg", false, store, disk).action, Action::Missing);
  // A folder exists on disk but is not a document, so it counts as missing.
  EXPECT_EQ(docopen::classify_document(u"a", false, store, disk).action, Action::Missing);
}

}  // namespace
