/*
 * Runs the fileutil functions against real files and checks what they leave behind through
 * std::filesystem. The path-text tests at the top are tables of input and expected output; the
 * later suites are aliases of one scratch-folder fixture, which gives every test a new folder that
 * is also its temporary folder. Names go through p() as UTF-16 for the call under test and through
 * n() as UTF-8 for the independent check. Most calls report 0 for success and 1 for failure, with
 * the reason in the shared g_last_error. It is therefore set to 0 before an expected failure, so
 * that a code left by an earlier call cannot satisfy the check.
 */
#include "store/fileutil.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "store/datetime.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "tests/store/fileutil_scratch.h"

namespace {

using fileutil::kInvalidHandle;

// Turns UTF-16 results into UTF-8 for failure messages, std::filesystem calls and comparisons with
// narrow strings. The name is legal because u8 is a literal prefix only when a quote follows it
// directly.
std::string u8(const std::u16string& s) { return strutil::wide_to_utf8(s); }

// --- Path texts ----------------------------------------------------------------------

TEST(FileutilPaths, SplitPath) {
  struct Case {
    const char16_t* path;
    const char16_t* folder;
    const char16_t* name;
    const char16_t* extension;
  };
  // The extension carries its dot, and the separator between folder and name belongs to neither
  // part: "/a/b/file.tar.gz" gives "/a/b", "file.tar" and ".gz". Only the root folder is written
  // with its separator.
  const Case cases[] = {
      {u"/a/b/file.tar.gz", u"/a/b", u"file.tar", u".gz"},  // the last dot only
      {u"file.txt", u"", u"file", u".txt"},                 // no separator: no folder
      {u"a\\b\\c", u"a\\b", u"c", u""},                     // "\" separates too
      {u"/x.txt", u"/", u"x", u".txt"},                     // the root keeps its separator
      {u"dir.d/name", u"dir.d", u"name", u""},              // a dot in the folder is no extension
      {u".profile", u"", u"", u".profile"},
      {u"C:a.txt", u"", u"C:a", u".txt"},  // ":" is an ordinary character here
      {u"", u"", u"", u""},
  };
  for (const Case& c : cases) {
    // All outputs start as "x", so an expected empty part proves that the call cleared it:
    // "file.txt" has to turn the folder from "x" into "".
    std::u16string folder = u"x", name = u"x", extension = u"x";
    ASSERT_EQ(fileutil::split_path(c.path, &folder, &name, &extension), 0) << u8(c.path);
    EXPECT_EQ(folder, c.folder) << u8(c.path);
    EXPECT_EQ(name, c.name) << u8(c.path);
    EXPECT_EQ(extension, c.extension) << u8(c.path);
  }
  std::u16string name;
  // A null output means that the caller does not want that part; only a null path is an error.
  EXPECT_EQ(fileutil::split_path(u"/a/b.c", nullptr, &name, nullptr), 0);
  EXPECT_EQ(name, u"b");
  g_last_error = 0;
  EXPECT_EQ(fileutil::split_path(nullptr, &name, nullptr, nullptr), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
}

TEST(FileutilPaths, NamePart) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"/a/b.txt", u"b.txt"}, {u"a\\b\\c", u"c"}, {u"plain", u"plain"},
      {u"dir/", u""},          {u"d:x", u"d:x"},
  };
  // The result is a pointer, so it is wrapped in a string to compare characters; two bare char16_t
  // pointers would be compared by address.
  for (const auto& [path, name] : cases) EXPECT_EQ(std::u16string(fileutil::name_part(path)), name);
  EXPECT_EQ(fileutil::name_part(nullptr), nullptr);
}

TEST(FileutilPaths, IsValidPath) {
  // The two lengths sit on either side of the limit: 1023 characters are accepted, 1024 are not.
  const std::u16string longest(1023, u'a');
  const std::u16string too_long(1024, u'a');
  const char16_t lone_surrogate[] = {u'a', 0xD800, u'b', 0};
  const char16_t pair[] = {u'a', 0xD83D, 0xDE00, 0};
  struct Case {
    const char16_t* path;
    bool valid;
  };
  const Case cases[] = {
      {u"/home/user/family.qvn", true},
      {u"relative\\\u00e4\u540d.txt", true},  // characters above 127
      {u"what?*<>|\":.txt", true},            // Windows-only restrictions do not apply
      {pair, true},
      {longest.c_str(), true},
      {nullptr, false},
      {u"", false},
      {u"folder\\", false},
      {u"folder/", false},
      {u"a\\\\b", false},
      {u"a//b", false},
      {u"a/\\b", false},
      {u"\\\\server\\share", false},  // no UNC paths
      {u"tab\there", false},
      {u"del\x7f", false},
      {too_long.c_str(), false},
      {lone_surrogate, false},
  };
  // The null row needs its own message, since u8 would build a string from the null pointer.
  for (const Case& c : cases)
    EXPECT_EQ(fileutil::is_valid_path(c.path), c.valid) << (c.path ? u8(c.path) : "null");
}

TEST(FileutilPaths, JoinPath) {
  struct Case {
    std::vector<const char16_t*> parts;
    const char16_t* joined;
  };
  // The rules behind the rows: null and empty parts are skipped, exactly one "/" stands between
  // two parts whichever side brought a separator, and each "\" becomes "/". With nothing left to
  // join the result is empty, not an error.
  const Case cases[] = {
      {{u"a", u"b"}, u"a/b"},
      {{u"a/", u"b"}, u"a/b"},
      {{u"a\\", u"b"}, u"a/b"},
      {{u"a", u"\\b"}, u"a/b"},
      {{u"a\\b\\c"}, u"a/b/c"},  // one part: separators only
      {{u"", u"a", nullptr, u"", u"b", u"c.txt"}, u"a/b/c.txt"},
      {{u"/root", u"x", u"y", u"z", u"v", u"w"}, u"/root/x/y/z/v/w"},
      {{nullptr, nullptr}, u""},
  };
  for (const Case& c : cases) {
    // Unused slots stay null and null parts are skipped, so a case with one part runs through the
    // same six-argument call as a case with six. A row with more than six parts would write past
    // this array.
    const char16_t* p[6] = {};
    for (size_t i = 0; i < c.parts.size(); ++i) p[i] = c.parts[i];
    EXPECT_EQ(fileutil::join_path(p[0], p[1], p[2], p[3], p[4], p[5]), c.joined);
    char16_t buf[fileutil::kPathBuffer];
    // The overload with a buffer returns that buffer on success, so this compares addresses; the
    // text is checked on its own afterwards.
    EXPECT_EQ(fileutil::join_path(buf, fileutil::kPathBuffer, p[0], p[1], p[2], p[3], p[4], p[5]),
              buf);
    EXPECT_EQ(std::u16string(buf), c.joined);
  }
}

