// What every generated page shares: the modes a page is written in, where
// its pictures and icons are found, and the finished page or why there is
// none.
#pragma once

#include <string>

namespace html {

// PersonHtmlMode, tested as a bit set.
constexpr int kInfoPane = 1;       // "app:" links, small picture
constexpr int kPersonSheet = 2;    // no links
constexpr int kPublishedPage = 4;  // links "I<id>.html", relative paths
constexpr int kFullModes = kPersonSheet | kPublishedPage;

// Where pictures and icons are found.
struct HtmlPaths {
  // Modes 1 and 2: absolute paths of the male and female icon files; empty
  // gives an icon without a picture file. Mode 4 uses the site's paths.
  std::u16string male_icon;
  std::u16string female_icon;
  // The multimedia store folder that pictures are joined to (modes 1 and
  // 2, the page's database's); empty: pictures keep their store names.
  std::u16string mmfiles_dir;
};

// A generated page, or why there is none.
struct HtmlResult {
  enum Status {
    kOk,              // page holds the whole page
    kPersonNotFound,  // family group sheet only: no such person, no page
    kTooLarge,        // the page would pass its limit; page is empty
  };
  Status status = kOk;
  std::u16string page;
  // kTooLarge: kPageTooLargeText (person_html.h), the message to show; otherwise 0.
  int error_text_id = 0;

  bool ok() const { return status == kOk; }
};

}  // namespace html
