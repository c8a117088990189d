// The programs the user may open a document with when the desktop knows none:
// the "Commands" settings document, its entries generated from the desktop's
// associations and those the user added, and the building of a program's
// arguments from a command line.
//
// "Commands" (root "commands"): "commands/command" in list order, each with
// "command_line" (a template in which "%s" stands for the document),
// "name", "icon_index" and "default" ("yes" for an entry made from an
// association, "1" for one the user added).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store/xml.h"

namespace progcmd {

// Limits of the stored texts, in characters.
constexpr size_t kMaxCommandLine = 1151;
constexpr size_t kMaxName = 259;
constexpr size_t kMaxAddedName = 127;

// The extensions whose programs are offered, in this order.
inline constexpr const char16_t* kOfferedExtensions[] = {u".txt", u".htm", u".html", u".doc",
                                                        u".xls", u".bmp", u".jpg", u".mp3"};

struct Command {
  std::u16string command_line;
  std::u16string name;
  int icon_index = 0;
  // Made from an association ("default" reads as true); such entries are
  // never stored.
  bool generated = false;
  bool operator==(const Command&) const = default;
};

// How a program is shown: its desktop entry's name and icon, or, without an
// entry, the file name cut at its first "." and no icon.
struct ProgramLook {
  std::u16string name;
  std::u16string icon;  // a theme icon name or a picture's path; "" for none
  bool operator==(const ProgramLook&) const = default;
};
ProgramLook describe_program(const std::u16string& command_line);

// "default" reads as true: "y", "yes" or "true" in any case.
bool reads_as_true(std::u16string_view text);

// The command line of an added program: its path in double quotes, a blank
// and "%s" in double quotes. A path holding a double quote, backslash, "$",
// "`" or "%" is escaped so that it reaches the program unchanged.
std::u16string command_line_for_program(const std::u16string& program_path);

// The arguments that start a command line for a document: every "%s" becomes
// the document's path, which stays inside its one argument whatever it holds;
// a command line without "%s" gets the path as a further argument. UTF-8
// arguments; 0, or 1 (10102) for an empty command line, an unclosed quote, or
// a first word holding "%s" (the document would be started as the program).
[[nodiscard]] int build_arguments(const std::u16string& command_line, const std::u16string& document,
                                  std::vector<std::string>& argv);

class CommandsDocument {
 public:
  CommandsDocument();
  CommandsDocument(const CommandsDocument&) = delete;
  CommandsDocument& operator=(const CommandsDocument&) = delete;

  // Reads the settings value; an unreadable or missing one gives an empty
  // document.
  void Load();
  // Drops the generated entries, then stores the document when an entry is
  // left. 0 (also when nothing was stored), or 1 when the store failed.
  [[nodiscard]] int Save();

  int Count();
  Command At(int index);
  std::vector<Command> All();
  bool Contains(std::u16string_view command_line);
  // Appends an entry (texts cut to the limits). False, changing nothing, when
  // an entry with exactly that command line exists or the command line is empty.
  bool Append(const Command& command);
  // Removes the entry; false for an index out of range.
  bool Remove(int index);
  // Replaces the entry's command line (cut to the limit); false for an index
  // out of range.
  bool SetCommandLine(int index, const std::u16string& command_line);
  void DropGenerated();

  // Appends an entry for each offered extension whose open command (from
  // open_command; "" for none) no entry has yet. look names and pictures
  // the program; the image index comes from icon_index (-1 or less: 0).
  using OpenCommand = std::function<std::u16string(const char16_t* extension)>;
  using Describe = std::function<ProgramLook(const std::u16string& command_line)>;
  using IconIndex = std::function<int(const ProgramLook& look)>;
  void AddGenerated(const OpenCommand& open_command, const Describe& look, const IconIndex& icon_index);

  xml& Document() { return doc_; }

 private:
  std::string Path(int index, const char* child) const;
  xml doc_;
};

}  // namespace progcmd
