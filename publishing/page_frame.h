// The frame the person page and the family group sheet share.
#pragma once

#include <cstddef>
#include <string>

#include "publishing/html_page.h"
#include "publishing/html_writer.h"

namespace html {

// The doctype, "<HTML>", "<HEAD>" and the charset line.
void write_page_start(HtmlOut& out);
// The icon paths of the mode: the site's own in mode 4, else the caller's.
SexIcons icons_of_mode(int mode, const HtmlPaths& paths);
// The picture of the store name at the path: in mode 4 the name itself
// (the copy in the site), else joined to the store folder; "" for none.
std::u16string picture_path(xml& doc, XmlCursorHandle cursor, const char* rname_path, int mode,
                            const HtmlPaths& paths);
// The same for the store name's node.
std::u16string picture_path(const XmlNode* rname, int mode, const HtmlPaths& paths);
// The finished page, or kTooLarge when it passed the limit.
HtmlResult finish_page(HtmlOut& out, size_t limit);

}  // namespace html
