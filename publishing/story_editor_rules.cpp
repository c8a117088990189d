/*
 * Answers the story editor's questions about keys, story files, double-clicked addresses and
 * command numbers without touching the engine. Each function works from its arguments and constant
 * data alone, so they share no state and need no order of calls. Only the address question leans
 * on other code, since StoreAddresses decides what lies in the store.
 */
#include "publishing/story_editor_rules.h"

#include <algorithm>
#include <array>

#include "publishing/story_addresses.h"

namespace story {

bool editor_swallows(const EditorKey& key) {
  // The Ctrl branch answers for itself, so Ctrl with F5 goes through to the engine although F5
  // alone is swallowed.
  if (key.ctrl) {
    if (key.shift || key.alt) return false;
    static constexpr std::string_view kCtrlLetters = "NOQSTW";
    return key.named == EditorKey::Named::kNone && key.letter != 0 &&
           kCtrlLetters.find(key.letter) != std::string_view::npos;
  }
  return !key.shift && !key.alt && key.named != EditorKey::Named::kNone;
}

StoryFileCheck check_story_file(std::string_view bytes) {
  if (bytes.size() > kMaxStoryBytes) return StoryFileCheck::kTooLarge;
  // A new story is stored as one blank: it opens as an empty story, as a
  // file of nothing does.
  if (bytes.find_first_not_of(" \t\r\n") == std::string_view::npos) return StoryFileCheck::kOk;
  // Tested before the tag search, because a file with a zero byte is refused even when it also
  // holds tags.
  if (bytes.find('\0') != std::string_view::npos) return StoryFileCheck::kNotHtml;
  // A tag, an end tag, a comment or a declaration somewhere.
  for (size_t at = bytes.find('<'); at != std::string_view::npos; at = bytes.find('<', at + 1)) {
    // A "<" as the last byte has nothing after it to read.
    if (at + 1 >= bytes.size()) break;
    const char c = bytes[at + 1];
    // "a < b" and "<3" do not count, and the search goes on at the next "<".
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '/' || c == '!') return StoryFileCheck::kOk;
  }
  return StoryFileCheck::kNotHtml;
}

std::optional<std::u16string> store_document_path(std::u16string_view address, std::u16string_view store_folder) {
  const StoreAddresses addresses(store_folder);
  // Without a folder the join below would give "/" and the name, a path at the root of the file
  // system.
  if (addresses.folder().empty()) return std::nullopt;
  const std::optional<std::u16string> name = addresses.store_name(text_form(address));
  if (!name) return std::nullopt;
  return addresses.folder() + u"/" + *name;
}

namespace {

// The array size must match the entries: a larger one leaves entries with id 0 and null strings,
// which edit_command(0) would find.
constexpr std::array<EditCommand, 25> kCommands = {{
    {15, "copy", "", PageAction::kCopy, false},
    {16, "cut", "", PageAction::kCut, false},
    {17, "delete", "", PageAction::kNone, false},
    {18, "fontName", "", PageAction::kNone, true},
    {19, "fontSize", "", PageAction::kNone, true},
    {26, "paste", "", PageAction::kPaste, false},
    {29, "redo", "", PageAction::kRedo, false},
    {31, "selectAll", "", PageAction::kSelectAll, false},
    {43, "undo", "", PageAction::kUndo, false},
    {50, "justifyFull", "justifyFull", PageAction::kNone, false},
    {51, "backColor", "", PageAction::kNone, true},
    {52, "bold", "bold", PageAction::kNone, false},
    {55, "foreColor", "", PageAction::kNone, true},
    {56, "italic", "italic", PageAction::kNone, false},
    {57, "justifyCenter", "justifyCenter", PageAction::kNone, false},
    {60, "justifyRight", "justifyRight", PageAction::kNone, false},
    {63, "underline", "underline", PageAction::kNone, false},
    {94, "justifyLeft", "justifyLeft", PageAction::kNone, false},
    // The tri-state queries of bold, italic and underline.
    {95, "", "bold", PageAction::kNone, false},
    {96, "", "italic", PageAction::kNone, false},
    {97, "", "underline", PageAction::kNone, false},
    {2124, "createLink", "", PageAction::kNone, true},
    {2185, "insertUnorderedList", "insertUnorderedList", PageAction::kNone, false},
    {2186, "indent", "", PageAction::kNone, false},
    {2187, "outdent", "", PageAction::kNone, false},
}};

}  // namespace

const EditCommand* edit_command(int id) {
  const auto it = std::find_if(kCommands.begin(), kCommands.end(), [id](const EditCommand& c) { return c.id == id; });
  return it == kCommands.end() ? nullptr : &*it;
}

}  // namespace story
