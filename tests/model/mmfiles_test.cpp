// The multimedia store: store names, importing and releasing, story files,
// and the name and link helpers.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "model/family.h"
#include "model/host.h"
#include "tests/model/must.h"
#include "tests/model/test_documents.h"
#include "tests/support/fake_host.h"
#include "model/mmfiles.h"
#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/strlist.h"
#include "store/strutil.h"
#include "store/xml.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testfs::read_file;
using testfs::write_file;

// Runs mmfiles against real files in a temporary folder and compares names as UTF-8 strings. The
// name tests call the helpers directly, while the MmfilesStore fixture fills the global family
// state with a small document, in which each stored file has a record with its name, reference
// count, checksum and size. A typical test writes a source file, imports it or stores a text,
// looks at the record and at the file on disk, and then releases it. Record names use backslashes,
// so they have to be turned into a disk path before the file can be read.
std::string u8(const std::u16string& s) { return strutil::wide_to_utf8(s); }

// --- Names -----------------------------------------------------------------------

TEST(MmfilesNames, StoreNameTable) {
  struct Case {
    const char16_t* path;
    const char16_t* expected;
  };
  // The three folders are the first one, two and three letters or digits of the name, in lower
  // case and skipping other characters: "Ab-CD" gives a, ab, abc. A name with fewer is filled up
  // from its length without the extension. "ab" has 2 characters and gives ab2, "x" has 1 and
  // gives x1 and x10, and an empty name gives 0, 00, 000.
  const Case cases[] = {
      {u"/home/u/ab.txt", u"a\\ab\\ab2\\ab.txt"},
      {u"C:\\pics\\x", u"x\\x1\\x10\\x"},
      {u"/home/u/.txt", u"0\\00\\000\\.txt"},
      {u"/home/u/\u00c9glise 1900.jpg", u"e\\eg\\egl\\Eglise_1900.jpg"},
      // Cyrillic letters give Latin folder letters; the name itself stays.
      {u"/x/\u041c\u0438\u0440.jpg", u"o\\oe\\oei\\\u041c\u0438\u0440.jpg"},
      {u"/x/My Story.story.html", u"m\\my\\mys\\My_Story.story.html"},
      {u"/x/a\"b.txt", u"a\\ab\\ab3\\a_b.txt"},
      {u"/x/Ab-CD.Tar.GZ", u"a\\ab\\abc\\Ab-CD.Tar.GZ"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(u8(mmfiles::store_name(c.path, false, nullptr)), u8(c.expected)) << u8(c.path);
  }
  // Fewer than three letters: the length's digits, least significant first.
  EXPECT_EQ(u8(mmfiles::store_name(u"/x/-- 1 --.png", false, nullptr)), "1\\17\\170\\--_1_--.png");
  // The buffer form gives the same; short-lived memory without a buffer.
  char16_t out[mmfiles::kNameBuffer];
  ASSERT_NE(mmfiles::store_name(out, u"/x/ab.txt", false, nullptr), nullptr);
  EXPECT_EQ(u8(out), "a\\ab\\ab2\\ab.txt");
  const char16_t* temp = mmfiles::store_name(nullptr, u"/x/ab.txt", false, nullptr);
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(u8(temp), "a\\ab\\ab2\\ab.txt");
}

TEST(MmfilesNames, UniqueNamesTestTheFolderInAnyCase) {
  testfs::TempFolder dir;
  ASSERT_TRUE(dir.ok());
  const std::u16string store = dir.p("store");
  // Nothing has been stored yet, so even with uniqueness asked for the name carries no number.
  EXPECT_EQ(u8(mmfiles::store_name(u"/x/\u00c9glise 1900.jpg", true, store.c_str())), "e\\eg\\egl\\Eglise_1900.jpg");
  write_file(dir.n("store/e/eg/egl/Eglise_1900.jpg"), "1");
  EXPECT_EQ(u8(mmfiles::store_name(u"/x/\u00c9glise 1900.jpg", true, store.c_str())), "e\\eg\\egl\\Eglise_1900_1.jpg");
  write_file(dir.n("store/e/eg/egl/EGLISE_1900_1.JPG"), "2");
  // The file in capitals counts as taken, although its name differs in case from the candidate
  // with _1. Two stored names therefore never differ in case alone here.
  EXPECT_EQ(u8(mmfiles::store_name(u"/x/\u00c9glise 1900.jpg", true, store.c_str())), "e\\eg\\egl\\Eglise_1900_2.jpg");
  write_file(dir.n("store/m/my/mys/My_Story.story.html"), "s");
  // The number goes before the whole ".story.html". Placed before ".html" it would break the
  // ending by which is_story_file knows a story.
  EXPECT_EQ(u8(mmfiles::store_name(u"/x/My Story.story.html", true, store.c_str())),
            "m\\my\\mys\\My_Story_1.story.html");
}

TEST(MmfilesNames, LongNamesAreRefusedNotCut) {
  const std::u16string long_name = u"/x/" + std::u16string(1100, u'a') + u".jpg";
  // Cleared first, so that the code checked below can come from this call alone.
  g_last_error = 0;
  EXPECT_TRUE(mmfiles::store_name(long_name.c_str(), false, nullptr).empty());
  EXPECT_EQ(g_last_error, err::buffer_length);
  char16_t out[mmfiles::kNameBuffer];
  EXPECT_EQ(mmfiles::store_name(out, long_name.c_str(), false, nullptr), nullptr);
  // Fits alone, but not joined to the folder.
  const std::u16string folder = u"/" + std::u16string(500, u'f');
  // The name made from this is 613 characters long: 604 for the file and 9 for "b\bb\bbb\". With
  // the 501 characters of the folder it comes to more than 1100 and is refused.
  const std::u16string mid = u"/x/" + std::u16string(600, u'b') + u".jpg";
  EXPECT_FALSE(mmfiles::store_name(mid.c_str(), false, nullptr).empty());
  EXPECT_TRUE(mmfiles::store_name(mid.c_str(), true, folder.c_str()).empty());
  EXPECT_EQ(g_last_error, err::buffer_length);
}

TEST(MmfilesNames, FilePathStaysInsideTheStore) {
  // The stored form has backslashes, the result the separators of the disk. An empty result means
  // refused, so callers have to test for it before they open or delete anything.
  EXPECT_EQ(u8(mmfiles::file_path(u"/s", u"a\\ab\\ab2\\ab.txt")), "/s/a/ab/ab2/ab.txt");
  for (const char16_t* bad : {u"", u"..\\..\\etc\\passwd", u"a\\..\\..\\x", u"\\abs", u"/abs", u"a/../b"}) {
    EXPECT_TRUE(mmfiles::file_path(u"/s", bad).empty()) << u8(bad);
  }
  // Two dots are refused as a whole path component. At the start of a longer name they are
  // ordinary characters.
  EXPECT_EQ(u8(mmfiles::file_path(u"/s", u"a\\..b\\c")), "/s/a/..b/c");
}

TEST(MmfilesNames, StoryNames) {
  EXPECT_TRUE(mmfiles::is_story_file(u"a\\b\\c\\x.story.html"));
  EXPECT_TRUE(mmfiles::is_story_file(u"X.STORY.HTML"));
  // The narrow overload is tested here too, with a name that is nothing but the ending.
  EXPECT_TRUE(mmfiles::is_story_file(".story.html"));
  EXPECT_FALSE(mmfiles::is_story_file(u"x.story.htm"));
  EXPECT_FALSE(mmfiles::is_story_file(u"story.html"));
  // The cast chooses the wide overload, as a bare nullptr would fit the narrow one equally well.
  EXPECT_FALSE(mmfiles::is_story_file(static_cast<const char16_t*>(nullptr)));
}

TEST(MmfilesNames, SafeFileNameTable) {
  struct Case {
    const char16_t* title;
    const char16_t* extension;
    size_t size;
    const char* expected;
  };
  // A run of unsuitable characters becomes a single "_", so "? " and "*  " leave one each, while
  // leading spaces and the tab vanish. The extension may come with or without its dot. When space
  // is short the title is cut and the extension kept: size 9 leaves "abc.html", 8 characters and
  // the terminator.
  const Case cases[] = {
      {u"  My story", u"story.html", 128, "My_story.story.html"},
      {u"a:b", u".txt", 128, "a_b.txt"},
      {u"Who? What*  now.", u"html", 128, "Who_What_now_.html"},
      {u"\u00c1rv\u00edzt\u0171r\u0151 t\u00fck\u00f6rf\u00far\u00f3g\u00e9p", u"txt", 128, "Arvizturo_tukorfurogep.txt"},
      {u"tab\there", u"", 128, "tabhere"},
      {u"abcdefghij", u"html", 9, "abc.html"},
      {u"abcdefghij", u"html", 1000, "abcdefghij.html"},
      {u"", u"txt", 128, ".txt"},
  };
  for (const Case& c : cases) {
    char16_t out[1000];
    ASSERT_NE(mmfiles::safe_file_name(out, c.size, c.title, c.extension), nullptr);
    EXPECT_EQ(u8(out), c.expected) << u8(c.title);
  }
  // At most 128 characters with the terminator.
  char16_t out[1000];
  const std::u16string long_title(300, u'z');
  mmfiles::safe_file_name(out, 1000, long_title.c_str(), u"html");
  EXPECT_EQ(std::char_traits<char16_t>::length(out), 127u);
  // The 127 characters are 122 of the title and 5 of ".html", so the ending starts at index 122.
  EXPECT_EQ(u8(out).substr(122), ".html");
}

TEST(MmfilesNames, Backslashes) {
  char16_t in_place[] = u"a/b\\c/d";
  // Without an output buffer the text is changed where it stands, which needs a writable array
  // like this one.
  EXPECT_EQ(u8(mmfiles::to_backslashes(in_place, nullptr, 0)), "a\\b\\c\\d");
  char16_t out[8];
  // Casting away const on a literal is acceptable only because the source is not written to when
  // an output buffer is given.
  EXPECT_EQ(u8(mmfiles::to_backslashes(const_cast<char16_t*>(u"x/y"), out, 8)), "x\\y");
  // Eight characters need nine places with the terminator, so a buffer of 8 is one too short.
  EXPECT_EQ(mmfiles::to_backslashes(const_cast<char16_t*>(u"12345678"), out, 8), nullptr);
  EXPECT_EQ(g_last_error, err::buffer_length);
}

TEST(MmfilesNames, UrlEncodeAndDecode) {
  struct Case {
    const char16_t* plain;
    const char* encoded;
  };
  // Each UTF-8 byte is written as "%" and two lower-case digits: U+00E9 is the bytes c3 and a9,
  // and the surrogate pair of U+1F600 becomes four bytes. The slash and the dot stay, so a path
  // keeps its shape, but "-", "_" and "~" are encoded, which many other encoders leave alone.
  const Case cases[] = {
      {u"a b", "a%20b"},
      {u"\u00e9", "%c3%a9"},
      {u"x/y.jpg", "x/y.jpg"},
      {u"a-b_c~d(1)", "a%2db%5fc%7ed%281%29"},
      {u"\u041c", "%d0%9c"},
      {u"\U0001F600", "%f0%9f%98%80"},
  };
  for (const Case& c : cases) {
    // Encoding works in place and makes the text longer, so the buffer must have room beyond the
    // plain text. The longest result here is 20 characters.
    char16_t buffer[64];
    std::char_traits<char16_t>::copy(buffer, c.plain, std::char_traits<char16_t>::length(c.plain) + 1);
    EXPECT_EQ(mmfiles::url_encode(buffer, 64), 0);
    EXPECT_EQ(u8(buffer), c.encoded);
    mmfiles::url_decode(buffer);
    EXPECT_EQ(u8(buffer), u8(c.plain));
  }
  // Too small a buffer: cut after the last whole character.
  char16_t small[9] = u"ab\u00e9\u00e9";
  // "ab" and the first letter take 2 + 6 = 8 places, and the terminator fills the ninth. The
  // second letter would need 6 more, so it is dropped whole and the 1 reports the cut.
  EXPECT_EQ(mmfiles::url_encode(small, 9), 1);
  EXPECT_EQ(u8(small), "ab%c3%a9");

  // Decoding: unencoded characters of U+0080..U+00FF and above stay
  // themselves; an invalid "%" stays; upper-case digits are read.
  struct Decode {
    const char16_t* in;
    const char16_t* out;
  };
  // "%00" is left encoded, since a decoded zero would end the string in the middle.
  const Decode decodes[] = {
      {u"\u00e9t\u00e9 %C3%A9", u"\u00e9t\u00e9 \u00e9"},
      {u"\u00fc%20\u0151", u"\u00fc \u0151"},
      {u"100%", u"100%"},
      {u"%zz%4", u"%zz%4"},
      {u"a%00b", u"a%00b"},
  };
  for (const Decode& d : decodes) {
    char16_t buffer[64];
    std::char_traits<char16_t>::copy(buffer, d.in, std::char_traits<char16_t>::length(d.in) + 1);
    mmfiles::url_decode(buffer);
    EXPECT_EQ(u8(buffer), u8(d.out)) << u8(d.in);
  }
}

// --- The store ----------------------------------------------------------------------

class MmfilesStore : public ::testing::Test {
 protected:
  // The order matters: the state is reset first, the document is parsed, and the cursor can then
  // be opened on the mmfiles element that parsing brought in. The next id is set to 100 so that
  // the first import has an id known in advance.
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    family::reset_state(family::current());
    XmlCursorHandle c = 0;
    ASSERT_EQ(family::current().doc.parse(&c, "<Family version=\"2.5.0\"><mmfiles/></Family>"), 0);
    family::current().path = dir_.p("db.qvn");
    family::current().mmfiles_dir = dir_.p("db.qvn_mmfiles");
    fs::create_directories(dir_.n("db.qvn_mmfiles"));
    ASSERT_EQ(family::current().doc.open_cursor(&family::current().mmfiles_cursor, 0, "Family/mmfiles"), 0);
    family::current().next_inner_id = 100;
  }
  // The family state outlives the fixture, so it is emptied for the next test.
  void TearDown() override { family::reset_state(family::current()); }

  std::string store(const std::string& rname) const {
    std::string on_disk = rname;
    for (char& ch : on_disk) {
      if (ch == '\\') ch = '/';
    }
    return dir_.n("db.qvn_mmfiles/" + on_disk);
  }
  std::string import(const std::string& source) {
    char16_t out[mmfiles::kNameBuffer];
    const std::u16string path = strutil::utf8_to_wide(source);
    // A nonzero result is a failure and becomes an empty name, which no successful import returns.
    if (mmfiles::import_file(family::current(), path.c_str(), out, mmfiles::kNameBuffer)) return "";
    return u8(out);
  }
  int records() {
    int n = 0;
    must(family::current().doc.count(0, "Family/mmfiles/file", &n));
    return n;
  }
  // "" when the record or the field is missing.
  std::string field(const std::string& rname, const char* name) {
    return read_text(family::current().doc, "Family/mmfiles/file[rname=" + rname + "]/" + name);
  }
  // A missing record reads as "" and so as 0. A count of 0 here does not prove that the record
  // exists.
  int ref(const std::string& rname) { return std::atoi(field(rname, "ref").c_str()); }
  int release(const std::string& rname) {
    return mmfiles::release(family::current(), strutil::utf8_to_wide(rname).c_str());
  }

  testfs::TempFolder dir_;
  model::FakeHost host_;
};

