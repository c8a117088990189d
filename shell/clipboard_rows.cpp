/*
 * Builds the viewer's rows from the clipboard formats that are present and can be decoded. Each
 * format adds its rows independently, so a damaged payload loses its own row and leaves the
 * others. Only the person needs the family document, because his payload holds just an id.
 */
#include "shell/clipboard_rows.h"

#include <algorithm>

#include "editing/person_ops.h"
#include "model/mmfiles.h"
#include "model/schema.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "store/xml.h"
#include "texts/text_ids.h"
#include "texts/uitext.h"

namespace clippay {

namespace {}  // namespace

std::vector<ViewerItem> viewer_items(const ClipboardContents& contents, xml& family) {
  // Made in the order the formats are read; each row goes on top of the list.
  std::vector<ViewerItem> rows;
  if (contents.person) {
    // An id of 0 is treated as no person and gives no row.
    if (const int id = personops::decode_person_payload(*contents.person)) {
      KeepLastError keep;
      const std::string person = xml::format_path("Family/persons/person[id=%d]", id);
      const char* name = nullptr;
      const char* sex = nullptr;
      // A person who is not in this family, or whose first name is missing or empty, is left out.
      // A missing sex only costs him the image.
      if (family.exists(0, person.c_str()) && family.get_text_ptr(0, (person + "/names/name").c_str(), &name) == 0 &&
          name && *name) {
        if (family.get_text_ptr(0, (person + "/sex").c_str(), &sex)) sex = nullptr;
        const std::string_view s = sex ? sex : "";
        rows.push_back({strutil::utf8_to_wide(name).substr(0, kMaxPersonName), s == schema::kMale     ? kMale
                                                                               : s == schema::kFemale ? kFemale
                                                                                                      : kNoImage});
      }
    }
  }
  if (contents.story_tree)
    if (const auto story = decode_story_tree(*contents.story_tree)) rows.push_back({story->title, kStoryTree});
  if (contents.event)
    if (const auto event = decode_labelled(*contents.event)) rows.push_back({event->label, kEvent});
  for (const auto& path : contents.files) {
    const std::u16string shown = path.substr(0, kMaxFilePath);
    rows.push_back({shown, mmfiles::is_story_file(shown.c_str()) ? kStory : kUnknownFile});
  }
  // Person, tree, event, file A, file B becomes B, A, event, tree, person.
  std::reverse(rows.begin(), rows.end());
  // Must follow the reading of all formats, since it tests whether any of them gave a row.
  if (rows.empty()) rows.push_back({uitext::get_text(txt::kNoClipboardFormat), kNoImage});
  return rows;
}

}  // namespace clippay
