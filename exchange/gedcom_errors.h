// What the import error list shows and saves, from the errors document of
// an import: the dialog only puts these on the screen and into a file.
#pragma once

#include <string>
#include <vector>

class xml;

namespace gedcom {

// One row per "errors/error", in document order, each cut to 255 characters.
std::vector<std::string> error_list_rows(xml& errors);
// The text file of the list: every non-empty message as UTF-8 followed by CR LF.
std::string error_list_text(xml& errors);

}  // namespace gedcom
