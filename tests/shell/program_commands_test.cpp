/*
 * Checks how a stored command line and a document path become the arguments of a program, and how
 * the list of such programs is kept. The list mixes entries the user added, which are stored, with
 * entries generated from file associations, which are made anew at each opening. Load therefore
 * comes first and AddGenerated second, so that associations can be compared with the stored lines.
 * Save drops the generated entries from the open list as well. A last test looks up a program's
 * name and icon in desktop entries.
 */
#include "shell/program_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "platform/regstore.h"
#include "tests/shell/shell_fixture.h"

namespace {

using progcmd::Command;
using progcmd::CommandsDocument;
using Args = std::vector<std::string>;

// The document takes the place of %s inside one argument: blanks, quotes, shell characters or a
// further %s in its path neither split it nor are expanded. Without a place it becomes the last
// argument. Percent codes other than %s and %% stay as they are written.
TEST(ProgramCommands, ArgumentsOfACommandLine) {
  struct Case {
    const char* name;
    std::u16string command_line;
    std::u16string document;
    Args expected;
  } cases[] = {
      {"quoted program and place", u"\"/opt/my apps/view\" \"%s\"", u"/home/a b/c d.jpg",
       {"/opt/my apps/view", "/home/a b/c d.jpg"}},
      {"unquoted place keeps blanks inside", u"view %s", u"/tmp/a  b.txt", {"view", "/tmp/a  b.txt"}},
      {"no place: the document is appended", u"view --new", u"/tmp/x y.txt", {"view", "--new", "/tmp/x y.txt"}},
      {"several places", u"conv --in=%s --title \"%s\"", u"/t/a.b", {"conv", "--in=/t/a.b", "--title", "/t/a.b"}},
      {"quotes and shell characters stay in the one argument", u"view %s", u"/t/it's \"x\" $(rm -rf ~); `id`.txt",
       {"view", "/t/it's \"x\" $(rm -rf ~); `id`.txt"}},
      {"other printf codes are literal", u"view %d %n %x %s", u"/t/f", {"view", "%d", "%n", "%x", "/t/f"}},
      {"a doubled percent is one", u"view --zoom=100%% %s", u"/t/f", {"view", "--zoom=100%", "/t/f"}},
      {"a place inside the document is not replaced again", u"view %s", u"/t/%s %%.txt", {"view", "/t/%s %%.txt"}},
      {"single quotes group without escapes", u"'/opt/a b/v' '%s'", u"/t/f", {"/opt/a b/v", "/t/f"}},
  };
  for (const Case& c : cases) {
    Args argv;
    EXPECT_EQ(progcmd::build_arguments(c.command_line, c.document, argv), 0) << c.name;
    EXPECT_EQ(argv, c.expected) << c.name;
  }
  // Nothing to start, an unclosed quote, or the document itself as the program.
  for (const std::u16string bad : {u"", u"   ", u"\"/opt/view %s", u"%s", u"\"%s\" --x", u"/opt/%s/x"}) {
    // The list starts with an entry in it, so the check shows that a refused command line also
    // empties what the caller passed in.
    Args argv{"left over"};
    EXPECT_EQ(progcmd::build_arguments(bad, u"/t/f", argv), 1);
    EXPECT_TRUE(argv.empty());
  }
}

// A round trip: the line made for a program is taken apart again and must give the path unchanged
// as the first argument, whatever quotes, backslashes or shell characters it holds.
TEST(ProgramCommands, AddedProgramReachesItsPathWhole) {
  for (const std::u16string program :
       {u"/usr/bin/viewer", u"/opt/My Apps/view er", u"/opt/q\"uote/v", u"/opt/back\\slash/$HOME/`x`", u"/opt/100%s/v"}) {
    // The %s in "/opt/100%s/v" has to be written so that it is not read as a place, for a place
    // within the program itself is refused, as "/opt/%s/x" is in the test above.
    const std::u16string line = progcmd::command_line_for_program(program);
    Args argv;
    ASSERT_EQ(progcmd::build_arguments(line, u"/t/doc 1.txt", argv), 0);
    EXPECT_EQ(argv, (Args{strutil::wide_to_utf8(program), "/t/doc 1.txt"}));
  }
  // The plain form, in which both the program and the place are quoted.
  EXPECT_EQ(progcmd::command_line_for_program(u"/usr/bin/viewer"), u"\"/usr/bin/viewer\" \"%s\"");
}

// Case does not matter, but the whole text must be y, yes or true. Nothing is trimmed, so " yes"
// is false, and so is "1".
TEST(ProgramCommands, DefaultReadsAsTrue) {
  for (const char16_t* yes : {u"y", u"Y", u"yes", u"YES", u"true", u"True"}) EXPECT_TRUE(progcmd::reads_as_true(yes));
  for (const char16_t* no : {u"1", u"", u"no", u"n", u"truth", u" yes"}) EXPECT_FALSE(progcmd::reads_as_true(no));
}

class CommandsStore : public ::testing::Test {
 protected:
  // An association for some of the offered extensions.
  static CommandsDocument::OpenCommand Associations(std::map<std::u16string, std::u16string> by_extension) {
    // The map is captured by value because the returned function outlives this call. An empty text
    // stands for an extension without an association.
    return [by_extension](const char16_t* extension) {
      const auto it = by_extension.find(extension);
      return it == by_extension.end() ? std::u16string() : it->second;
    };
  }
  // Builds a name from the first four characters, so the line that starts with "edit" gives
  // "Program edit". The icon stays empty.
  static progcmd::ProgramLook Look(const std::u16string& line) { return {u"Program " + line.substr(0, 4), u""}; }
  // Opens the list in the order it needs: stored entries first, then the generated ones behind
  // them.
  void Open(CommandsDocument& doc, const CommandsDocument::OpenCommand& associations) {
    doc.Load();
    int next_image = 1;
    // Images are numbered from 1 as they are asked for. The counter is captured by reference, so
    // the function must not be kept beyond this call.
    doc.AddGenerated(associations, Look, [&](const progcmd::ProgramLook&) { return next_image++; });
  }
  // Tells whether a value was written at all; the text read is thrown away.
  static bool Stored() {
    char16_t text[16] = {};
    return regstore::read_string(u"Commands", text, std::size(text)) == 0;
  }
  ShellScratch scratch_;
};

TEST_F(CommandsStore, NoAssociationsAndNothingAdded) {
  CommandsDocument doc;
  Open(doc, Associations({}));
  EXPECT_EQ(doc.Count(), 0);
  // Saving an empty list succeeds without writing a value.
  EXPECT_EQ(doc.Save(), 0);
  EXPECT_FALSE(Stored());
}

TEST_F(CommandsStore, GeneratedEntriesComeBackAtEachOpeningAndAreNeverStored) {
  // Two extensions share the browse line, so four associations make three entries.
  const auto associations = Associations({{u".txt", u"edit \"%s\""},
                                          {u".htm", u"browse \"%s\""},
                                          {u".html", u"browse \"%s\""},
                                          {u".jpg", u"show \"%s\""}});
  {
    CommandsDocument doc;
    Open(doc, associations);
    // One entry per command line, in the order of the extensions.
    ASSERT_EQ(doc.Count(), 3);
    // The first entry has the first image number and is marked as generated.
    EXPECT_EQ(doc.At(0), (Command{u"edit \"%s\"", u"Program edit", 1, true}));
    EXPECT_EQ(doc.At(1).command_line, u"browse \"%s\"");
    EXPECT_EQ(doc.At(2).command_line, u"show \"%s\"");
    // A generated entry removed, a program added twice.
    EXPECT_TRUE(doc.Remove(0));
    EXPECT_TRUE(doc.Append({u"\"/opt/v\" \"%s\"", u"v", 7, false}));
    // The command line alone decides what is a duplicate: another name and another image do not
    // make it a new entry.
    EXPECT_FALSE(doc.Append({u"\"/opt/v\" \"%s\"", u"v again", 8, false}));
    // Two generated entries are left after the removal, and the added one makes three.
    EXPECT_EQ(doc.Count(), 3);
    EXPECT_EQ(doc.Save(), 0);
    EXPECT_EQ(doc.Count(), 1);  // only the added one is left
  }
  CommandsDocument again;
  again.Load();
  ASSERT_EQ(again.Count(), 1);
  // Name and image number come back from the store along with the command line.
  EXPECT_EQ(again.At(0), (Command{u"\"/opt/v\" \"%s\"", u"v", 7, false}));
  // The removed generated entry is back, after the user's own one.
  Open(again, associations);
  // One stored entry and three generated ones. Opening the same document again replaced its list;
  // otherwise the stored entry would be there twice.
  ASSERT_EQ(again.Count(), 4);
  EXPECT_EQ(again.At(1).command_line, u"edit \"%s\"");
  // An association equal to a stored command line adds nothing.
  CommandsDocument same;
  // The extension is new, but its command line is already the user's own entry.
  Open(same, Associations({{u".mp3", u"\"/opt/v\" \"%s\""}}));
  EXPECT_EQ(same.Count(), 1);
}

// Once the user's entry is removed, the list holds only a generated one. Save then reports success
// but leaves the stored value untouched, so the next Load brings the removed entry back.
TEST_F(CommandsStore, OnlyGeneratedEntriesLeaveTheEarlierValue) {
  {
    CommandsDocument doc;
    doc.Load();
    ASSERT_TRUE(doc.Append({u"mine %s", u"mine", 0, false}));
    ASSERT_EQ(doc.Save(), 0);
  }
  CommandsDocument doc;
  Open(doc, Associations({{u".txt", u"edit %s"}}));
  ASSERT_TRUE(doc.Remove(0));  // the user's own program
  ASSERT_EQ(doc.Count(), 1);
  EXPECT_EQ(doc.Save(), 0);
  CommandsDocument reread;
  reread.Load();
  ASSERT_EQ(reread.Count(), 1);
  EXPECT_EQ(reread.At(0).command_line, u"mine %s");
}

// Too long texts are cut to their limits and still accepted, while an empty command line is
// refused.
TEST_F(CommandsStore, EditingAndLimits) {
  CommandsDocument doc;
  doc.Load();
  ASSERT_TRUE(doc.Append({std::u16string(2000, u'c'), std::u16string(400, u'n'), 0, false}));
  EXPECT_EQ(doc.At(0).command_line.size(), progcmd::kMaxCommandLine);
  EXPECT_EQ(doc.At(0).name.size(), progcmd::kMaxName);
  EXPECT_TRUE(doc.SetCommandLine(0, u"other \"%s\""));
  EXPECT_EQ(doc.At(0).command_line, u"other \"%s\"");
  EXPECT_FALSE(doc.Append({u"", u"empty", 0, false}));
  // With one entry in the list, 1 is the first index past its end. Bad indexes change nothing, and
  // At answers them with an empty Command.
  for (int bad : {-1, 1, 100}) {
    EXPECT_FALSE(doc.Remove(bad));
    EXPECT_FALSE(doc.SetCommandLine(bad, u"x"));
    EXPECT_EQ(doc.At(bad), Command{});
  }
  EXPECT_EQ(doc.Count(), 1);
}

TEST_F(CommandsStore, StoredMarkersAndAForeignValue) {
  // Generated entries are recognised by any true spelling; a value of
  // another root reads as an empty list.
  xml stored;
  XmlCursorHandle root = xml::kNoCursor;
  // The second marker is "1", which is no spelling of true, so that entry counts as the user's
  // own.
  ASSERT_EQ(stored.parse(&root,
                         "<commands><command><command_line>a %s</command_line><default>YES</default></command>"
                         "<command><command_line>b %s</command_line><default>1</default></command>"
                         "<command><command_line>c %s</command_line><default>True</default></command></commands>"),
            0);
  ASSERT_EQ(regstore::write_xml(u"Commands", stored), 0);
  CommandsDocument doc;
  doc.Load();
  ASSERT_EQ(doc.Count(), 3);
  EXPECT_TRUE(doc.At(0).generated);
  EXPECT_FALSE(doc.At(1).generated);
  EXPECT_TRUE(doc.At(2).generated);
  // The first and third entries go, and the one in the middle moves up to index 0.
  doc.DropGenerated();
  ASSERT_EQ(doc.Count(), 1);
  EXPECT_EQ(doc.At(0).command_line, u"b %s");

  // The command element has the same form as before; the different root is what makes the value
  // foreign.
  ASSERT_EQ(stored.parse(&root, "<settings><command><command_line>x</command_line></command></settings>"), 0);
  ASSERT_EQ(regstore::write_xml(u"Commands", stored), 0);
  CommandsDocument foreign;
  foreign.Load();
  EXPECT_EQ(foreign.Count(), 0);
}

// Uses two desktop entries that start the same program with different options, so that a match of
// the whole command can be told from a match of the program alone.
TEST(ProgramLook, FromTheDesktopEntryElseTheFileName) {
  ShellScratch scratch;
  EnvGuard env;
  const std::filesystem::path data = scratch.n("data");
  std::filesystem::create_directories(data / "applications");
  std::filesystem::create_directories(scratch.n("none"));
  env.set("XDG_DATA_HOME", data.string());
  // Points to an empty folder. Left unset, this variable stands for the system's own folders, and
  // the entries installed there could change the result.
  env.set("XDG_DATA_DIRS", scratch.n("none"));
  // The stream is a temporary, so the file is written and closed at the end of the statement,
  // before anything reads it.
  std::ofstream(data / "applications" / "viewer.desktop")
      << "[Desktop Entry]\nType=Application\nName=Picture Viewer\nIcon=viewer-icon\nExec=/opt/pv/viewer --one %f\n";
  std::ofstream(data / "applications" / "zz-second.desktop")
      << "[Desktop Entry]\nType=Application\nName=Second Viewer\nExec=/opt/pv/viewer --two %U\n";

  // The entry whose own command it is, else one that starts the same program.
  EXPECT_EQ(progcmd::describe_program(u"/opt/pv/viewer --two \"%s\"").name, u"Second Viewer");
  // Without an option neither entry matches as a whole, but both start this program; the expected
  // answer is the one from viewer.desktop.
  const progcmd::ProgramLook look = progcmd::describe_program(u"\"/opt/pv/viewer\" \"%s\"");
  EXPECT_EQ(look.name, u"Picture Viewer");
  EXPECT_EQ(look.icon, u"viewer-icon");
  // No entry: the file name up to its first dot, no icon.
  EXPECT_EQ(progcmd::describe_program(u"\"/opt/gimp-2.10\" \"%s\""), (progcmd::ProgramLook{u"gimp-2", u""}));
  EXPECT_EQ(progcmd::describe_program(u"/opt/tools/plain %s").name, u"plain");
  // An unclosed quote yields no program to name, just as build_arguments refuses such a line.
  EXPECT_EQ(progcmd::describe_program(u"\"unclosed").name, u"");
}

}  // namespace
