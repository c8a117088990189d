// What the import error list shows and saves, from the errors document of
// an import: the dialog only puts these on the screen and into a file.
#pragma once

#include <functional>
#include <string>
#include <vector>

class xml;

namespace gedcom {

// The words before a message that concerns a line ("Line 12"); without
// one, messages stand alone.
using LineLabel = std::function<std::string(int line)>;

// One row per "errors/error", in document order, each message cut to 255
// characters, after "<label of its line>: " when it names a line.
std::vector<std::string> error_list_rows(xml& errors, const LineLabel& label = {});
// The text file of the list: every non-empty message, labelled like the
// rows, as UTF-8 followed by CR LF.
std::string error_list_text(xml& errors, const LineLabel& label = {});

}  // namespace gedcom
