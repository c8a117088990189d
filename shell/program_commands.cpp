/*
 * Keeps the list of programs a document can be opened with and turns a command line into the
 * arguments that start one. Load fills the XML document from the settings value, AddGenerated adds
 * entries through functions the caller supplies, and Save takes those entries out again before it
 * writes. Entries are addressed by position through cursor 0, so an index holds only until an
 * entry before it is removed. Command lines stay templates in the list; the document's path enters
 * them only in build_arguments.
 */
#include "shell/program_commands.h"

#include "platform/regstore.h"
#include "platform/shell.h"
#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/strutil.h"

namespace progcmd {

namespace {

constexpr const char16_t* kValueName = u"Commands";
constexpr const char* kRoot = "commands";
constexpr const char* kList = "commands/command";

std::u16string cut(const std::u16string& text, size_t limit) { return text.substr(0, limit); }

// Steps over both characters of a "%%" pair, so "%%s" holds no place for the document while "%%%s"
// does.
bool has_file_place(std::u16string_view t) {
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i] != u'%') continue;
    if (t[i + 1] == u's') return true;
    ++i;  // "%%" is a literal "%"
  }
  return false;
}

// The last path component, "/" or "\" separated.
std::u16string file_name(std::u16string_view path) {
  const size_t slash = path.find_last_of(u"/\\");
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

// Folds ASCII letters only. The "1" that Append writes for an added entry reads as false here,
// which is how the two kinds are told apart.
bool reads_as_true(std::u16string_view text) {
  std::u16string lower;
  for (char16_t c : text) lower += (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
  return lower == u"y" || lower == u"yes" || lower == u"true";
}

ProgramLook describe_program(const std::u16string& command_line) {
  ProgramLook look;
  if (osutil::program_entry(command_line.c_str(), look.name, look.icon) && !look.name.empty()) {
    look.name = cut(look.name, kMaxName);
    return look;
  }
  // The lookup may have set an icon without a name; the fallback shows none.
  look.icon.clear();
  // No desktop entry: the program's file name up to its first ".".
  char16_t program[fileutil::kPathBuffer] = {};
  std::u16string name;
  {
    KeepLastError keep;
    if (osutil::command_executable(command_line.c_str(), program, std::size(program))) {
      name = file_name(program);
    } else {
      std::vector<std::string> argv;
      if (osutil::split_command(command_line.c_str(), nullptr, argv) == 0)
        name = file_name(strutil::utf8_to_wide(argv.front()));
    }
  }
  // "python3.11" becomes "python3"; a name that starts with a dot, such as ".tool", stays whole
  // instead of becoming empty.
  const size_t dot = name.find(u'.');
  if (dot != std::u16string::npos && dot > 0) name.resize(dot);
  look.name = cut(name, kMaxName);
  return look;
}

std::u16string command_line_for_program(const std::u16string& program_path) {
  std::u16string out = u"\"";
  for (char16_t c : program_path) {
    // These four characters keep a special meaning inside double quotes, so each gets a backslash,
    // while "%" is doubled to keep it from starting a "%s". The path /opt/50%$x comes out as
    // "/opt/50%%\$x" "%s".
    if (c == u'"' || c == u'\\' || c == u'$' || c == u'`') out += u'\\';
    out += c;
    if (c == u'%') out += u'%';
  }
  return out + u"\" \"%s\"";
}

int build_arguments(const std::u16string& command_line, const std::u16string& document,
                    std::vector<std::string>& argv) {
  argv.clear();
  // The program must be named: neither missing nor the document itself.
  std::vector<std::string> words;
  // This first split has no document, so "%s" is still visible in the program word when the next
  // line tests it.
  if (osutil::split_command(command_line.c_str(), nullptr, words)) return 1;
  if (has_file_place(strutil::utf8_to_wide(words.front()))) return err::fail(err::bad_parameter);
  std::u16string line = command_line;
  // The place is added in the template, not in the finished arguments, so both forms go through
  // the same substitution: gedit becomes gedit "%s".
  if (!has_file_place(line)) line += u" \"%s\"";
  return osutil::split_command(line.c_str(), document.c_str(), argv);
}

// --- The document ------------------------------------------------------------

CommandsDocument::CommandsDocument() {
  XmlCursorHandle root = xml::kNoCursor;
  (void)doc_.create(&root, kRoot);
}

void CommandsDocument::Load() {
  KeepLastError keep;
  if (regstore::read_xml(kValueName, doc_, kRoot)) {
    // Missing or unreadable: an empty list.
    doc_.clear();
    XmlCursorHandle root = xml::kNoCursor;
    (void)doc_.create(&root, kRoot);
  }
}

int CommandsDocument::Save() {
  // This changes the live list too: after a save the generated entries are gone until AddGenerated
  // runs again.
  DropGenerated();
  if (Count() == 0) return 0;
  return regstore::write_xml(kValueName, doc_);
}

// Index 2 and "name" give "commands/command[2]/name"; positions count from 0.
std::string CommandsDocument::Path(int index, const char* child) const {
  return xml::format_path("%s[%d]/%s", kList, index, child);
}

int CommandsDocument::Count() {
  int n = 0;
  KeepLastError keep;
  if (doc_.count(0, kList, &n)) n = 0;
  return n;
}

// An index out of range gives a default Command, and a missing child reads as empty text. An entry
// without "default" therefore counts as added by the user and is kept by Save.
Command CommandsDocument::At(int index) {
  Command c;
  if (index < 0 || index >= Count()) return c;
  KeepLastError keep;
  auto text = [&](const char* child) {
    const char* value = nullptr;
    if (doc_.get_text_ptr(0, Path(index, child).c_str(), &value) || !value) return std::u16string();
    return strutil::utf8_to_wide(value);
  };
  c.command_line = text("command_line");
  c.name = text("name");
  c.icon_index = strutil::read_int(strutil::wide_to_utf8(text("icon_index")).c_str());
  c.generated = reads_as_true(text("default"));
  return c;
}

std::vector<Command> CommandsDocument::All() {
  std::vector<Command> all;
  const int n = Count();
  for (int i = 0; i < n; ++i) all.push_back(At(i));
  return all;
}

bool CommandsDocument::Contains(std::u16string_view command_line) {
  const int n = Count();
  for (int i = 0; i < n; ++i)
    if (At(i).command_line == command_line) return true;
  return false;
}

bool CommandsDocument::Append(const Command& command) {
  // Cut before the duplicate check, because the stored lines are cut as well: a line of 1200
  // characters is compared by its first 1151.
  const std::u16string line = cut(command.command_line, kMaxCommandLine);
  if (line.empty() || Contains(line)) return false;
  KeepLastError keep;
  const std::u16string icon = strutil::utf8_to_wide(std::to_string(command.icon_index));
  // A cursor of its own: cursor 0 stays on the root for the positional paths.
  XmlCursorHandle c = xml::kNoCursor;
  if (doc_.clone_cursor(&c, 0)) return false;
  // The chain stops at the first call that fails; the cursor is released after it in either case.
  const bool failed = doc_.append(c, kList) ||
                      doc_.set_text_w(c, "commands/command/command_line", line.c_str()) ||
                      doc_.set_text_w(c, "commands/command/name", cut(command.name, kMaxName).c_str()) ||
                      doc_.set_text_w(c, "commands/command/icon_index", icon.c_str()) ||
                      doc_.set_text(c, "commands/command/default", command.generated ? "yes" : "1");
  doc_.release_cursor(c);
  return !failed;
}

// The entries after the removed one move down by one position, so indexes the caller holds beyond
// it must be renewed.
bool CommandsDocument::Remove(int index) {
  if (index < 0 || index >= Count()) return false;
  KeepLastError keep;
  const bool failed = doc_.remove(0, xml::format_path("%s[%d]", kList, index).c_str());
  return !failed;
}

bool CommandsDocument::SetCommandLine(int index, const std::u16string& command_line) {
  if (index < 0 || index >= Count()) return false;
  KeepLastError keep;
  const bool failed =
      doc_.set_text_w(0, Path(index, "command_line").c_str(), cut(command_line, kMaxCommandLine).c_str());
  return !failed;
}

void CommandsDocument::DropGenerated() {
  // Runs from the end so that a removal moves only entries already looked at. Going upward with
  // entries 1 and 2 generated, removing 1 would move 2 into its place and the loop would pass it
  // by.
  for (int i = Count() - 1; i >= 0; --i)
    if (At(i).generated) (void)Remove(i);
}

void CommandsDocument::AddGenerated(const OpenCommand& open_command, const Describe& look,
                                    const IconIndex& icon_index) {
  for (const char16_t* extension : kOfferedExtensions) {
    const std::u16string line = open_command(extension);
    // An overlong line is skipped, not cut, since a shortened command could mean something else.
    // Contains also sees entries added earlier in this loop, so .htm and .html with the same open
    // command give one entry, and look is not called for the second.
    if (line.empty() || line.size() > kMaxCommandLine || Contains(line)) continue;
    const ProgramLook program = look(line);
    // Only icon_index may be an empty function; open_command and look are called without a test.
    const int image = icon_index ? icon_index(program) : -1;
    (void)Append({line, program.name, image < 0 ? 0 : image, true});
  }
}

}  // namespace progcmd
