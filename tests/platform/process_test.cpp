/*
 * Starts small shell scripts through run_process and checks what they received, returned or left
 * in scratch files, then drives the system error text and the file dialogs. A script reports back
 * by writing to a path handed over as its $0, which the test reads once the program has ended, or
 * polls for when it was not waited for. The dialog tests work without a window: either the default
 * headless host answers, or a FakeUi takes its place for the length of a test, hands out queued
 * answers and records the requests. Failures are read from errno for programs and from
 * g_last_error for dialogs, so tests set these before the call they judge.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/file_dialogs.h"
#include "tests/support/fake_host.h"
#include "store/strutil.h"
#include "tests/store/fileutil_scratch.h"

namespace {

using Process = FileScratch;

// The arguments a program got, written NUL-separated by the shell into out.
std::vector<std::string> sh_dump_args(const std::string& out) {
  // After "sh -c script" the next argument becomes $0, so out is the redirect target and whatever
  // a caller appends becomes "$@". The shell's printf repeats its format for each argument, which
  // gives one NUL after each, even after an empty one.
  return {"/bin/sh", "-c", "printf '%s\\0' \"$@\" > \"$0\"", out};
}

std::vector<std::string> split_nul(const std::string& s) {
  std::vector<std::string> parts;
  size_t start = 0;
  // A part counts only when a NUL ends it: "a\0\0" gives "a" and "", so empty arguments survive,
  // while text after the last NUL is dropped.
  for (size_t end; (end = s.find('\0', start)) != std::string::npos; start = end + 1)
    parts.push_back(s.substr(start, end - start));
  return parts;
}

// Each entry changes, splits or vanishes if the list is joined into a command line and parsed
// again. The last one would change if the plain argument list were treated as a template with %s.
const std::vector<std::string> kNastyArguments = {
    "two words", "it's \"quoted\"", "$(touch pwned)", "`touch pwned`", "back\\slash",
    "", "; rm -rf x", "caf\xc3\xa9 *", "--option=a b", "%s %1 %%"};

TEST_F(Process, ExitCodeOfTheProgramItself) {
  struct Case {
    const char* script;
    int code;
  };
  // A shell killed by a signal has no exit code and gives -1, which stays distinct from the
  // highest real code, 255.
  const Case cases[] = {{"exit 0", 0}, {"exit 7", 7}, {"exit 255", 255}, {"kill -9 $$", -1}};
  for (const auto& c : cases)
    EXPECT_EQ(osutil::run_process({"/bin/sh", "-c", c.script}, true), c.code) << c.script;
}

TEST_F(Process, ProgramThatCannotStartGivesMinusOne) {
  // A failed start must be reported without waiting too, although the exit code is not known in
  // that mode.
  for (bool wait : {true, false}) {
    errno = 0;
    EXPECT_EQ(osutil::run_process({n("missing/program")}, wait), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(osutil::run_process({"qv-no-such-program-anywhere"}, wait), -1);
    EXPECT_EQ(osutil::run_process(std::vector<std::string>{}, wait), -1);
    EXPECT_EQ(osutil::run_process(std::vector<std::string>{""}, wait), -1);
    EXPECT_EQ(osutil::run_process(u"\"unclosed", wait), -1);
  }
}

TEST_F(Process, ArgumentsArriveWholeAndAreNeverRunByAShell) {
  auto argv = sh_dump_args(n("args"));
  // Appended after the output path, so the first of them is $1 for the script.
  argv.insert(argv.end(), kNastyArguments.begin(), kNastyArguments.end());
  ASSERT_EQ(osutil::run_process(argv, true), 0);
  EXPECT_EQ(split_nul(content("args")), kNastyArguments);
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(Process, TemplateGetsTheFileAsOneArgument) {
  const std::u16string file = p("My \"odd\" 'name' $(touch pwned) ; `id` %s.jpg");
  // In a template %% stands for one percent sign, so the script sees printf "%s|%s". The quoted
  // "%s" and the unquoted --x=%s must each stay one argument, whatever spaces and quotes the file
  // name brings along.
  const std::u16string command =
      u"/bin/sh -c 'printf \"%%s|%%s\" \"$1\" \"$2\" > \"$0\"' " + p("out") + u" \"%s\" --x=%s";
  ASSERT_EQ(osutil::run_process(command.c_str(), file.c_str(), true), 0);
  const std::string f = strutil::wide_to_utf8(file);
  EXPECT_EQ(content("out"), f + "|--x=" + f);
  EXPECT_FALSE(fs::exists(n("pwned")));
  EXPECT_EQ(osutil::run_process(u"/bin/sh -c \"exit 4\"", true), 4);
}

TEST_F(Process, WithoutWaitingStartsAndReturnsAtOnce) {
  const std::string marker = n("started");
  EXPECT_EQ(osutil::run_process({"/bin/sh", "-c", "echo yes > \"$0\"", marker}, false), 0);
  // Waits up to 200 * 25 ms = 5 s. The loop compares the content, because the shell creates the
  // file for the redirection before echo writes into it.
  for (int i = 0; i < 200 && content("started") != "yes\n"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_EQ(content("started"), "yes\n");
}

TEST_F(Process, WaitKeepsTheWindowDisabledAndLeavesTheLoopToTheHost) {
  osutil::FakeUi ui;
  int window = 0;
  ui.active = &window;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(osutil::run_process({"/bin/sh", "-c", "sleep 0.3; exit 3"}, true), 3);
  // The limit lies 50 ms below the script's sleep of 0.3 s; a call that did not wait would return
  // far earlier.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250));
  // One disable must be matched by one enable, or the window would stay dead to input after the
  // program has ended.
  EXPECT_EQ(ui.disabled, 1);
  EXPECT_EQ(ui.enabled, 1);
  EXPECT_TRUE(ui.window_enabled);
  EXPECT_EQ(ui.raised, &window);
  EXPECT_GT(ui.waits, 1);
  EXPECT_TRUE(ui.waited_disabled);
  // Not waited for: the window is left alone.
  EXPECT_EQ(osutil::run_process({"/bin/sh", "-c", "exit 0"}, false), 0);
  EXPECT_EQ(ui.disabled, 1);
}

TEST_F(Process, OnlyTheStandardDescriptorsArePassedOn) {
  // This opens the scratch folder itself. Without close-on-exec the descriptor would survive into
  // the new program unless run_process keeps it back.
  const int fd = open(n("").c_str(), O_RDONLY);  // no close-on-exec
  ASSERT_GE(fd, 3);
  const int rc = osutil::run_process(
      {"/bin/sh", "-c", "ls /proc/$$/fd > \"$0\"", n("fds")}, true);
  // Closed before the next ASSERT, which leaves the test at once when it fails.
  close(fd);
  ASSERT_EQ(rc, 0);
  std::vector<std::string> fds;
  std::istringstream in(content("fds"));
  for (std::string line; std::getline(in, line);) fds.push_back(line);
  EXPECT_EQ(std::find(fds.begin(), fds.end(), std::to_string(fd)), fds.end());
  // Finding 2 proves that the listing worked; an empty list would pass the check above as well.
  EXPECT_NE(std::find(fds.begin(), fds.end(), "2"), fds.end());
}

TEST_F(Process, SystemErrorText) {
  const std::u16string expected = strutil::utf8_to_wide(std::strerror(ENOENT));
  char16_t buffer[300];
  errno = ENOENT;
  EXPECT_EQ(osutil::system_error_text(buffer, 300), buffer);
  EXPECT_EQ(std::u16string(buffer), expected);
  // The call must leave errno as it was; the calls below rely on it still being ENOENT.
  EXPECT_EQ(errno, ENOENT);

  const char16_t* ring = osutil::system_error_text(nullptr, 0);
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(std::u16string(ring), expected);

  // The size counts the closing zero, so 5 leaves room for four characters.
  osutil::system_error_text(buffer, 5);
  EXPECT_EQ(std::u16string(buffer), expected.substr(0, 4));
  buffer[0] = u'x';
  // With size 0 not even the closing zero may be written, so the marker stays.
  osutil::system_error_text(buffer, 0);
  EXPECT_EQ(buffer[0], u'x');
}

}  // namespace

namespace {

// Reads a run of zero-ended strings that an empty string closes: "/d\0a\0bb\0\0" becomes
// "/d|a|bb|". The buffer must hold that second zero, or the loop runs on past the list.
std::u16string buffer_list(const char16_t* b) {
  std::u16string all;
  while (*b) {
    const std::u16string part(b);
    all += part + u"|";
    b += part.size() + 1;
  }
  return all;
}

TEST(UiHooks, HeadlessCancelsDialogs) {
  g_last_error = 0;
  char16_t buffer[64] = u"old";
  EXPECT_EQ(osutil::choose_open_file(buffer, 64, u"/home", false), 1);
  // Cancelling counts as err::open, while a missing or zero-sized buffer below gives
  // err::bad_parameter.
  EXPECT_EQ(g_last_error, err::open);
  EXPECT_EQ(buffer[0], u'\0');
  EXPECT_EQ(osutil::choose_save_file(buffer, 64, nullptr), 1);
  EXPECT_EQ(g_last_error, err::open);
  EXPECT_EQ(osutil::choose_open_file(nullptr, 64, nullptr), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
  EXPECT_EQ(osutil::choose_save_file(buffer, 0, nullptr), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
}

TEST(UiHooks, HeadlessWaitReturnsOnceFinished) {
  int asked = 0;
  core::host().wait_until([&] { return ++asked == 3; });
  // The condition is not asked again once it has been true.
  EXPECT_EQ(asked, 3);
}

TEST(UiHooks, DialogAnswersReachTheBuffer) {
  osutil::FakeUi ui;
  char16_t buffer[32];
  ui.answers.push_back(std::vector<std::u16string>{u"/data/a.qvn"});
  ASSERT_EQ(osutil::choose_save_file(buffer, 32, u"/data"), 0);
  EXPECT_EQ(std::u16string(buffer), u"/data/a.qvn");
  ASSERT_EQ(ui.requests.size(), 1u);
  EXPECT_TRUE(ui.requests[0].save);
  EXPECT_FALSE(ui.requests[0].multiple);
  EXPECT_EQ(ui.requests[0].initial_folder, u"/data");
  EXPECT_TRUE(ui.requests[0].filter.empty());
  // The file types offered reach the dialog as they are.
  ui.answers.push_back(std::vector<std::u16string>{u"/data/tree.ged"});
  ASSERT_EQ(osutil::choose_open_file(buffer, 32, u"/data", false, u"GEDCOM files (*.ged);;All files (*)"), 0);
  EXPECT_EQ(ui.requests.back().filter, u"GEDCOM files (*.ged);;All files (*)");

  struct Case {
    std::optional<std::vector<std::u16string>> answer;
    bool multiple;
    size_t size;
    const char16_t* list;  // null: refused with 10304
  };
  // Sizes count characters with their closing zeros. "/data/a.qvn" has 11 characters and needs 12.
  // Two files are stored as the folder, then the bare names, then an empty string: "/d", "a", "bb"
  // take 3 + 2 + 3 + 1 = 9. One file stays a full path even when several were allowed, and files
  // from two folders have no such form.
  const Case cases[] = {
      {std::nullopt, false, 32, nullptr},                             // cancelled
      {std::vector<std::u16string>{}, false, 32, nullptr},            // nothing chosen
      {std::vector<std::u16string>{u"/data/a.qvn"}, false, 11, nullptr},  // does not fit
      {std::vector<std::u16string>{u"/data/a.qvn"}, false, 12, u"/data/a.qvn|"},
      {std::vector<std::u16string>{u"/d/a", u"/d/b"}, false, 32, nullptr},  // one file asked
      {std::vector<std::u16string>{u"/d/a.jpg"}, true, 32, u"/d/a.jpg|"},
      {std::vector<std::u16string>{u"/d/a", u"/d/bb"}, true, 32, u"/d|a|bb|"},
      {std::vector<std::u16string>{u"/d/a", u"/d/bb"}, true, 9, u"/d|a|bb|"},  // exactly fits
      {std::vector<std::u16string>{u"/d/a", u"/d/bb"}, true, 8, nullptr},
      {std::vector<std::u16string>{u"/a", u"/b"}, true, 32, u"/|a|b|"},
      {std::vector<std::u16string>{u"/d/a", u"/e/b"}, true, 32, nullptr},  // two folders
  };
  for (const auto& c : cases) {
    ui.answers.push_back(c.answer);
    g_last_error = 0;
    const int rc = osutil::choose_open_file(buffer, c.size, nullptr, c.multiple);
    EXPECT_EQ(ui.requests.back().multiple, c.multiple);
    EXPECT_FALSE(ui.requests.back().save);
    if (!c.list) {
      EXPECT_EQ(rc, 1);
      EXPECT_EQ(g_last_error, err::open);
      EXPECT_EQ(buffer[0], u'\0');
    } else {
      ASSERT_EQ(rc, 0);
      // A single answer has just one closing zero, and at size 12 there is no room for another, so
      // buffer_list would read on into old characters.
      EXPECT_EQ(c.multiple ? buffer_list(buffer) : std::u16string(buffer) + u"|", c.list);
    }
  }
}

}  // namespace
