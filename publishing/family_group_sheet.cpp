#include "publishing/family_group_sheet.h"

namespace html {

HtmlResult build_family_group_sheet(xml&, int, int, const HtmlPaths&) {
  return {HtmlResult::kPersonNotFound, {}, 0};
}

}  // namespace html