TEST(FileutilPaths, JoinPathRefusesWhatDoesNotFit) {
  // 600 + 1 + 600 makes 1201 characters, over the limit of 1024. The result is empty instead of
  // cut short, because a cut path would name some other file.
  const std::u16string half(600, u'a');
  g_last_error = 0;
  EXPECT_EQ(fileutil::join_path(half.c_str(), half.c_str()), u"");
  EXPECT_EQ(g_last_error, err::buffer_length);

  // Exactly 1024 characters fit.
  const std::u16string a(511, u'a');
  // 511 characters, one separator and 512 characters make 1024. That is one more than
  // is_valid_path accepts, so a join that succeeds is not yet proof of a usable path.
  const std::u16string b(512, u'b');
  EXPECT_EQ(fileutil::join_path(a.c_str(), b.c_str()).size(), 1024u);

  // In this overload the length includes the closing zero. "abc/defg" needs 8 + 1 units and fails,
  // while "abc/def" needs 7 + 1 and fills the buffer exactly. The junk shows that a failure
  // empties the buffer and leaves no old text in it.
  char16_t small[8] = u"junk";
  g_last_error = 0;
  EXPECT_EQ(fileutil::join_path(small, 8, u"abc", u"defg"), nullptr);
  EXPECT_EQ(g_last_error, err::buffer_length);
  EXPECT_EQ(small[0], 0);
  EXPECT_EQ(fileutil::join_path(small, 8, u"abc", u"def"), small);
  EXPECT_EQ(std::u16string(small), u"abc/def");
}

// --- Existence and the temporary folder --------------------------------------------

using FileutilEntries = FileScratch;

TEST_F(FileutilEntries, ExistsAndIsDirectory) {
  make_file("f.txt", "x");
  fs::create_directory(n("d"));
  // A link whose target is missing still counts as existing, because the entry itself is there.
  // is_directory does look through a link, which is why "dlink" counts as a folder below.
  fs::create_symlink(n("missing"), n("dangling"));
  fs::create_directory_symlink(n("d"), n("dlink"));
  struct Case {
    std::string rel;
    bool exists;
    bool folder;
  };
  for (const Case& c : {Case{"f.txt", true, false}, Case{"d", true, true},
                        Case{"dangling", true, false}, Case{"dlink", true, true},
                        Case{"missing", false, false}}) {
    EXPECT_EQ(fileutil::exists(p(c.rel).c_str()), c.exists) << c.rel;
    EXPECT_EQ(fileutil::is_directory(p(c.rel).c_str()), c.folder) << c.rel;
  }
  // "\" names the same entry as "/".
  std::u16string back = p("d");
  // Only the last separator is swapped. rfind is sure to find one, because the scratch paths are
  // absolute.
  back[back.rfind(u'/')] = u'\\';
  EXPECT_TRUE(fileutil::is_directory(back.c_str()));
  EXPECT_FALSE(fileutil::exists(nullptr));
  EXPECT_FALSE(fileutil::exists(u""));
}

using FileutilTemp = FileScratch;