TEST_F(MmfilesStore, ImportCountsReferencesToTheSameFile) {
  write_file(dir_.n("in/Photo 1.jpg"), "picture bytes");
  const std::string a = import(dir_.n("in/Photo 1.jpg"));
  EXPECT_EQ(a, "p\\ph\\pho\\Photo_1.jpg");
  EXPECT_EQ(read_file(store(a)), "picture bytes");
  // Stored files are kept read-only, so whoever rewrites or deletes one has to make it writable
  // first.
  EXPECT_TRUE(testfs::is_read_only(store(a)));
  EXPECT_EQ(ref(a), 1);
  char checksum[mmfiles::kChecksumBuffer];
  ASSERT_EQ(mmfiles::file_checksum(dir_.p("in/Photo 1.jpg").c_str(), checksum), 0);
  EXPECT_EQ(field(a, "chksum"), checksum);
  // "picture bytes" is 13 bytes long.
  EXPECT_EQ(field(a, "size"), "13");
  EXPECT_FALSE(field(a, "datetime").empty());
  int id = 0;
  // The path has no condition on the name, which is fine while there is a single record.
  ASSERT_OK(family::current().doc.get_attr_int(0, "Family/mmfiles/file/id", &id));
  EXPECT_EQ(id, 100);

  // The same picture again, also through "\" separators: one stored file, ref 2.
  std::string backslashed = dir_.n("in/Photo 1.jpg");
  for (char& ch : backslashed) {
    if (ch == '/') ch = '\\';
  }
  EXPECT_EQ(import(backslashed), a);
  EXPECT_EQ(records(), 1);
  EXPECT_EQ(ref(a), 2);

  // The same content under another name is a new stored file.
  write_file(dir_.n("in/Other.jpg"), "picture bytes");
  const std::string b = import(dir_.n("in/Other.jpg"));
  // Equal content is not enough to share a stored file; the name has to agree as well. That keeps
  // the name the user gave.
  EXPECT_EQ(b, "o\\ot\\oth\\Other.jpg");
  EXPECT_EQ(records(), 2);

  // Another file of the same name gets a numbered name, and importing it
  // again finds it by content and name.
  write_file(dir_.n("in2/Photo 1.jpg"), "other picture");
  const std::string c = import(dir_.n("in2/Photo 1.jpg"));
  EXPECT_EQ(c, "p\\ph\\pho\\Photo_1_1.jpg");
  // The source is called "Photo 1" but its stored copy "Photo_1_1", so the search has to allow for
  // the number added on import. Otherwise each repeated import would leave another copy.
  EXPECT_EQ(import(dir_.n("in2/Photo 1.jpg")), c);
  EXPECT_EQ(ref(c), 2);

  // The stored file itself, by its path inside the store: one more reference.
  EXPECT_EQ(import(store(a)), a);
  EXPECT_EQ(ref(a), 3);
  EXPECT_EQ(records(), 3);
}

