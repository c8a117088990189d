/*
 * Checks the path from a file extension to a program: the extension gives a MIME type, the type a
 * desktop entry, and the entry's Exec line a command template with "%s" for the file. Most tests
 * write their own type tables, association lists and entries into a scratch desktop and then
 * compare the resulting template. Others feed templates straight to the code that splits them into
 * arguments or finds the program file. The environment and the files must be in place before the
 * lookup is called, since it sees nothing but them.
 */
#include "platform/shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "store/last_error.h"
#include "store/strutil.h"
#include "tests/store/fileutil_scratch.h"
#include "tests/support/env_guard.h"

namespace {

std::u16string w(const std::string& s) { return strutil::utf8_to_wide(s); }

// A fake desktop: the XDG folders, HOME and PATH all point into the scratch
// folder, so that nothing of the machine's own associations is seen.
//   home/data     $XDG_DATA_HOME          sys/data   $XDG_DATA_DIRS
//   home/config   $XDG_CONFIG_HOME        sys/config $XDG_CONFIG_DIRS
//   bin           $PATH
class Shell : public FileScratch {
 protected:
  void SetUp() override {
    // The base set-up comes first because everything below lies in its scratch folder.
    FileScratch::SetUp();
    set("HOME", n("home"));
    set("XDG_DATA_HOME", n("home/data"));
    set("XDG_CONFIG_HOME", n("home/config"));
    set("XDG_DATA_DIRS", n("sys/data"));
    set("XDG_CONFIG_DIRS", n("sys/config"));
    set("PATH", n("bin"));
    set("XDG_CURRENT_DESKTOP", std::nullopt);
    // The only PATH folder starts empty, so no program, xdg-open included, is found until a test
    // puts one there.
    fs::create_directories(n("bin"));
    // Each line covers one rule: two weights for one extension, a case-sensitive glob, a type to
    // be hidden, and a glob that is more than a plain extension. The table sits in the system
    // folder, so a test can overrule it from home/data or replace it by writing the same path.
    make_file("sys/data/mime/globs2",
              "# weight:type:glob\n"
              "50:image/x-qv:*.qvimg\n"
              "60:text/x-qv-high:*.qvw\n"
              "40:text/x-qv-low:*.qvw\n"
              "50:text/x-qv-cs:*.QVC:cs\n"
              "50:text/x-qv-hidden:*.qvh\n"
              "50:text/x-qv-star:*.qv*\n");
  }
  void set(const std::string& name, const std::optional<std::string>& value) { env_.set(name, value); }

  // The execute bits matter: CommandExecutable expects a file without them not to count as a
  // program.
  void make_program(const std::string& rel) {
    make_file(rel, "#!/bin/sh\n");
    chmod(n(rel).c_str(), 0755);
  }

  // A desktop entry with the Exec line (as written in the file) and extra lines.
  void make_entry(const std::string& rel, const std::string& exec, const std::string& extra = "") {
    // The extra text lands inside the main group, so each key in it must end with its own newline.
    // The action group at the end is a trap: a reader that ignores group borders would return
    // "wrong". No MimeType is written unless passed as extra, so an entry is normally reached only
    // through a list that names it.
    make_file(rel, "[Desktop Entry]\nType=Application\nName=Qv Viewer\n" + extra +
                       "Exec=" + exec + "\n[Desktop Action other]\nExec=wrong %f\n");
  }

  // Returns the template for the extension, or "" when there is none. The size is the buffer's
  // capacity in char16_t units, terminator included. Filling the buffer with question marks makes
  // an untouched buffer visible instead of letting it pass as an empty answer.
  std::string command(const std::string& extension, size_t size = 1200,
                      const char16_t* settings = nullptr) {
    std::u16string out(size, u'?');
    osutil::open_command_for_extension(out.data(), size, w(extension).c_str(), settings);
    return strutil::wide_to_utf8(out.c_str());
  }

