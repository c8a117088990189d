// The family group sheets of a person as one printable HTML page: one sheet
// per couple (the couple's names, marriage and divorce, a block for each
// partner and for each child of the two), the sheets separated by page
// breaks; a person without couples gets one sheet of his own.
#pragma once

#include "publishing/person_html.h"

namespace html {

// The sheets of the person in the mode (the commands pass kPersonSheet).
// An unknown id gives kPersonNotFound and no page; a page over the limit
// (the larger of kMaxPageChars and what the couples and children call for)
// gives kTooLarge. Running out of memory throws std::bad_alloc.
HtmlResult build_family_group_sheet(xml& doc, int person_id, int mode, const HtmlPaths& paths = {});

}  // namespace html