TEST_F(MmfilesStore, UnreadableSourceIsNotStored) {
  char16_t out[mmfiles::kNameBuffer];
  // The failure has to come before a record is written, or the document would name a file that is
  // not there.
  EXPECT_EQ(mmfiles::import_file(family::current(), dir_.p("in/missing.jpg").c_str(), out, mmfiles::kNameBuffer), 1);
  EXPECT_EQ(g_last_error, err::open);
  EXPECT_EQ(records(), 0);
}

TEST_F(MmfilesStore, ImportIntoAnotherDatabase) {
  xml other;
  XmlCursorHandle c = 0;
  // This document has no mmfiles element at all, so the import has to create it along with the
  // record.
  ASSERT_EQ(other.parse(&c, "<Family version=\"2.5.0\"/>"), 0);
  write_file(dir_.n("in/x.txt"), "text");
  // A file of that name in the open database's store does not matter; the
  // target store's own does.
  write_file(store("x\\x1\\x10\\x.txt"), "open database");
  write_file(dir_.n("other_mmfiles/x/x1/x10/x.txt"), "other database");
  char16_t out[mmfiles::kNameBuffer];
  ASSERT_EQ(mmfiles::import_file(dir_.p("in/x.txt").c_str(), out, mmfiles::kNameBuffer, other,
                                 dir_.p("other_mmfiles").c_str()),
            0);
  // The name is numbered because the target store holds an x.txt of its own, which must keep its
  // content.
  EXPECT_EQ(u8(out), "x\\x1\\x10\\x_1.txt");
  EXPECT_EQ(read_file(dir_.n("other_mmfiles/x/x1/x10/x.txt")), "other database");
  EXPECT_EQ(read_file(dir_.n("other_mmfiles/x/x1/x10/x_1.txt")), "text");
  EXPECT_TRUE(other.exists(0, "Family/mmfiles/file"));
  // The open database gets no record, even though the import ran while it was loaded.
  EXPECT_EQ(records(), 0);
}