TEST_F(FileutilTemp, SystemTempDirFollowsTheEnvironment) {
  fs::create_directories(n("run"));
  fs::create_directories(n("tmp"));
  char16_t buf[fileutil::kPathBuffer];
  struct Case {
    std::optional<std::string> xdg;
    std::optional<std::string> tmpdir;
    std::string expected;
  };
  // The first usable value wins, in the order XDG_RUNTIME_DIR, TMPDIR, "/tmp". A relative value or
  // a missing folder does not end the search with an error; the next candidate is tried.
  const Case cases[] = {
      {n("run"), n("tmp"), n("run")},
      {n("run") + "//", std::nullopt, n("run")},  // no trailing separator
      {std::nullopt, n("tmp"), n("tmp")},
      {"relative", n("tmp"), n("tmp")},  // only absolute values count
      {n("gone"), n("tmp"), n("tmp")},   // a folder that does not exist is passed over
      {std::nullopt, std::nullopt, "/tmp"},
  };
  for (const Case& c : cases) {
    // The variables may be changed freely here, since the fixture saved the original values and
    // puts them back in TearDown.
    if (c.xdg) setenv("XDG_RUNTIME_DIR", c.xdg->c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
    if (c.tmpdir) setenv("TMPDIR", c.tmpdir->c_str(), 1); else unsetenv("TMPDIR");
    ASSERT_EQ(fileutil::system_temp_dir(buf, fileutil::kPathBuffer), 0);
    EXPECT_EQ(u8(buf), c.expected);
  }
  // The last case left both variables unset, so the answer is "/tmp": 4 characters plus the
  // closing zero need 5 units, one more than this buffer has. As in join_path, the failure empties
  // the text.
  char16_t small[4] = u"abc";
  g_last_error = 0;
  EXPECT_EQ(fileutil::system_temp_dir(small, 4), 1);
  EXPECT_EQ(g_last_error, err::buffer_length);
  EXPECT_EQ(small[0], 0);
}

TEST_F(FileutilTemp, OverrideMustExistAndBePrivate) {
  char16_t buf[fileutil::kPathBuffer];
  // With no override set, get_temp_dir gives the system's folder, which the fixture has pointed at
  // the scratch folder.
  ASSERT_EQ(fileutil::get_temp_dir(buf, fileutil::kPathBuffer), 0);
  EXPECT_EQ(u8(buf), dir_.string());

  g_last_error = 0;
  EXPECT_EQ(fileutil::set_temp_dir(p("missing").c_str()), 1);
  EXPECT_EQ(g_last_error, err::bad_data);

  // The program's own folder: made private, then accepted.
  ASSERT_EQ(fileutil::create_directories(p("Quorvane/Temp").c_str()), 0);
  // Both levels are checked because the folders above count as well when set_temp_dir decides
  // whether a folder is private. The intermediate folder must therefore not be created with wider
  // permissions than the last one.
  for (const char* rel : {"Quorvane", "Quorvane/Temp"})
    EXPECT_EQ(fs::status(n(rel)).permissions(), fs::perms::owner_all) << rel;
  // The trailing "\" is accepted here and is gone from the path that get_temp_dir returns, so
  // callers can append "/" and a name to it.
  ASSERT_EQ(fileutil::set_temp_dir((p("Quorvane/Temp") + u"\\").c_str()), 0);
  ASSERT_EQ(fileutil::get_temp_dir(buf, fileutil::kPathBuffer), 0);
  EXPECT_EQ(u8(buf), n("Quorvane/Temp"));

  // A folder that others may write into, or one below such a folder, is refused.
  fs::create_directories(n("open/inner"));
  // The inner folder is closed to others, so its refusal below can only come from its open parent.
  // Whoever may write to the parent could rename the inner folder and put another in its place.
  // The permissions are set explicitly because those of new folders depend on the umask.
  fs::permissions(n("open/inner"), fs::perms::owner_all);
  fs::permissions(n("open"), fs::perms::all);
  for (const char* rel : {"open", "open/inner"}) {
    g_last_error = 0;
    EXPECT_EQ(fileutil::set_temp_dir(p(rel).c_str()), 1) << rel;
    EXPECT_EQ(g_last_error, err::bad_data);
  }
  ASSERT_EQ(fileutil::get_temp_dir(buf, fileutil::kPathBuffer), 0);
  EXPECT_EQ(u8(buf), n("Quorvane/Temp"));  // unchanged by the refusals

  char16_t small[4];
  g_last_error = 0;
  EXPECT_EQ(fileutil::get_temp_dir(small, 4), 1);
  EXPECT_EQ(g_last_error, err::buffer_length);

  // Null removes the override, and the answer goes back to the system's folder.
  EXPECT_EQ(fileutil::set_temp_dir(nullptr), 0);
  ASSERT_EQ(fileutil::get_temp_dir(buf, fileutil::kPathBuffer), 0);
  EXPECT_EQ(u8(buf), dir_.string());
}

TEST_F(FileutilTemp, MakeTempName) {
  char16_t name[fileutil::kPathBuffer];
  // The expected form is the folder, the process id, "_", a number and the default extension. For
  // process 123 that could be "123_7.~~~". The process id keeps apart the names of processes that
  // share one temporary folder.
  const std::regex form(dir_.string() + "/" + std::to_string(getpid()) + R"(_\d+\.~~~)");
  std::vector<std::string> seen;
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(fileutil::make_temp_name(name, fileutil::kPathBuffer), 0);
    EXPECT_TRUE(std::regex_match(u8(name), form)) << u8(name);
    EXPECT_FALSE(fs::exists(u8(name)));  // not created
    // make_temp_name only proposes a name, so the test creates the file itself to make that name
    // taken before it asks for the next.
    make_file(fs::path(u8(name)).filename().string(), "taken");
    seen.push_back(u8(name));
  }
  // std::unique only finds equal neighbours, so the names are sorted first. If it returns the end,
  // no name came up twice.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());

  ASSERT_EQ(fileutil::make_temp_name(name, fileutil::kPathBuffer, u".tmp"), 0);
  EXPECT_TRUE(u8(name).ends_with(".tmp"));
  ASSERT_EQ(fileutil::create_directories(p("T").c_str()), 0);
  ASSERT_EQ(fileutil::set_temp_dir(p("T").c_str()), 0);
  // An empty extension is not the same as leaving the argument out: the name then ends with the
  // number and ".~~~" is not added. The name also has to follow the override to the folder "T".
  ASSERT_EQ(fileutil::make_temp_name(name, fileutil::kPathBuffer, u""), 0);
  EXPECT_TRUE(std::regex_match(u8(name), std::regex(n("T") + R"(/\d+_\d+)"))) << u8(name);

  char16_t small[8];
  g_last_error = 0;
  EXPECT_EQ(fileutil::make_temp_name(small, 8), 1);
  EXPECT_EQ(g_last_error, err::buffer_length);
  g_last_error = 0;
  // A null buffer or a length of 0 is a wrong call and gives bad_parameter, whereas a real buffer
  // that is too small gives buffer_length.
  EXPECT_EQ(fileutil::make_temp_name(nullptr, 8), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
  g_last_error = 0;
  EXPECT_EQ(fileutil::make_temp_name(name, 0), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
}

TEST_F(FileutilTemp, IsInTempDirComparesWholeComponents) {
  fs::create_directories(n("in/deeper"));
  // This folder is made beside the scratch folder, with the same name plus an "x". A plain
  // comparison of leading characters would take it for a folder inside.
  fs::create_directories(n("../" + dir_.filename().string() + "x"));
  fs::create_directory_symlink("/", n("in/to_root"));
  struct Case {
    std::string path;
    bool inside;
  };
  // Paths are judged by where they lead, not by their text. "in/../.." goes up from "in" to the
  // scratch folder and then to its parent, so it is outside although the text starts with the
  // scratch folder. "in/to_root/etc" passes through the link and ends at "/etc". Parts that do not
  // exist yet are allowed.
  const Case cases[] = {
      {n("in"), true},
      {n("in/deeper/new.txt"), true},
      {n("in/to_root"), true},  // the link itself lies inside
      {n("nothing/yet/here"), true},
      {dir_.string(), false},  // the folder itself is not below it
      {n("in/../.."), false},
      {n("in/../../") + dir_.filename().string() + "x", false},
      {dir_.string() + "x", false},  // a name that merely starts the same
      {n("in/to_root/etc"), false},  // through a link that leads out
      {"/etc/passwd", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fileutil::is_in_temp_dir(strutil::utf8_to_wide(c.path).c_str()), c.inside) << c.path;
  // The folder lies beside the scratch folder, so TearDown would leave it behind.
  fs::remove(dir_.string() + "x");
}

// --- Handles -------------------------------------------------------------------------

using FileutilHandles = FileScratch;

TEST_F(FileutilHandles, CreateWriteReadSeek) {
  fileutil::Handle h = kInvalidHandle;
  // The folders "new/folders" do not exist yet; create_write has to make them.
  ASSERT_EQ(fileutil::create_write(&h, p("new/folders/f.bin").c_str()), 0);
  ASSERT_NE(h, kInvalidHandle);
  EXPECT_EQ(fileutil::write(h, "0123456789", 10), 0);
  EXPECT_EQ(fileutil::write_string(h, "abc"), 0);
  // A null pointer is accepted when there are no bytes to write. The size stays at 10 + 3 = 13.
  EXPECT_EQ(fileutil::write(h, nullptr, 0), 0);
  uint64_t size = 0;
  EXPECT_EQ(fileutil::handle_size(h, &size), 0);
  EXPECT_EQ(size, 13u);

  char buf[16] = {};
  // The steps by position: seek to 2 and read 3 bytes, "234", which ends at 5; move on by 2 to 7
  // and read "78", which ends at 9; then 3 before the end of 13 is 10, where "abc" starts. This
  // also shows that a handle from create_write can be read.
  ASSERT_EQ(fileutil::seek(h, 2, fileutil::kSeekSet), 0);
  ASSERT_EQ(fileutil::read(h, buf, 3), 0);
  EXPECT_EQ(std::string(buf, 3), "234");
  ASSERT_EQ(fileutil::seek(h, 2, fileutil::kSeekCurrent), 0);
  ASSERT_EQ(fileutil::read(h, buf, 2), 0);
  EXPECT_EQ(std::string(buf, 2), "78");
  ASSERT_EQ(fileutil::seek(h, -3, fileutil::kSeekEnd), 0);

  // Asking for more than is left reads nothing and leaves the position.
  g_last_error = 0;
  // From position 10 only 3 of the 4 bytes asked for are left. The dashes would show a partial
  // read, and the next read of 3 bytes succeeds only if the position is still 10.
  std::memset(buf, '-', sizeof buf);
  EXPECT_EQ(fileutil::read(h, buf, 4), 1);
  EXPECT_EQ(g_last_error, err::read);
  EXPECT_EQ(buf[0], '-');
  ASSERT_EQ(fileutil::read(h, buf, 3), 0);
  EXPECT_EQ(std::string(buf, 3), "abc");

  g_last_error = 0;
  EXPECT_EQ(fileutil::seek(h, -100, fileutil::kSeekSet), 1);
  EXPECT_EQ(g_last_error, err::seek);

  // close sets the caller's handle to kInvalidHandle and accepts that value as already closed, so
  // a second close does nothing and succeeds.
  EXPECT_EQ(fileutil::close(&h), 0);
  EXPECT_EQ(h, kInvalidHandle);
  EXPECT_EQ(fileutil::close(&h), 0);
  EXPECT_EQ(content("new/folders/f.bin"), "0123456789abc");
}

TEST_F(FileutilHandles, OpenReadModesAndFailures) {
  make_file("f.txt", "data");
  fileutil::Handle h = kInvalidHandle;
  ASSERT_EQ(fileutil::open_read(&h, p("f.txt").c_str(), fileutil::kOpenReadOnly), 0);
  g_last_error = 0;
  EXPECT_EQ(fileutil::write(h, "x", 1), 1);  // opened for reading only
  EXPECT_EQ(g_last_error, err::write);
  EXPECT_EQ(fileutil::close(&h), 0);

  // Without kOpenReadOnly the file is opened for writing too, and its content stays. One byte
  // written at the start turns "data" into "Data".
  ASSERT_EQ(fileutil::open_read(&h, p("f.txt").c_str(), 0), 0);
  EXPECT_EQ(fileutil::write(h, "D", 1), 0);
  EXPECT_EQ(fileutil::close(&h), 0);
  EXPECT_EQ(content("f.txt"), "Data");

  fs::create_directory(n("folder"));
  for (const char* rel : {"missing.txt", "folder"}) {
    // A stale value in the handle must not survive a failed open, or the caller could go on to use
    // or close a handle that belongs to something else.
    h = 12345;
    g_last_error = 0;
    EXPECT_EQ(fileutil::open_read(&h, p(rel).c_str(), fileutil::kOpenReadOnly), 1) << rel;
    EXPECT_EQ(g_last_error, err::open);
    EXPECT_EQ(h, kInvalidHandle);
  }
}

TEST_F(FileutilHandles, CreateWriteEmptiesReadOnlyFilesButNotFolders) {
  make_file("ro.txt", "old content");
  // Without the owner's write permission an ordinary user cannot open the file for writing.
  // create_write has to add it first, and the last check of this part shows that it stays added.
  fs::permissions(n("ro.txt"), fs::perms::owner_read);
  fileutil::Handle h = kInvalidHandle;
  ASSERT_EQ(fileutil::create_write(&h, p("ro.txt").c_str()), 0);
  EXPECT_EQ(fileutil::close(&h), 0);
  EXPECT_EQ(content("ro.txt"), "");
  EXPECT_NE(fs::status(n("ro.txt")).permissions() & fs::perms::owner_write, fs::perms::none);

  fs::create_directory(n("folder"));
  // A folder in the way is an error of its own kind, err::create, and the folder must still be
  // there afterwards.
  g_last_error = 0;
  EXPECT_EQ(fileutil::create_write(&h, p("folder").c_str()), 1);
  EXPECT_EQ(g_last_error, err::create);
  EXPECT_EQ(h, kInvalidHandle);
  EXPECT_TRUE(fs::is_directory(n("folder")));
}

// The fresh create, made for files in a new folder, acts as create_write
// wherever the path is not new.
TEST_F(FileutilHandles, CreateFreshActsAsCreateWrite) {
  using Create = int (*)(fileutil::Handle*, const char16_t*);
  // Both functions have the same signature, so one list of steps runs through a function pointer
  // and any difference in behaviour shows up as a failure of one of them.
  const std::pair<const char*, Create> creates[] = {{"create_write", fileutil::create_write},
                                                    {"create_fresh", fileutil::create_fresh}};
  for (const auto& [name, create] : creates) {
    SCOPED_TRACE(name);
    // Each function works in its own subfolder, so the second one does not find the files of the
    // first and its paths really are new.
    const std::string folder = std::string(name) + "/";
    fileutil::Handle h = kInvalidHandle;
    ASSERT_EQ(create(&h, p(folder + "new/folders/f.bin").c_str()), 0);
    EXPECT_EQ(fileutil::write_string(h, "made"), 0);
    EXPECT_EQ(fileutil::close(&h), 0);
    EXPECT_EQ(content(folder + "new/folders/f.bin"), "made");

    make_file(folder + "ro.txt", "old content");
    fs::permissions(n(folder + "ro.txt"), fs::perms::owner_read);
    ASSERT_EQ(create(&h, p(folder + "ro.txt").c_str()), 0);
    EXPECT_EQ(fileutil::write_string(h, "new"), 0);
    EXPECT_EQ(fileutil::close(&h), 0);
    EXPECT_EQ(content(folder + "ro.txt"), "new");
    EXPECT_NE(fs::status(n(folder + "ro.txt")).permissions() & fs::perms::owner_write, fs::perms::none);

    fs::create_directory(n(folder + "folder"));
    g_last_error = 0;
    EXPECT_EQ(create(&h, p(folder + "folder").c_str()), 1);
    EXPECT_EQ(g_last_error, err::create);
    EXPECT_EQ(h, kInvalidHandle);
    EXPECT_TRUE(fs::is_directory(n(folder + "folder")));
  }
}

TEST_F(FileutilHandles, HandleTime) {
  make_file("f.txt", "x");
  // The file is made 30 hours old so that a function returning the current time could not pass.
  fs::last_write_time(n("f.txt"), fs::file_time_type::clock::now() - std::chrono::hours(30));
  FileTime expected = 0;
  ASSERT_EQ(fileutil::get_time(p("f.txt").c_str(), &expected), 0);
  fileutil::Handle h = kInvalidHandle;
  ASSERT_EQ(fileutil::open_read(&h, p("f.txt").c_str(), fileutil::kOpenReadOnly), 0);
  FileTime t = 0;
  EXPECT_EQ(fileutil::handle_time(h, &t), 0);
  EXPECT_EQ(t, expected);
  EXPECT_EQ(fileutil::close(&h), 0);

  // The 42 shows that a failure sets the output to 0 and does not leave the old value in place.
  t = 42;
  g_last_error = 0;
  EXPECT_EQ(fileutil::handle_time(kInvalidHandle, &t), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
  EXPECT_EQ(t, 0u);
}

// --- Whole files ---------------------------------------------------------------------

using FileutilWholeFiles = FileScratch;

TEST_F(FileutilWholeFiles, ReadAllAppendsTwoZerosAndHonoursTheLimit) {
  make_file("f.txt", "hello world");
  std::unique_ptr<char[]> data;
  uint64_t size = 0;
  ASSERT_EQ(fileutil::read_all(p("f.txt").c_str(), data, &size), 0);
  EXPECT_EQ(size, 11u);
  // The 11 bytes of the file and two zeros make 13. Both strings are built with an explicit
  // length, because a string made from a bare pointer would stop at the first zero. The zeros are
  // not counted in the size.
  EXPECT_EQ(std::string(data.get(), 13), std::string("hello world\0\0", 13));

  // With a limit of 5 the two zeros follow directly after "hello", so the buffer holds 7 known
  // bytes. Reaching the limit is a success, not an error.
  ASSERT_EQ(fileutil::read_all(p("f.txt").c_str(), data, &size, 5), 0);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(std::string(data.get(), 7), std::string("hello\0\0", 7));
  // The size output may be null, and a limit above the file's size changes nothing.
  ASSERT_EQ(fileutil::read_all(p("f.txt").c_str(), data, nullptr, 100), 0);
  EXPECT_STREQ(data.get(), "hello world");

  make_file("empty", "");
  // An empty file is a success and still gives a buffer with the two zeros, so callers can tell it
  // from a failure, which leaves the pointer null.
  ASSERT_EQ(fileutil::read_all(p("empty").c_str(), data, &size), 0);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(data[0], 0);
  EXPECT_EQ(data[1], 0);

  g_last_error = 0;
  // The pointer still holds the data of the previous call here; a failure has to release it so
  // that old content is not taken for the missing file's.
  EXPECT_EQ(fileutil::read_all(p("missing").c_str(), data, &size), 1);
  EXPECT_EQ(g_last_error, err::open);
  EXPECT_EQ(data, nullptr);
  g_last_error = 0;
  EXPECT_EQ(fileutil::read_all(nullptr, data, &size), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
}

// A large file is read in slices on threads: every byte lands in its place,
// whatever the limit cuts off.
TEST_F(FileutilWholeFiles, LargeFilesReadWhole) {
  std::string content(40u * 1024 * 1024 + 13, 0);
  // Neighbouring bytes differ by 15 letters, as 7919 % 26 is 15: byte 0 is "a", byte 1 is "p". The
  // i / 4096 term shifts the pattern once more with each 4096 bytes. Data that lands 16 MiB from
  // its place is off by 16 letters, so the comparison notices it.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + (i * 7919 + i / 4096) % 26);
  make_file("large", content);
  // A limit of 0 means no limit, so all 41943053 bytes are read. The other two limits end one byte
  // after and one byte before 16 MiB.
  for (uint64_t limit : {uint64_t{0}, uint64_t{16u * 1024 * 1024 + 1}, uint64_t{(16u << 20) - 1}}) {
    SCOPED_TRACE(limit);
    const size_t expected = limit ? static_cast<size_t>(limit) : content.size();
    std::unique_ptr<char[]> data;
    uint64_t size = 0;
    ASSERT_EQ(fileutil::read_all(p("large").c_str(), data, &size, limit), 0);
    ASSERT_EQ(size, expected);
    // The comparison is reduced to true or false, because a failed comparison of two strings would
    // print megabytes of content.
    EXPECT_TRUE(std::memcmp(data.get(), content.data(), expected) == 0);
    EXPECT_EQ(data[expected], 0);
    EXPECT_EQ(data[expected + 1], 0);
  }
}

TEST_F(FileutilWholeFiles, WriteAllCreatesAndReplaces) {
  // The folder "sub" does not exist yet, so write_all has to make it, as create_write does.
  ASSERT_EQ(fileutil::write_all(p("sub/out.txt").c_str(), "first", 5), 0);
  EXPECT_EQ(content("sub/out.txt"), "first");
  // Mode 0440 has to become 0640: the new content must not reset the file to default permissions,
  // and only the owner's write permission is added.
  fs::permissions(n("sub/out.txt"), fs::perms::owner_read | fs::perms::group_read);
  ASSERT_EQ(fileutil::write_all(p("sub/out.txt").c_str(), "2nd", 3), 0);
  EXPECT_EQ(content("sub/out.txt"), "2nd");
  // The permissions stay, made writable as for any file that is written.
  EXPECT_EQ(fs::status(n("sub/out.txt")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(fileutil::write_all(p("sub/out.txt").c_str(), "", 0), 0);
  EXPECT_EQ(content("sub/out.txt"), "");
  EXPECT_TRUE(temp_leftovers("sub").empty());

  g_last_error = 0;
  // A null pointer is refused even for 0 bytes, unlike in write on a handle. To empty a file, pass
  // a valid pointer and the size 0, as above.
  EXPECT_EQ(fileutil::write_all(p("x").c_str(), nullptr, 0), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
  fs::create_directory(n("folder"));
  g_last_error = 0;
  EXPECT_EQ(fileutil::write_all(p("folder").c_str(), "x", 1), 1);
  EXPECT_EQ(g_last_error, err::create);
}

TEST_F(FileutilWholeFiles, FailedWriteKeepsTheOldFile) {
  make_file("keep.txt", "the old content");
  const std::string big(4096, 'n');
  // The limit applies to a whole process, so the write runs in a child: 4096 bytes against 100
  // must fail partway. The child has its own copy of g_last_error, so the code is checked there
  // and only the verdict comes back. 0 means that it failed as expected, 1 that it did not, and -1
  // that the child ended abnormally.
  const int result = with_file_size_limit(100, [&] {
    const int r = fileutil::write_all(p("keep.txt").c_str(), big.data(), big.size());
    return r == 1 && g_last_error == err::write ? 0 : 1;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(content("keep.txt"), "the old content");
  EXPECT_TRUE(temp_leftovers("").empty());
}

TEST_F(FileutilWholeFiles, AtomicFileReplacesOnlyOnCommit) {
  make_file("target.txt", "old");
  {
    // What is written stays apart from the target until commit. The inner block ends without one,
    // so the destructor runs there and has to remove the temporary file.
    fileutil::AtomicFile file;
    ASSERT_EQ(file.open(p("target.txt").c_str()), 0);
    ASSERT_EQ(fileutil::write_string(file.handle(), "new"), 0);
    EXPECT_EQ(content("target.txt"), "old");
  }  // dropped without commit
  EXPECT_EQ(content("target.txt"), "old");
  EXPECT_TRUE(temp_leftovers("").empty());

  // Through a symbolic link the file it names is replaced and the link stays.
  fs::create_symlink(n("target.txt"), n("link.txt"));
  fileutil::AtomicFile file;
  ASSERT_EQ(file.open(p("link.txt").c_str()), 0);
  ASSERT_EQ(fileutil::write_string(file.handle(), "new"), 0);
  // A rename onto the link's own path would replace the link with a plain file, so the link has to
  // be resolved to its target first.
  ASSERT_EQ(file.commit(), 0);
  EXPECT_EQ(file.handle(), kInvalidHandle);
  EXPECT_TRUE(fs::is_symlink(n("link.txt")));
  EXPECT_EQ(content("target.txt"), "new");
  EXPECT_TRUE(temp_leftovers("").empty());
  g_last_error = 0;
  EXPECT_EQ(file.commit(), 1);  // nothing open any more
  EXPECT_EQ(g_last_error, err::create);
}

TEST_F(FileutilWholeFiles, CopyKeepsTheLastWriteTime) {
  std::string big(9 * 1024 * 1024 + 7, '\0');  // more than one block
  // The values repeat after 251 bytes, which is an odd prime and so never divides a block size
  // that is a power of two. A block copied to the wrong place therefore does not match.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 % 251);
  make_file("src.bin", big);
  // A time far in the past, so a copy stamped with the moment of copying would fail.
  const FileTime when = datetime::from_fields({2001, 2, 0, 3, 4, 5, 6, 789});
  ASSERT_EQ(fileutil::set_time(p("src.bin").c_str(), when), 0);
  make_file("dst/copy.bin", "an older, different file");

  ASSERT_EQ(fileutil::copy(p("src.bin").c_str(), p("dst/copy.bin").c_str()), 0);
  EXPECT_EQ(content("dst/copy.bin"), big);
  FileTime t = 0;
  ASSERT_EQ(fileutil::get_time(p("dst/copy.bin").c_str(), &t), 0);
  EXPECT_EQ(t, when);

  // A copy without any bytes to move must still create the target, and here its missing folders
  // too.
  make_file("empty", "");
  ASSERT_EQ(fileutil::copy(p("empty").c_str(), p("new/folder/empty").c_str()), 0);
  EXPECT_TRUE(fs::is_regular_file(n("new/folder/empty")));
  EXPECT_TRUE(temp_leftovers("dst").empty());
}

TEST_F(FileutilWholeFiles, CopyOntoItselfIsRefused) {
  make_file("one.txt", "precious");
  // A hard link is a second name for the same file, so no comparison of path texts can detect it;
  // the files themselves have to be compared. Emptying such a target for writing would destroy the
  // source.
  fs::create_hard_link(n("one.txt"), n("hard.txt"));
  std::u16string backslashed = p("one.txt");
  backslashed[backslashed.rfind(u'/')] = u'\\';
  for (const std::u16string& target : {p("one.txt"), backslashed, p("hard.txt"), p("./one.txt")}) {
    g_last_error = 0;
    EXPECT_EQ(fileutil::copy(p("one.txt").c_str(), target.c_str()), 1) << u8(target);
    EXPECT_EQ(g_last_error, err::bad_parameter);
    EXPECT_EQ(content("one.txt"), "precious");
  }
}

TEST_F(FileutilWholeFiles, FailedCopyKeepsTheOldTarget) {
  make_file("target.txt", "old target");
  g_last_error = 0;
  // The source is missing, so the existing target must be left as it is.
  EXPECT_EQ(fileutil::copy(p("missing").c_str(), p("target.txt").c_str()), 1);
  EXPECT_EQ(g_last_error, err::open);
  EXPECT_EQ(content("target.txt"), "old target");
  g_last_error = 0;
  // The doubled separator makes this an invalid path in the sense of is_valid_path, so the error
  // is bad_parameter and not a failure of the copy.
  EXPECT_EQ(fileutil::copy(p("target.txt").c_str(), u"bad//path"), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);

  make_file("big.txt", std::string(5000, 'b'));
  // The child may write 1000 of the 5000 bytes. The failure therefore comes in the middle of the
  // copy, when part of the new content is already on disk.
  const int result = with_file_size_limit(1000, [&] {
    const int r = fileutil::copy(p("big.txt").c_str(), p("target.txt").c_str());
    return r == 1 && g_last_error == err::write ? 0 : 1;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(content("target.txt"), "old target");
  EXPECT_TRUE(temp_leftovers("").empty());
}

TEST_F(FileutilWholeFiles, RenameNeverReplaces) {
  make_file("a.txt", "a");
  make_file("b.txt", "b");
  g_last_error = 0;
  // The plain POSIX rename silently replaces an existing target, so fileutil::rename has to
  // prevent that. Callers that want to replace a file must do so in another way, for example with
  // copy or AtomicFile.
  EXPECT_EQ(fileutil::rename(p("a.txt").c_str(), p("b.txt").c_str()), 1);
  EXPECT_EQ(g_last_error, err::rename);
  EXPECT_EQ(content("a.txt"), "a");
  EXPECT_EQ(content("b.txt"), "b");

  ASSERT_EQ(fileutil::rename(p("a.txt").c_str(), p("c.txt").c_str()), 0);
  EXPECT_FALSE(fs::exists(n("a.txt")));
  EXPECT_EQ(content("c.txt"), "a");

  fs::create_directories(n("dir/inner"));
  ASSERT_EQ(fileutil::rename(p("dir").c_str(), p("moved").c_str()), 0);
  EXPECT_TRUE(fs::is_directory(n("moved/inner")));

  g_last_error = 0;
  EXPECT_EQ(fileutil::rename(p("missing").c_str(), p("d.txt").c_str()), 1);
  EXPECT_EQ(g_last_error, err::rename);
  g_last_error = 0;
  // An invalid path gives bad_parameter, while a valid path that cannot be renamed gives
  // err::rename.
  EXPECT_EQ(fileutil::rename(p("c.txt").c_str(), u"a//b"), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
}

TEST_F(FileutilWholeFiles, RemoveFiles) {
  make_file("ro.txt", "x");
  fs::permissions(n("ro.txt"), fs::perms::owner_read);
  EXPECT_EQ(fileutil::remove(p("ro.txt").c_str()), 0);
  EXPECT_FALSE(fs::exists(n("ro.txt")));
  // A missing file counts as removed, even when its folder is missing too, so callers need not
  // check first.
  EXPECT_EQ(fileutil::remove(p("missing.txt").c_str()), 0);
  EXPECT_EQ(fileutil::remove(p("missing/deeper.txt").c_str()), 0);

  fs::create_directory(n("folder"));
  // Folders are refused here; remove_directory and remove_tree are for them.
  g_last_error = 0;
  EXPECT_EQ(fileutil::remove(p("folder").c_str()), 1);
  EXPECT_EQ(g_last_error, err::remove);
  EXPECT_TRUE(fs::exists(n("folder")));
}

TEST_F(FileutilWholeFiles, SizeTimeAndAttributes) {
  make_file("f.txt", "12345");
  fs::create_directory(n("d"));
  uint64_t size = 0;
  ASSERT_EQ(fileutil::get_size(p("f.txt").c_str(), &size), 0);
  EXPECT_EQ(size, 5u);

  const FileTime when = datetime::from_fields({1999, 12, 0, 31, 23, 59, 58, 123});
  ASSERT_EQ(fileutil::set_time(p("f.txt").c_str(), when), 0);
  FileTime t = 0;
  ASSERT_EQ(fileutil::get_time(p("f.txt").c_str(), &t), 0);
  EXPECT_EQ(t, when);
  EXPECT_EQ(fileutil::set_time(p("f.txt").c_str(), 0), 0);  // the zero time changes nothing
  ASSERT_EQ(fileutil::get_time(p("f.txt").c_str(), &t), 0);
  EXPECT_EQ(t, when);

  // The 99 shows that the call writes the output even when no attribute is set.
  uint32_t bits = 99;
  ASSERT_EQ(fileutil::get_attributes(p("f.txt").c_str(), &bits), 0);
  EXPECT_EQ(bits, 0u);
  // The folder bit cannot be given to a file: it is ignored without an error, and only the
  // read-only bit comes back.
  ASSERT_EQ(fileutil::set_attributes(p("f.txt").c_str(), fileutil::kAttrReadOnly | fileutil::kAttrFolder), 0);
  ASSERT_EQ(fileutil::get_attributes(p("f.txt").c_str(), &bits), 0);
  EXPECT_EQ(bits, fileutil::kAttrReadOnly);
  // Read-only means that nobody may write, so the write permission of the owner, the group and
  // others all have to go.
  const fs::perms any_write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  EXPECT_EQ(fs::status(n("f.txt")).permissions() & any_write, fs::perms::none);
  ASSERT_EQ(fileutil::set_attributes(p("f.txt").c_str(), 0), 0);
  ASSERT_EQ(fileutil::get_attributes(p("f.txt").c_str(), &bits), 0);
  EXPECT_EQ(bits, 0u);
  ASSERT_EQ(fileutil::get_attributes(p("d").c_str(), &bits), 0);
  EXPECT_EQ(bits, fileutil::kAttrFolder);

  const std::u16string missing = p("missing");
  // The calls are wrapped so that one loop can check them all. They share the outputs above by
  // reference, and each must give no_data for a missing entry; set_attributes is tested apart
  // because it gives err::modify.
  const std::function<int()> on_missing[] = {
      [&] { return fileutil::get_size(missing.c_str(), &size); },
      [&] { return fileutil::get_time(missing.c_str(), &t); },
      [&] { return fileutil::set_time(missing.c_str(), when); },
      [&] { return fileutil::get_attributes(missing.c_str(), &bits); },
  };
  for (const auto& call : on_missing) {
    g_last_error = 0;
    EXPECT_EQ(call(), 1);
    EXPECT_EQ(g_last_error, err::no_data);
  }
  g_last_error = 0;
  EXPECT_EQ(fileutil::set_attributes(missing.c_str(), 0), 1);
  EXPECT_EQ(g_last_error, err::modify);
}

// --- Folders -------------------------------------------------------------------------

using FileutilFolders = FileScratch;

TEST_F(FileutilFolders, CreateAndRemoveDirectories) {
  ASSERT_EQ(fileutil::create_directories(p("a\\b/c").c_str()), 0);
  EXPECT_TRUE(fs::is_directory(n("a/b/c")));
  g_last_error = 0;
  // A folder that already exists is a failure here, unlike in std::filesystem, so a caller that
  // only wants the folder to be there has to allow for it.
  EXPECT_EQ(fileutil::create_directories(p("a/b/c").c_str()), 1);
  EXPECT_EQ(g_last_error, err::create);
  make_file("file", "x");
  g_last_error = 0;
  // A file stands where a folder is needed, so the path cannot be made.
  EXPECT_EQ(fileutil::create_directories(p("file/sub").c_str()), 1);
  EXPECT_EQ(g_last_error, err::create);

  EXPECT_EQ(fileutil::remove_directory(p("missing").c_str()), 0);
  EXPECT_EQ(fileutil::remove_directory(p("file").c_str()), 0);  // not a folder: left alone
  EXPECT_TRUE(fs::exists(n("file")));
  g_last_error = 0;
  // Only empty folders are removed: "a/b" still holds "c", so "c" has to go first.
  EXPECT_EQ(fileutil::remove_directory(p("a/b").c_str()), 1);  // not empty
  EXPECT_EQ(g_last_error, err::remove);
  EXPECT_EQ(fileutil::remove_directory(p("a/b/c").c_str()), 0);
  EXPECT_FALSE(fs::exists(n("a/b/c")));
}

TEST_F(FileutilFolders, RemoveTempTreeDeletesInsideOnly) {
  make_file("tree/a.txt", "a");
  make_file("tree/sub/deeper/b.txt", "b");
  fs::permissions(n("tree/sub/deeper/b.txt"), fs::perms::owner_read);
  // Without write permission on the folder an ordinary user can list its entries but not delete
  // them. The removal has to restore that permission before it can empty the folder.
  fs::permissions(n("tree/sub/deeper"), fs::perms::owner_read | fs::perms::owner_exec);
  ASSERT_EQ(fileutil::remove_temp_tree(p("tree").c_str()), 0);
  EXPECT_FALSE(fs::exists(n("tree")));
  EXPECT_EQ(fileutil::remove_temp_tree(p("tree").c_str()), 0);  // already gone

  // An outside folder, reached through links, keeps its content.
  setenv("XDG_RUNTIME_DIR", n("tmp").c_str(), 1);
  setenv("TMPDIR", n("tmp").c_str(), 1);
  make_file("outside/keep.txt", "keep");
  // The name begins like "tmp" but is another folder, so it must be refused below.
  make_file("tmpx/keep.txt", "keep");
  // This also creates "tmp" itself. Until it exists, the two variables are passed over and the
  // temporary folder would be somewhere else.
  fs::create_directories(n("tmp/tree"));
  fs::create_directory_symlink(n("outside"), n("tmp/tree/link"));
  fs::create_directory_symlink(n("outside"), n("tmp/toplink"));
  ASSERT_EQ(fileutil::remove_temp_tree(p("tmp/tree").c_str()), 0);
  EXPECT_FALSE(fs::exists(n("tmp/tree")));
  // The link lies inside the temporary folder and is removed itself; the folder it points to
  // stays.
  ASSERT_EQ(fileutil::remove_temp_tree(p("tmp/toplink").c_str()), 0);
  EXPECT_FALSE(fs::is_symlink(n("tmp/toplink")));
  EXPECT_EQ(content("outside/keep.txt"), "keep");

  // "in" has to exist so that the paths through "tmp/in/.." lead to real places:
  // "tmp/in/../../outside" is "outside", and "tmp/in/.." is the temporary folder itself, which may
  // not be removed either.
  fs::create_directories(n("tmp/in"));
  for (const std::string& path : {n("outside"), n("tmp"), n("tmpx"), n("tmp/in/../../outside"),
                                  n("tmp/in/.."), n("tmp/..")}) {
    g_last_error = 0;
    EXPECT_EQ(fileutil::remove_temp_tree(strutil::utf8_to_wide(path).c_str()), 1) << path;
    EXPECT_EQ(g_last_error, err::bad_parameter);
  }
  EXPECT_EQ(content("outside/keep.txt"), "keep");
  EXPECT_EQ(content("tmpx/keep.txt"), "keep");
  EXPECT_TRUE(fs::is_directory(n("tmp/in")));
}

// Anywhere, not only in the temporary folder: folders with read-only
// entries, single files and links (never followed) go; a missing path is no
// failure; "." and ".." are refused.
TEST_F(FileutilFolders, RemoveTreeDeletesWhatThePathNames) {
  make_file("tree/sub/b.txt", "b");
  make_file("outside/keep.txt", "keep");
  make_file("single.txt", "x");
  fs::permissions(n("tree/sub"), fs::perms::owner_read | fs::perms::owner_exec);
  fs::create_directory_symlink(n("outside"), n("tree/link"));
  fs::create_directory_symlink(n("outside"), n("toplink"));
  EXPECT_EQ(fileutil::remove_tree(p("tree").c_str()), 0);
  EXPECT_FALSE(fs::exists(n("tree")));
  EXPECT_EQ(fileutil::remove_tree(p("single.txt").c_str()), 0);
  EXPECT_FALSE(fs::exists(n("single.txt")));
  EXPECT_EQ(fileutil::remove_tree(p("toplink").c_str()), 0);
  // is_symlink looks at the link itself. exists would follow it and also report false for a link
  // whose target had been deleted.
  EXPECT_FALSE(fs::is_symlink(n("toplink")));
  EXPECT_EQ(content("outside/keep.txt"), "keep");
  EXPECT_EQ(fileutil::remove_tree(p("missing").c_str()), 0);
  // Both paths lead to folders that exist, so the refusal depends on the last component alone.
  for (const char* bad : {"outside/.", "outside/.."}) {
    g_last_error = 0;
    EXPECT_EQ(fileutil::remove_tree(p(bad).c_str()), 1) << bad;
    EXPECT_EQ(g_last_error, err::bad_parameter);
  }
  EXPECT_EQ(content("outside/keep.txt"), "keep");
}

// --- Listings ------------------------------------------------------------------------

using FileutilListing = FileScratch;

// Reads a whole listing and returns its names, with "/" after folders. They are sorted because a
// folder gives its entries in no fixed order.
std::vector<std::string> list(const std::u16string& folder, const char16_t* wildcard,
                              uint32_t flags) {
  fileutil::FileFindPtr f;
  // ASSERT_EQ cannot be used in a function that returns a value. If the open fails, the pointer
  // stays null, find_next reports 1 at once and the loop does not run.
  EXPECT_EQ(fileutil::find_open(f, folder.c_str(), wildcard, flags), 0);
  std::vector<std::string> names;
  std::u16string path;
  fileutil::FileInfo info;
  while (fileutil::find_next(f.get(), &path, &info) == 0) {
    EXPECT_EQ(path, folder + u"/" + info.name);
    names.push_back(u8(info.name) + ((info.attributes & fileutil::kAttrFolder) ? "/" : ""));
  }
  // find_next returns 1 both at the end and on an error; no_data is what marks the normal end.
  EXPECT_EQ(g_last_error, err::no_data);
  fileutil::find_close(f);
  EXPECT_EQ(f, nullptr);
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(FileutilListing, WildcardsAndFlags) {
  make_file("dir/a.txt", "aaa");
  make_file("dir/b.TXT", "");
  make_file("dir/c.txt.bak", "");
  fs::create_directories(n("dir/sub.txt"));
  using V = std::vector<std::string>;
  // A null wildcard lists everything, and flags of 0 give files and folders alike.
  EXPECT_EQ(list(p("dir"), nullptr, 0), (V{"a.txt", "b.TXT", "c.txt.bak", "sub.txt/"}));
  // The pattern has to match the whole name, so "c.txt.bak" is left out although it contains
  // ".txt".
  EXPECT_EQ(list(p("dir"), u"*.txt", 0), (V{"a.txt", "sub.txt/"}));  // case counts
  // With kAttrFolder only folders are listed.
  EXPECT_EQ(list(p("dir"), u"*", fileutil::kAttrFolder), (V{"sub.txt/"}));

  fileutil::FileFindPtr f;
  ASSERT_EQ(fileutil::find_open(f, p("dir").c_str(), u"a*", 0), 0);
  fileutil::FileInfo info;
  ASSERT_EQ(fileutil::find_next(f.get(), nullptr, &info), 0);
  EXPECT_EQ(info.size, 3u);
  FileTime written = 0;
  EXPECT_EQ(fileutil::get_time(p("dir/a.txt").c_str(), &written), 0);
  EXPECT_EQ(info.written, written);
  // The last access time is only checked to be set, since reading the file may change it.
  EXPECT_NE(info.accessed, 0u);
}

TEST_F(FileutilListing, SizesPastFourGigabytes) {
  // This is 5368709123 bytes. Cut to 32 bits it would be 1073741827, so a narrow variable anywhere
  // on the way would show.
  const uint64_t big = (5ull << 30) + 3;
  make_file("dir/big", "");
  fs::resize_file(n("dir/big"), big);  // sparse: takes no room
  uint64_t size = 0;
  ASSERT_EQ(fileutil::get_size(p("dir/big").c_str(), &size), 0);
  EXPECT_EQ(size, big);
  fileutil::FileFindPtr f;
  ASSERT_EQ(fileutil::find_open(f, p("dir").c_str(), u"big", 0), 0);
  fileutil::FileInfo info;
  ASSERT_EQ(fileutil::find_next(f.get(), nullptr, &info), 0);
  EXPECT_EQ(info.size, big);
  std::unique_ptr<char[]> data;
  // The limit keeps read_all from loading the full 5 GiB: the size reported is what was read, not
  // the size of the file.
  ASSERT_EQ(fileutil::read_all(p("dir/big").c_str(), data, &size, 16), 0);
  EXPECT_EQ(size, 16u);
}

TEST_F(FileutilListing, MissingFolderGivesNoEntries) {
  // list() itself expects find_open to succeed, so a missing folder opens as an empty listing;
  // only an invalid path makes the open fail.
  EXPECT_EQ(list(p("missing"), nullptr, 0), std::vector<std::string>{});
  fileutil::FileFindPtr f;
  g_last_error = 0;
  EXPECT_EQ(fileutil::find_open(f, u"bad//folder", nullptr, 0), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
  EXPECT_EQ(f, nullptr);
  g_last_error = 0;
  EXPECT_EQ(fileutil::find_next(nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
}

// --- Saved web pages -----------------------------------------------------------------

using FileutilCompanion = FileScratch;

TEST_F(FileutilCompanion, FolderOfAPage) {
  make_file("page.htm", "<html>");
  make_file("page_archivos", "a file, not a folder");
  // Candidates are the page's name without its extension plus one of several known endings, tried
  // in a fixed order. "page_archivos" matches by name but is a file and is passed over, so
  // "page-Dateien" is found before "page_files".
  fs::create_directories(n("page-Dateien"));
  fs::create_directories(n("page_files"));  // later in the order
  std::u16string path = p("page.htm");
  EXPECT_EQ(fileutil::find_companion_folder(path), 0);
  EXPECT_EQ(path, p("page-Dateien"));

  // The case of the extension does not count, and the page itself need not exist; only its name is
  // used.
  path = p("page.HTML");
  EXPECT_EQ(fileutil::find_companion_folder(path), 0);
  EXPECT_EQ(path, p("page-Dateien"));

  path = p("other.html");
  g_last_error = 0;
  EXPECT_EQ(fileutil::find_companion_folder(path), 1);
  EXPECT_EQ(g_last_error, err::not_exist);
  // The path is both input and output. When no folder is found for a page it is emptied, but a
  // path that is not a page by its extension, as below, is left as it was. The error code is the
  // same in both cases.
  EXPECT_EQ(path, u"");

  path = p("page.txt");
  g_last_error = 0;
  EXPECT_EQ(fileutil::find_companion_folder(path), 1);
  EXPECT_EQ(g_last_error, err::not_exist);
  EXPECT_EQ(path, p("page.txt"));
}

TEST_F(FileutilCompanion, PageOfAFolder) {
  fs::create_directories(n("story_files"));
  make_file("story.htm", "");
  make_file("story.html", "");
  std::u16string path = p("story_files");
  EXPECT_EQ(fileutil::find_companion_page(path), 0);
  EXPECT_EQ(path, p("story.html"));  // ".html" is tried first

  fs::create_directories(n("lone_files"));
  // "lone.htm" has the right name but is a folder, so the search finds nothing and empties the
  // path.
  fs::create_directories(n("lone.htm"));  // a folder is no page
  path = p("lone_files");
  EXPECT_EQ(fileutil::find_companion_page(path), 1);
  EXPECT_EQ(g_last_error, err::not_exist);
  EXPECT_EQ(path, u"");

  path = p("story.htm");  // not a folder
  EXPECT_EQ(fileutil::find_companion_page(path), 1);
  // As with find_companion_folder, an input of the wrong kind leaves the path unchanged.
  EXPECT_EQ(path, p("story.htm"));
}

}  // namespace
