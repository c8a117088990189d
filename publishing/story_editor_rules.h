// What the story editor decides without the engine it edits in: which keys
// the engine never gets, whether a story file may be opened at all, which
// stored file a double-clicked link or picture opens, and which editing
// command of the page each of the story window's commands runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace story {

// A key pressed in the editor: a letter 'A' to 'Z', or one of the named keys.
struct EditorKey {
  enum class Named : uint8_t { kNone, kEscape, kF5, kF11 };
  char letter = 0;
  Named named = Named::kNone;
  bool ctrl = false, shift = false, alt = false;
};

// The keys the engine must not act on (new window, open, quit, save, new
// tab, close, reload, full screen, stop): Ctrl alone with N, O, Q, S, T or
// W, and Esc, F5 and F11 without modifiers. The window around the editor
// still sees them as shortcuts.
bool editor_swallows(const EditorKey& key);

// Story files larger than this are not opened: the editor holds the page
// several times over (engine, serialised text, saved copy).
inline constexpr uint64_t kMaxStoryBytes = 8u << 20;

enum class StoryFileCheck : uint8_t {
  kOk,
  kTooLarge,
  kNotHtml,  // binary (a zero byte, UTF-16) or without a single tag
};
// Whether the bytes of a story file (all of them) may be opened as HTML. A
// file of blanks only (a story just made) opens as an empty story.
StoryFileCheck check_story_file(std::string_view bytes);

// The local path of the stored file a double-clicked link or picture names,
// for opening it; none for web addresses and anything outside the store.
std::optional<std::u16string> store_document_path(std::u16string_view address, std::u16string_view store_folder);

// How the page runs one of the editing commands.
enum class PageAction : uint8_t {
  kNone,  // a document command (exec) of the page
  kCut,
  kCopy,
  kPaste,
  kUndo,
  kRedo,
  kSelectAll,
};
struct EditCommand {
  int id;             // the command's number in the story window's table
  const char* exec;   // the page's document command; "" when none
  const char* query;  // the document command whose state latches it; "" when none
  PageAction action;  // run as an action of the page instead of exec
  bool takes_value;   // exec takes the chosen value (name, size, colour, address)
};
// The command of a number, or null for one the page does not run (the
// dialogs of print, find and font belong to the window).
const EditCommand* edit_command(int id);

// The document the editor shows before anything is loaded.
inline constexpr char16_t kEmptyDocument[] =
    u"<HTML><HEAD><META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></HEAD>"
    u"<BODY><DIV></DIV></BODY></HTML>";

}  // namespace story