TEST_F(MmfilesStore, ReleaseCountsDownThenTrashes) {
  write_file(dir_.n("in/a.jpg"), "A");
  const std::string a = import(dir_.n("in/a.jpg"));
  import(dir_.n("in/a.jpg"));
  ASSERT_EQ(ref(a), 2);
  // Two imports gave two references, so the first release lowers the count and leaves the file
  // alone.
  EXPECT_EQ(release(a), 0);
  EXPECT_EQ(ref(a), 1);
  EXPECT_TRUE(fs::exists(store(a)));

  host_.trash_works = true;
  std::string slashed = a;
  for (char& ch : slashed) {
    if (ch == '\\') ch = '/';
  }
  // Forward slashes are accepted as well and lead to the same record.
  EXPECT_EQ(release(slashed), 0);
  EXPECT_EQ(records(), 0);
  ASSERT_EQ(host_.trashed.size(), 1u);
  // The trash is handed the full path on disk, not the name from the record.
  EXPECT_EQ(u8(host_.trashed[0]), store(a));
  // Made writable before it went.
  EXPECT_FALSE(testfs::is_read_only(store(a)));

  // The record went with the last reference, so one release too many is an error and not a count
  // below zero.
  EXPECT_EQ(release(a), 1);
  EXPECT_EQ(g_last_error, err::not_exist);
}

