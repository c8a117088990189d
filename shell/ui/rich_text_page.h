// Generated pages are written for web browsers; Qt's rich-text engine reads
// a few of their forms differently. This gives it the same page in the forms
// it honours, so that the panes and the printed sheets look as in a browser.
#pragma once

#include <QString>

namespace htmlpane {

// - lengths in pixels in attributes (width="800px") as plain numbers, which
//   is how browsers read them (Qt drops them);
// - a left padding of a block (DT, DD) as its left margin (Qt honours no
//   padding of blocks); a DD keeps the browser's own 40 px indentation
//   besides.
// Only markup is changed: the page's texts are escaped and hold no "<".
QString rich_text_page(const QString& html);

}  // namespace htmlpane
