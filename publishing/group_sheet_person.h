// One person's block of a family group sheet. Private to the sheet and its
// tests.
#pragma once

#include <string>
#include <string_view>

#include "publishing/html_writer.h"
#include "store/xml.h"
#include "texts/text_ids.h"

namespace html {

// The block of the person under the cursor (paths "person/..."): the label
// (text id, 0 for none) and name, then the rows of birth, death, parents,
// spouses, children and profession, and the picture. With a partner cursor
// (kNoCursor for none), the partner is taken out of the spouses. A child's
// block (label txt::kPageChild) shows his spouses and children and no parents.
void append_group_sheet_person(HtmlOut& out, xml& doc, XmlCursorHandle person, XmlCursorHandle partner,
                               int label, int mode, const SexIcons& icons, const std::u16string& picture);

// The ", "-separated names without each item that is the name, with the
// separators of what remains kept single.
std::u16string without_name(std::u16string_view names, std::u16string_view name);

}  // namespace html