TEST_F(MmfilesStore, ReleaseDeletesWhenTheTrashRefuses) {
  write_file(dir_.n("in/a.jpg"), "A");
  const std::string a = import(dir_.n("in/a.jpg"));
  // The trash is not switched on in this test. The release still succeeds, which means that the
  // file has to be deleted for good.
  EXPECT_EQ(release(a), 0);
  EXPECT_FALSE(fs::exists(store(a)));
  EXPECT_EQ(records(), 0);
}

TEST_F(MmfilesStore, SavedWebPageTravelsWithItsFolder) {
  write_file(dir_.n("in/page.htm"), "<html>page</html>");
  write_file(dir_.n("in/page_files/pic.png"), "png");
  write_file(dir_.n("in/page_files/sub/style.css"), "css");
  // A file of that name is already stored: the copy and its folder are numbered.
  write_file(store("p\\pa\\pag\\page.htm"), "old");
  const std::string page = import(dir_.n("in/page.htm"));
  // The taken name is noticed on disk, as page.htm was put there without a record. The page and
  // its folder must get the same number, since the folder is found by the page's name plus
  // "_files".
  EXPECT_EQ(page, "p\\pa\\pag\\page_1.htm");
  EXPECT_EQ(read_file(store("p\\pa\\pag\\page_1_files\\pic.png")), "png");
  EXPECT_EQ(read_file(store("p\\pa\\pag\\page_1_files\\sub\\style.css")), "css");

  // The folder goes with the page, to the trash or deleted.
  EXPECT_EQ(release(page), 0);
  EXPECT_FALSE(fs::exists(store(page)));
  EXPECT_FALSE(fs::exists(store("p\\pa\\pag\\page_1_files")));
  // The unnumbered page is a different file, so the release must not touch it.
  EXPECT_TRUE(fs::exists(store("p\\pa\\pag\\page.htm")));
}

TEST_F(MmfilesStore, RecordNamingAFileOutsideTheStoreNeverDeletesIt) {
  write_file(dir_.n("precious.txt"), "keep me");
  ASSERT_OK(family::current().doc.append(0, "Family/mmfiles/file"));
  // The record is written by hand, as an import would not give such a name. It stands for a
  // document whose records cannot be relied on.
  ASSERT_OK(family::current().doc.set_text(0, "Family/mmfiles/file/rname", "..\\precious.txt"));
  ASSERT_OK(family::current().doc.set_int(0, "Family/mmfiles/file/ref", 1));
  // The release counts as a success and removes the record, while the file one level above the
  // store stays. The two steps must not depend on each other.
  EXPECT_EQ(release("..\\precious.txt"), 0);
  EXPECT_EQ(records(), 0);
  EXPECT_EQ(read_file(dir_.n("precious.txt")), "keep me");
}

