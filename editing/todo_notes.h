// The database's to-do notes: Family/todos/todo records, their text the
// note, with @id, @lastmod (the last change of the text, UTC) and @x, @y (the
// icon's place on the to-do page, written when the page stores its state).
// Changes of the notes are announced as ChangeKind::TodoNotes; they ride on
// the next save of the database.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "store/datetime.h"
#include "texts/text_ids.h"

namespace family {
class Database;
}

namespace todo {

// At most this many note windows are open at a time.
constexpr int kMaxNoteWindows = 8;
// "There are too many windows open in the application. Please, close some!"
constexpr int kTooManyWindows = txt::kTooManyWindows;

// A note as the page lists it.
struct Item {
  int id = 0;
  std::u16string label;
  // The stored place of the icon; placed only when both are above 0.
  int x = 0;
  int y = 0;
  bool placed() const { return x > 0 && y > 0; }
  bool operator==(const Item&) const = default;
};

// The label of a note: its text up to the first line feed, without the
// blanks and other white space before that line feed.
std::u16string label_of(std::u16string_view text);

// The notes in document order.
std::vector<Item> items(family::Database& db);
bool exists(family::Database& db, int id);
// The note's text ("" for a missing note) and its last change (0 when unset).
std::u16string text_of(family::Database& db, int id);
FileTime lastmod_of(family::Database& db, int id);
// The caption of a note window: the last change in local time,
// "yyyy-mm-dd hh:ii" ("" when unset).
std::u16string caption_of(FileTime lastmod);

// Appends an empty note with a new id, changed now. 0 with its id, or 1.
[[nodiscard]] int new_note(family::Database& db, int* id_out);
// Stores the text of a still existing note when it differs from the stored
// one (line ends aside: a stored "\r\n" equals "\n"), and sets @lastmod to
// now. 0 with *changed telling whether it was written; 1 when the write
// failed. A missing note is not an error: nothing is written.
[[nodiscard]] int store_text(family::Database& db, int id, std::u16string_view text, bool* changed);
// Removes the note (a missing one is a success).
[[nodiscard]] int remove_note(family::Database& db, int id);

struct Position {
  int id = 0;
  int x = 0;
  int y = 0;
};
// Writes @x and @y of each note that still exists; the others are skipped.
// 0, or 1 when a write failed (the rest are still written).
[[nodiscard]] int store_positions(family::Database& db, const std::vector<Position>& positions);

// Which note each of the eight note windows shows.
class NoteSlots {
 public:
  // The slot showing the note, or -1.
  int find(int id) const;
  // The first free slot, now showing the note; -1 when all are taken.
  int take(int id);
  void release(int slot);
  int open_count() const;

 private:
  std::array<int, kMaxNoteWindows> ids_{};  // 0: free
};

// Where a note window of the slot opens: its size kept, centred in the work
// area and moved 20 pixels down and right for each slot, starting 60 up and
// left of the centre.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};
Point note_position(int slot, const Rect& work_area, int width, int height);

// Places for icons without a stored place: the cells of a grid (columns
// wide, filled row by row from the top left) that no placed icon of the
// cell's size overlaps; count of them.
std::vector<Point> free_places(const std::vector<Point>& placed, int count, int cell_width, int cell_height,
                               int columns);

}  // namespace todo