  EnvGuard env_;
};

// --- Templates into arguments --------------------------------------------------

TEST(SplitCommand, FileBecomesExactlyOneArgument) {
  // The name holds blanks, both kinds of quotes, shell syntax, a backslash and even "%s" and "%%".
  // It must arrive unchanged, so the inserted text may be neither split nor searched for
  // placeholders again.
  const std::string nasty = "/data/My \"odd\" 'name' $(rm -rf ~) ; `id` \\ %s %% *.jpg";
  struct Case {
    const char* command;
    std::vector<std::string> argv;  // "@" stands for the file
  };
  // Inside double quotes a backslash disappears before a quote, a dollar sign or another
  // backslash, but stays before an ordinary letter, as in \e. Inside single quotes everything is
  // literal. Empty quotes still make an argument, so the seventh case gives three. "100%%" becomes
  // "100%", while %1, %d and a lone percent sign stay as they are.
  const Case cases[] = {
      {"viewer \"%s\"", {"viewer", "@"}},
      {"viewer %s", {"viewer", "@"}},
      {"viewer '%s'", {"viewer", "@"}},
      {"viewer --file=%s --quality 100%%", {"viewer", "--file=@", "--quality", "100%"}},
      {"\"/opt/My App/bin/app\"   -x\t'%s' ", {"/opt/My App/bin/app", "-x", "@"}},
      {"app \"a \\\"b\\\" \\$c \\\\d \\e 'f'\" 'g \\ \"h\"'", {"app", "a \"b\" $c \\d \\e 'f'", "g \\ \"h\""}},
      {"app \"\" ''", {"app", "", ""}},
      {"app %1 %d %", {"app", "%1", "%d", "%"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> expected;
    for (const auto& a : c.argv) {
      std::string e = a;
      // Replaces the marker within the argument, so "--file=@" expects the prefix and the whole
      // name as one string.
      if (auto at = e.find('@'); at != std::string::npos) e.replace(at, 1, nasty);
      expected.push_back(e);
    }
    std::vector<std::string> argv;
    ASSERT_EQ(osutil::split_command(w(c.command).c_str(), w(nasty).c_str(), argv), 0) << c.command;
    EXPECT_EQ(argv, expected) << c.command;
  }
}

TEST(SplitCommand, WithoutFileAndBadTemplates) {
  std::vector<std::string> argv;
  // A null file means no substitution at all: both "%s" and "%%" stay. An empty file name is still
  // a file, so the next call yields an empty second argument rather than dropping it.
  ASSERT_EQ(osutil::split_command(u"app \"%s\" 100%%", nullptr, argv), 0);
  EXPECT_EQ(argv, (std::vector<std::string>{"app", "%s", "100%%"}));
  ASSERT_EQ(osutil::split_command(u"app \"%s\"", u"", argv), 0);
  EXPECT_EQ(argv, (std::vector<std::string>{"app", ""}));
  for (const char16_t* bad : {u"app \"unclosed %s", u"app 'open", u"", u" \t ", (const char16_t*)nullptr}) {
    // Both outputs are spoiled before each call. Otherwise the error code of the previous case, or
    // a vector that was empty anyway, would let a call pass that sets neither.
    g_last_error = 0;
    argv = {"stale"};
    EXPECT_EQ(osutil::split_command(bad, u"f", argv), 1);
    EXPECT_EQ(g_last_error, err::bad_parameter);
    EXPECT_TRUE(argv.empty());
  }
}

// --- The MIME type and its program ---------------------------------------------------

TEST_F(Shell, DefaultProgramOfTheExtensionsType) {
  // The title shows that %c expands to the entry's Name and is quoted for its blank, and that %U
  // turns into the quoted file placeholder. The default list names an entry that does not exist
  // first, so the lookup has to go on to the second.
  make_entry("home/data/applications/viewer.desktop", "qv-viewer --title %c %U", "Icon=qv\n");
  make_file("home/config/mimeapps.list",
            "[Added Associations]\nimage/x-qv=other.desktop;\n"
            "[Default Applications]\nimage/x-qv=missing.desktop;viewer.desktop;\n");
  const std::string expected = "qv-viewer --title \"Qv Viewer\" \"%s\"";
  for (const char* ext : {"qvimg", ".qvimg", "QvImg"}) EXPECT_EQ(command(ext), expected) << ext;
  EXPECT_EQ(command("unknown"), "");
  EXPECT_EQ(command(""), "");
  EXPECT_EQ(command("."), "");
  // A command that does not fit is not cut: it would start something else.
  EXPECT_EQ(command("qvimg", expected.size()), "");
  // The terminator needs its own place: the template has 34 characters, so 34 units give nothing
  // and 35 are enough.
  EXPECT_EQ(command("qvimg", expected.size() + 1), expected);
}

TEST_F(Shell, GlobWeightsCaseAndHiddenGlobs) {
  // Every type opens with a program named after it.
  std::string defaults = "[Default Applications]\n";
  for (const char* t : {"text/x-qv-high", "text/x-qv-low", "text/x-qv-cs", "text/x-qv-hidden",
                        "text/x-qv-star"}) {
    // Cuts off "text/", so "text/x-qv-high" gives the id "x-qv-high", which serves as file name
    // and as program. The command then tells which type was chosen.
    std::string id = std::string(t).substr(5);
    make_entry("sys/data/applications/" + id + ".desktop", id + " %f");
    defaults += std::string(t) + "=" + id + ".desktop\n";
  }
  make_file("sys/config/mimeapps.list", defaults);
  // The marker in the home folder cancels the system folder's globs for this one type; the other
  // types keep theirs.
  make_file("home/data/mime/globs2", "50:text/x-qv-hidden:__NOGLOBS__\n");
  struct Case {
    const char* extension;
    const char* command;
  };
  const Case cases[] = {
      {"qvw", "x-qv-high \"%s\""},  // the heavier glob wins
      {"QVC", "x-qv-cs \"%s\""},
      {"qvc", ""},                  // case-sensitive glob
      {"qvh", ""},                  // hidden by the more important folder
      {"qvx", ""},                  // only simple "*.ext" globs count
  };
  for (const auto& c : cases) EXPECT_EQ(command(c.extension), c.command) << c.extension;
}

TEST_F(Shell, ExecLineFieldCodesAndQuoting) {
  make_file("home/config/mimeapps.list", "[Default Applications]\nimage/x-qv=viewer.desktop\n");
  // The full path is needed because %k expands to the location of the entry itself.
  const std::string entry = n("home/data/applications/viewer.desktop");
  struct Case {
    const char* exec;
    std::string command;  // "" : the entry is not usable
  };
  // Only the first file code becomes the placeholder, later ones vanish, and a line without one
  // gets it appended. An argument keeps its prefix, so "-x%f" becomes one quoted word. "%%" stays
  // doubled because splitting the template reduces it later. In the sixth case the file holds two
  // backslashes before each inner quote: the string escapes leave one, and that one survives in
  // the template as quoting. An unknown code, an open quote, a lone percent sign or an empty line
  // makes the entry unusable.
  const Case cases[] = {
      {"app %f", "app \"%s\""},
      {"app %u --second %F %U", "app \"%s\" --second"},
      {"app", "app \"%s\""},
      {"app %i %k 50%% %d %D %n %N %v %m -x%f", "app --icon qv " + entry + " \"50%%\" \"-x%s\""},
      {"app --name=%c", "app \"--name=Qv Viewer\""  " \"%s\""},
      {"\"/opt/my app/run\" \"--say=a \\\\\"b\\\\\" \\\\$HOME\" %u",
       "\"/opt/my app/run\" \"--say=a \\\"b\\\" \\$HOME\" \"%s\""},
      {"app\\sone\\ttab %f", "app one tab \"%s\""},  // string escapes first
      {"app %z %f", ""},
      {"app \"unclosed %f", ""},
      {"app 100%", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    // The same path is written anew for each case, so an answer remembered from the previous case
    // would fail the comparison.
    make_entry("home/data/applications/viewer.desktop", c.exec, "Icon=qv\n");
    EXPECT_EQ(command("qvimg"), c.command) << c.exec;
  }
}

TEST_F(Shell, TemplateOfAnEntryGivesItsArgumentsBack) {
  make_file("home/config/mimeapps.list", "[Default Applications]\nimage/x-qv=viewer.desktop\n");
  // Two layers of escaping are undone in turn. The file has four backslashes before the z: the
  // string escapes leave two, and splitting the quoted argument leaves one.
  make_entry("home/data/applications/viewer.desktop",
             "\"/opt/my app/run\" \"a \\\\\"q\\\\\" \\\\`x\\\\` \\\\$y \\\\\\\\z\" 'p q' %f");
  const std::string file = "/d/it's \"a\" $(x) %s.qvimg";
  std::vector<std::string> argv;
  // Feeds the template made from the entry into the splitter, which proves that both agree on
  // quoting. The file name contains "%s" itself and must still come back whole.
  ASSERT_EQ(osutil::split_command(w(command("qvimg")).c_str(), w(file).c_str(), argv), 0);
  EXPECT_EQ(argv, (std::vector<std::string>{"/opt/my app/run", "a \"q\" `x` $y \\z", "p q", file}));
}

TEST_F(Shell, WhichEntryIsTaken) {
  // This entry stays for all cases, in the less important folder and without a MimeType, so it is
  // taken only where a list or cache names it.
  make_entry("sys/data/applications/plain.desktop", "plain %f");
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    const char* command;
  };
  // Missing or unusable entries are passed over, but a hidden entry at home ends the search for
  // its id and does not uncover the system's copy. A dash in an id may stand for a folder, so
  // "kde-sub-view.desktop" is found as "kde/sub-view.desktop". Without any list, entries are
  // searched by MimeType and "a" wins although "b" is written first. A removal at home cancels
  // associations from the system list and the cache, but not a default.
  const Case cases[] = {
      {"default not installed, added association used",
       {{"home/config/mimeapps.list",
         "[Default Applications]\nimage/x-qv=gone.desktop\n[Added Associations]\nimage/x-qv=plain.desktop\n"}},
       "plain \"%s\""},
      {"more important list first",
       {{"home/config/mimeapps.list", "[Default Applications]\nimage/x-qv=home.desktop\n"},
        {"sys/config/mimeapps.list", "[Default Applications]\nimage/x-qv=plain.desktop\n"},
        {"home/data/applications/home.desktop", "[Desktop Entry]\nType=Application\nExec=home %f\n"}},
       "home \"%s\""},
      {"default list in the applications folder",
       {{"sys/data/applications/mimeapps.list", "[Default Applications]\nimage/x-qv=plain.desktop\n"}},
       "plain \"%s\""},
      {"hidden entry shadows the same id further on",
       {{"home/config/mimeapps.list", "[Default Applications]\nimage/x-qv=plain.desktop\n"},
        {"home/data/applications/plain.desktop",
         "[Desktop Entry]\nType=Application\nHidden=true\nExec=plain %f\n"}},
       ""},
      {"missing TryExec program skips the entry",
       {{"home/config/mimeapps.list",
         "[Default Applications]\nimage/x-qv=try.desktop;plain.desktop\n"},
        {"home/data/applications/try.desktop",
         "[Desktop Entry]\nType=Application\nTryExec=qv-not-installed\nExec=try %f\n"}},
       "plain \"%s\""},
      {"not an application",
       {{"home/config/mimeapps.list", "[Default Applications]\nimage/x-qv=link.desktop\n"},
        {"home/data/applications/link.desktop", "[Desktop Entry]\nType=Link\nExec=link %f\n"}},
       ""},
      {"id in a sub-folder",
       {{"home/config/mimeapps.list", "[Default Applications]\nimage/x-qv=kde-sub-view.desktop\n"},
        {"home/data/applications/kde/sub-view.desktop",
         "[Desktop Entry]\nType=Application\nExec=sub %f\n"}},
       "sub \"%s\""},
      {"declared in mimeinfo.cache",
       {{"sys/data/applications/mimeinfo.cache", "[MIME Cache]\nimage/x-qv=gone.desktop;plain.desktop;\n"}},
       "plain \"%s\""},
      {"declared by MimeType, no cache",
       {{"home/data/applications/b.desktop",
         "[Desktop Entry]\nType=Application\nMimeType=text/plain;image/x-qv;\nExec=b %f\n"},
        {"home/data/applications/a.desktop",
         "[Desktop Entry]\nType=Application\nMimeType=image/x-qv\nExec=a %f\n"}},
       "a \"%s\""},
      {"removed association",
       {{"home/config/mimeapps.list", "[Removed Associations]\nimage/x-qv=plain.desktop;\n"},
        {"sys/config/mimeapps.list", "[Added Associations]\nimage/x-qv=plain.desktop;\n"},
        {"sys/data/applications/mimeinfo.cache", "[MIME Cache]\nimage/x-qv=plain.desktop;\n"}},
       ""},
      {"removal does not touch defaults",
       {{"home/config/mimeapps.list",
         "[Removed Associations]\nimage/x-qv=plain.desktop;\n[Default Applications]\nimage/x-qv=plain.desktop\n"}},
       "plain \"%s\""},
  };
  for (const auto& c : cases) {
    for (const auto& [rel, text] : c.files) make_file(rel, text);
    EXPECT_EQ(command("qvimg"), c.command) << c.name;
    // A home list left behind would outrank the system files of later cases and decide them.
    for (const auto& [rel, text] : c.files) fs::remove(n(rel));
  }
}

TEST_F(Shell, DesktopSpecificListComesFirst) {
  make_entry("sys/data/applications/plain.desktop", "plain %f");
  make_entry("sys/data/applications/desk.desktop", "desk %f");
  make_file("home/config/mimeapps.list", "[Default Applications]\nimage/x-qv=plain.desktop\n");
  make_file("home/config/qvdesk-mimeapps.list", "[Default Applications]\nimage/x-qv=desk.desktop\n");
  // The desktop's own list is already there but must be ignored while no desktop is named.
  EXPECT_EQ(command("qvimg"), "plain \"%s\"");
  set("XDG_CURRENT_DESKTOP", "Other:QvDesk");
  // The variable is a colon-separated list. "Other" has no list of its own, so "QvDesk" is tried
  // next, with its name in lower case in the file name.
  EXPECT_EQ(command("qvimg"), "desk \"%s\"");
}

TEST_F(Shell, XdgOpenForAKnownTypeWithoutProgram) {
  // The type is known from the globs but nothing is associated with it, and PATH has no xdg-open
  // yet. Once it is there it serves as fallback, though not for an extension without a type.
  EXPECT_EQ(command("qvimg"), "");
  make_program("bin/xdg-open");
  EXPECT_EQ(command("qvimg"), "xdg-open \"%s\"");
  EXPECT_EQ(command("unknown"), "");
}

TEST_F(Shell, SettingsFileComesFirst) {
  make_entry("sys/data/applications/plain.desktop", "plain %f");
  make_file("sys/config/mimeapps.list", "[Default Applications]\nimage/x-qv=plain.desktop\n");
  // Section and key match regardless of case, and the same key in another section is ignored. Both
  // %1 and %L turn into "%s" without added quotes, a doubled percent sign stays doubled, and a
  // command without a placeholder gets a quoted one appended.
  make_file("prog.ini",
            "; programs\n[Other]\nqvimg=wrong\n[extensions]\nQVIMG = myprog -o %1\nqvs=show %L -l%%l\n"
            "qvt=other\n");
  const std::u16string ini = p("prog.ini");
  EXPECT_EQ(command(".qvimg", 1200, ini.c_str()), "myprog -o %s");
  EXPECT_EQ(command("qvs", 1200, ini.c_str()), "show %s -l%%l");
  EXPECT_EQ(command("qvt", 1200, ini.c_str()), "other \"%s\"");
  // Not in the file: the desktop's association.
  make_file("sys/data/mime/globs2", "50:image/x-qv:*.qvimg\n50:image/x-qv:*.qvq\n");
  // The globs file just written replaces the one from SetUp(), which is what gives "qvq" a type.
  EXPECT_EQ(command("qvq", 1200, ini.c_str()), "plain \"%s\"");
  // WIN.INI has no meaning here; a missing file or a folder is no settings file.
  make_file("WIN.INI", "[Extensions]\nqvimg=winprog ^.qvimg\n");
  // The empty name stands for the scratch folder itself.
  for (const std::string name : {"WIN.INI", "missing.ini", ""})
    EXPECT_EQ(command("qvimg", 1200, p(name).c_str()), "plain \"%s\"") << name;
}

TEST_F(Shell, CommandExecutable) {
  make_program("bin/qv-tool");
  make_file("bin/qv-data", "not a program");
  struct Case {
    const char16_t* command;
    std::optional<std::string> program;  // nullopt: null
  };
  const std::string tool = n("bin/qv-tool");
  // A path with folders is returned as written, although no such file is made here. A bare name is
  // searched in PATH and must be executable there.
  const Case cases[] = {
      {u"\"/opt/My App/bin/app\" -x \"%s\"", "/opt/My App/bin/app"},
      {u"qv-tool --open \"%s\"", tool},
      {u"'qv-tool' %s", tool},
      {u"qv-data \"%s\"", std::nullopt},
      {u"qv-missing %s", std::nullopt},
      {u"\"unclosed %s", std::nullopt},
      {u"", std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    // The old text shows that a failure empties the buffer as well as returning null.
    char16_t out[256] = u"old";
    const char16_t* r = osutil::command_executable(c.command, out, 256);
    if (c.program) {
      EXPECT_EQ(r, out);
      EXPECT_EQ(strutil::wide_to_utf8(out), *c.program);
    } else {
      EXPECT_EQ(r, nullptr);
      EXPECT_EQ(out[0], u'\0');
    }
  }
  // One unit short for the terminator counts as a failure; the buffer below, one unit longer, is
  // enough.
  std::u16string small(tool.size(), u'x');
  EXPECT_EQ(osutil::command_executable(u"qv-tool", small.data(), small.size()), nullptr);
  std::u16string exact(tool.size() + 1, u'x');
  EXPECT_EQ(osutil::command_executable(u"qv-tool", exact.data(), exact.size()), exact.data());
}

}  // namespace