TEST_F(MmfilesStore, StoreTextAndRewrite) {
  char16_t out[mmfiles::kNameBuffer];
  ASSERT_EQ(mmfiles::store_text(family::current(), u"Note one.txt", out, mmfiles::kNameBuffer, u"\u00e9t\u00e9"), 0);
  const std::string name = u8(out);
  EXPECT_EQ(name, "n\\no\\not\\Note_one.txt");
  // The text is stored as UTF-8 without a byte order mark: 2 + 1 + 2 = 5 bytes, which is also the
  // size in the record.
  EXPECT_EQ(read_file(store(name)), "\xc3\xa9t\xc3\xa9");
  EXPECT_TRUE(testfs::is_read_only(store(name)));
  EXPECT_EQ(ref(name), 1);
  EXPECT_EQ(field(name, "size"), "5");

  ASSERT_EQ(mmfiles::store_text(family::current(), u"Note one.txt", out, mmfiles::kNameBuffer, u"second"), 0);
  // The title is the same but the text is not, so a second file is made and the first keeps its
  // content.
  EXPECT_EQ(u8(out), "n\\no\\not\\Note_one_1.txt");

  // The file is read-only at this point, so rewriting has to lift that and set it again. The
  // checksum and size in the record must follow the new text, here 9 bytes.
  EXPECT_EQ(mmfiles::rewrite_story(family::current(), strutil::utf8_to_wide(name).c_str(), u"rewritten"), 0);
  EXPECT_EQ(read_file(store(name)), "rewritten");
  EXPECT_TRUE(testfs::is_read_only(store(name)));
  char checksum[mmfiles::kChecksumBuffer];
  ASSERT_OK(mmfiles::file_checksum(dir_.p("db.qvn_mmfiles/n/no/not/Note_one.txt").c_str(), checksum));
  EXPECT_EQ(field(name, "chksum"), checksum);
  EXPECT_EQ(field(name, "size"), "9");

  EXPECT_EQ(mmfiles::rewrite_story(family::current(), u"n\\no\\not\\none.txt", u"x"), 1);
  EXPECT_EQ(g_last_error, err::not_exist);
  // Too small an output: nothing stored.
  char16_t tiny[8];
  // "a\an\ano\Another.txt" has 20 characters and cannot fit into 8. The caller could not learn the
  // name, so neither file nor record may remain.
  EXPECT_EQ(mmfiles::store_text(family::current(), u"Another.txt", tiny, 8, u"x"), 1);
  EXPECT_EQ(g_last_error, err::buffer_length);
  EXPECT_EQ(records(), 2);
}

// A story linking stored files in the editor's link forms.
TEST_F(MmfilesStore, StoryLinksAndTheirRelease) {
  write_file(dir_.n("in/a b.jpg"), "A");
  write_file(dir_.n("in/\u00e9t\u00e9.png"), "B");
  write_file(dir_.n("in/c.doc"), "C");
  write_file(dir_.n("in/d.doc"), "D");
  const std::string a = import(dir_.n("in/a b.jpg"));
  const std::string b = import(dir_.n("in/\u00e9t\u00e9.png"));
  const std::string c = import(dir_.n("in/c.doc"));
  const std::string d = import(dir_.n("in/d.doc"));
  import(dir_.n("in/d.doc"));  // d is also referenced elsewhere
  // Four ways of writing a link to a stored file are mixed here, one of them with its slashes
  // encoded. The three "../" climb out of the three folders in which a story lies, up to the root
  // of the store.
  const std::string story =
      "<HTML><HEAD></HEAD><BODY>\r\n"
      "<P><IMG src=\"file:///*/a/ab/ab3/a_b.jpg\"> text</P>\r\n"
      "<p><a href=\"../../../e/et/ete/ete.png\">summer</a></p>\r\n"
      "<p><A HREF=\"about:../../../c/c1/c10/c.doc\">doc</A>"
      "<a href=\"file://*/d%2fd1%2fd10%2fd.doc\">d</a>"
      "<a href=\"http://example.com/x\">web</a><a name=\"x\">no link</a></p></BODY></HTML>";
  char16_t out[mmfiles::kNameBuffer];
  ASSERT_EQ(mmfiles::store_text(family::current(), u"Life.story.html", out, mmfiles::kNameBuffer,
                                strutil::utf8_to_wide(story).c_str()),
            0);
  const std::string s = u8(out);
  ASSERT_EQ(s, "l\\li\\lif\\Life.story.html");
  // The story text above has these names written into it, so a change in how names are built must
  // stop the test here and not show up as a missing link.
  ASSERT_EQ(a, "a\\ab\\ab3\\a_b.jpg");
  ASSERT_EQ(b, "e\\et\\ete\\ete.png");

  StrList links(1024);
  ASSERT_EQ(mmfiles::collect_story_links(family::current(), links, out), 0);
  std::vector<std::string> found;
  for (const char* l = links.first(); l; l = links.next()) found.emplace_back(l);
  // The links come in the order of the text. The web address is collected too, with its slashes
  // turned like the others, so users of the list must expect entries that match no record. An
  // anchor without href gives nothing.
  EXPECT_EQ(found, (std::vector<std::string>{a, b, c, d, "http:\\\\example.com\\x"}));

  host_.trash_works = true;
  EXPECT_EQ(release(s), 0);
  // The story and every file it alone referenced are gone; d keeps one reference.
  EXPECT_EQ(records(), 1);
  EXPECT_EQ(ref(d), 1);
  // The four are the story, a, b and c. Each of those had one reference, while d had two and went
  // down to one.
  EXPECT_EQ(host_.trashed.size(), 4u);
}

