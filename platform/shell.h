// The programs registered for file types, found the freedesktop way: the MIME
// type of an extension from the shared-mime-info globs, its default program
// from the mimeapps.list files, and that program's command from its .desktop
// entry. Commands are templates in which "%s" stands for the file; they are
// turned into program arguments by split_command and never given to a shell.
//
// Template syntax: blanks separate arguments; "..." groups, and inside it a
// backslash before one of  " ` $ \  stands for that character (elsewhere a
// backslash is itself); '...' groups with no escapes at all. With a file,
// "%s" becomes the file and "%%" a single "%".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace osutil {

// Splits a command template into arguments. With a file, each "%s" becomes the
// file inside its argument, so the file is exactly one argument (or part of
// one) whatever it holds; with a null file the text is taken as it is. The
// arguments are UTF-8. 10102 for a null or empty command or an unclosed quote.
[[nodiscard]] int split_command(const char16_t* command_template, const char16_t* file,
                  std::vector<std::string>& argv);

// Fills the output (size characters with the terminator) with the template of
// the command that opens files of the extension (a leading "." is ignored).
// A named settings file other than WIN.INI is searched first: the key of the
// extension in its [Extensions] section, where "%1", "%L", "%S" and "%l" mean
// the file. Then the default program of the extension's MIME type; when the
// type is known but has no program, xdg-open when it is on PATH. A template
// without a place for the file gets ' "%s"' appended. The output is empty when
// no program is registered, or when the template does not fit.
void open_command_for_extension(char16_t* output, size_t size, const char16_t* extension,
                                const char16_t* settings_file);

// The path of the program a template starts: its first argument, searched on
// PATH when it holds no "/". Null (output emptied) when there is none, when it
// is not found or when it does not fit.
char16_t* command_executable(const char16_t* command_template, char16_t* output, size_t size);

// The desktop entry of the program a template starts: its "Name" and "Icon"
// (a theme name or a file path). An entry whose own command is the template
// comes first; otherwise the first entry (by file name) that starts the same
// program. False (both emptied) when no installed entry starts it.
bool program_entry(const char16_t* command_template, std::u16string& name, std::u16string& icon);

}  // namespace osutil