TEST_F(MmfilesStore, StoriesLinkingEachOtherEnd) {
  char16_t one[mmfiles::kNameBuffer];
  char16_t two[mmfiles::kNameBuffer];
  ASSERT_EQ(mmfiles::store_text(family::current(), u"One.story.html", one, mmfiles::kNameBuffer,
                                u"<a href=\"../../../t/tw/two/Two.story.html\">2</a>"),
            0);
  // One already links to this name, and this story links back, so the two form a circle.
  ASSERT_EQ(mmfiles::store_text(family::current(), u"Two.story.html", two, mmfiles::kNameBuffer,
                                u"<a href=\"../../../o/on/one/One.story.html\">1</a>"),
            0);
  // Releasing One leads to Two and from there back to One. The release has to end although each
  // story still names the other, and neither record may be left.
  EXPECT_EQ(mmfiles::release(family::current(), one), 0);
  EXPECT_EQ(records(), 0);
}

TEST_F(MmfilesStore, NormalizeStory) {
  write_file(dir_.n("in/gone.jpg"), "G");
  write_file(dir_.n("in/kept.jpg"), "K");
  const std::string gone = import(dir_.n("in/gone.jpg"));
  const std::string kept = import(dir_.n("in/kept.jpg"));
  const std::string story =
      "<HTML><HEAD><TITLE>t</TITLE></HEAD>\r\n<BODY>\r\n<META name=a>\r\n<meta name=b>\r\n"
      "<P>x<a href=\"file:///*/g/go/gon/gone.jpg\"> &nbsp; </a>y</P>"
      "<DIV><BR>z</DIV><a href=\"../../../k/ke/kep/kept.jpg\">kept</a></BODY></HTML>";
  char16_t out[mmfiles::kNameBuffer];
  ASSERT_EQ(mmfiles::store_text(family::current(), u"S.story.html", out, mmfiles::kNameBuffer,
                                strutil::utf8_to_wide(story).c_str()),
            0);
  const std::string s = u8(out);
  ASSERT_EQ(mmfiles::normalize_story(family::current(), out), 0);

  // The empty link is replaced by as many spaces as it had characters, so the expected text needs
  // its length.
  const std::string link = "<a href=\"file:///*/g/go/gon/gone.jpg\"> &nbsp; </a>";
  // Removed parts are overwritten with spaces and the text around them does not move: each META
  // tag leaves 13 spaces and the BR after DIV leaves 4. The two new head lines are the one thing
  // that makes the file longer.
  const std::string expected =
      "<HTML><HEAD>"
      "\r\n<META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
      "\r\n<META http-equiv=MSThemeCompatible content=\"yes\">"
      "<TITLE>t</TITLE></HEAD>\r\n<BODY>\r\n" +
      std::string(13, ' ') + "\r\n" + std::string(13, ' ') + "\r\n<P>x" + std::string(link.size(), ' ') +
      "y</P><DIV>    z</DIV><a href=\"../../../k/ke/kep/kept.jpg\">kept</a></BODY></HTML>";
  const std::string written = read_file(store(s));
  EXPECT_EQ(written, expected);
  EXPECT_TRUE(testfs::is_read_only(store(s)));
  EXPECT_EQ(field(s, "size"), std::to_string(expected.size()));
  char checksum[mmfiles::kChecksumBuffer];
  ASSERT_OK(mmfiles::file_checksum(strutil::utf8_to_wide(store(s)).c_str(), checksum));
  EXPECT_EQ(field(s, "chksum"), checksum);
  // The empty link's file was released; the other stays.
  EXPECT_EQ(field(gone, "rname"), "");
  EXPECT_EQ(ref(kept), 1);

  // Tidy already: nothing changes.
  EXPECT_EQ(mmfiles::normalize_story(family::current(), out), 0);
  EXPECT_EQ(read_file(store(s)), expected);

  // An empty name is a bad parameter, while a well-formed name without a record is reported as not
  // existing.
  EXPECT_EQ(mmfiles::normalize_story(family::current(), u""), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
  EXPECT_EQ(mmfiles::normalize_story(family::current(), u"n\\no\\non\\none.story.html"), 1);
  EXPECT_EQ(g_last_error, err::not_exist);
}

// Stories that another editor left with a great many open tags are read and
// tidied in one pass over their text: 200,000 of them took minutes when
// each one searched to the end. The bound is a watchdog, far above the
// tenth of a second the pass takes.
TEST_F(MmfilesStore, StoriesWithManyOpenTagsAreTidiedInOnePass) {
  constexpr int kTags = 200000;
  // At 41 characters each, 200,000 of these make a text of 8.2 million characters. Searching from
  // each tag to the end would read some 800 billion.
  const std::string unclosed = "<a href=\"file://*/p/pi/pic/pic.jpg\">text ";
  const struct Case {
    const char* what;
    std::string body;
  } cases[] = {
      {"anchors never closed",
       [&] {
         std::string b;
         for (int i = 0; i < kTags; ++i) b += unclosed;
         return b;
       }()},
      // One ">" at the very end: every tag reaches to it.
      {"tags without their end", std::string() +
                                     [&] {
                                       std::string b;
                                       for (int i = 0; i < kTags; ++i)
                                         b += "<a href=\"../../../p/pi/pic/pic.jpg <img src=\"x ";
                                       return b;
                                     }() +
                                     ">"},
      // Tags inside tags, all sharing one link whose value never ends.
      {"nested tags",
       [&] {
         std::string b;
         for (int i = 0; i < kTags; ++i) b += "<a <img ";
         // The single href comes after the last tag, so each of the open tags before it could
         // claim that link. Neither quote is ever closed.
         return b + "href=\"file:///*/p/pi/pic/pic.jpg src=\"../../../p/pi/pic/pic.jpg>";
       }()},
  };
  // Only a bound a quadratic scan cannot keep: it is linear when it ends at
  // all (the address sanitizer makes the scan some ten times slower).
#ifdef QV_TEST_SANITIZED
  constexpr auto kTidyBound = std::chrono::seconds(150);
#else
  // The limit can be this loose because the two kinds of scan lie so far apart; a tighter one
  // would fail on a slow machine.
  constexpr auto kTidyBound = std::chrono::seconds(10);
#endif
  write_file(dir_.n("in/pic.jpg"), "P");
  const std::string picture = import(dir_.n("in/pic.jpg"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char16_t out[mmfiles::kNameBuffer];
    const std::string story = "<HTML><HEAD></HEAD><BODY>" + c.body + "</BODY></HTML>";
    // The same title is stored in each round with another text, so later rounds get a numbered
    // name. The calls below use out and never a fixed name.
    ASSERT_EQ(mmfiles::store_text(family::current(), u"Open.story.html", out, mmfiles::kNameBuffer,
                                  strutil::utf8_to_wide(story).c_str()),
              0);
    StrList links(4096);
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(mmfiles::collect_story_links(family::current(), links, out), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kTidyBound);
    // The clock starts anew, so that collecting and tidying each have to keep the bound on their
    // own.
    start = std::chrono::steady_clock::now();
    ASSERT_EQ(mmfiles::normalize_story(family::current(), out), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kTidyBound);
    // Only the head lines were added; no open link was taken for an empty one.
    EXPECT_EQ(read_file(store(u8(out))).size(), story.size() + 120);
    // Taking an unclosed link for an empty one would release the picture, so its count must still
    // be the 1 from the import.
    EXPECT_EQ(ref(picture), 1);
  }
}

TEST_F(MmfilesStore, ChecksumOfFiles) {
  char checksum[mmfiles::kChecksumBuffer];
  write_file(dir_.n("abc"), "abc");
  ASSERT_EQ(mmfiles::file_checksum(dir_.p("abc").c_str(), checksum), 0);
  // The 20 bytes of the hash are written in Base64, which makes 28 characters.
  EXPECT_STREQ(checksum, "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");  // SHA-1 of "abc"
  EXPECT_EQ(mmfiles::file_checksum(dir_.p("missing").c_str(), checksum), 1);
  // The buffer is filled even though the call fails, so the return value and not the text tells
  // whether the file could be read.
  EXPECT_STREQ(checksum, "2jmj7l5rSw0yVb/vlWAYkK/YBwk=");  // of empty content
}

TEST_F(MmfilesStore, CopyFolder) {
  write_file(dir_.n("src/a.txt"), "a");
  write_file(dir_.n("src/sub/b.txt"), "b");
  // The link leads out of the source folder. Following it would copy files that do not belong to
  // it.
  fs::create_symlink("/etc", dir_.n("src/link"));
  ASSERT_EQ(mmfiles::copy_folder(dir_.p("src").c_str(), dir_.p("dst").c_str()), 0);
  EXPECT_EQ(read_file(dir_.n("dst/a.txt")), "a");
  EXPECT_EQ(read_file(dir_.n("dst/sub/b.txt")), "b");
  // symlink_status looks at the link itself. A plain exists would follow it and could miss a link
  // whose target is gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_.n("dst/link"))));
  // A missing source is an error and is not treated like an empty folder.
  EXPECT_EQ(mmfiles::copy_folder(dir_.p("nothing").c_str(), dir_.p("dst2").c_str()), 1);
}

}  // namespace
