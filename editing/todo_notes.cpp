/*
 * Reads and edits the to-do records directly in the database document, finding a note by its id,
 * and does the arithmetic for note windows and icons. Calls on the document return nonzero on
 * failure: the readers turn that into an empty or zero result, the writers into 1. Creating,
 * rewriting and removing a note announce the change after the writes have succeeded; storing icon
 * positions announces nothing. The window slots are kept in memory, apart from the document.
 */
#include "editing/todo_notes.h"

#include "model/changes.h"
#include "model/database.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "store/xml.h"

namespace todo {

namespace {

constexpr const char* kList = "Family/todos/todo";

std::string note_path(int id) { return xml::format_path("Family/todos/todo[id=%d]", id); }

std::u16string read_text(xml& doc, const std::string& path) {
  const char* text = nullptr;
  if (doc.get_text_ptr(0, path.c_str(), &text) || !text) return std::u16string();
  return strutil::utf8_to_wide(text);
}

int read_int(xml& doc, const std::string& path) {
  int value = 0;
  if (doc.get_attr_int(0, path.c_str(), &value)) return 0;
  return value;
}

// Drops a carriage return just when a line feed follows: "a\r\nb" becomes "a\nb", while a lone
// "\r" stays and still counts as a difference in store_text().
std::u16string without_carriage_returns(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')) out += text[i];
  return out;
}

bool is_white(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0xA0; }

}  // namespace

std::u16string label_of(std::u16string_view text) {
  // Without a line feed find() gives npos and the whole text is taken. "Milk \r\nBread" gives
  // "Milk", as the "\r" goes with the trailing blanks.
  std::u16string_view line = text.substr(0, text.find(u'\n'));
  while (!line.empty() && is_white(line.back())) line.remove_suffix(1);
  return std::u16string(line);
}

std::vector<Item> items(family::Database& db) {
  std::vector<Item> out;
  KeepLastError keep;
  int n = 0;
  if (db.doc.count(0, kList, &n)) return out;
  for (int i = 0; i < n; ++i) {
    const std::string path = xml::format_path("%s[%d]", kList, i);
    Item item;
    item.id = read_int(db.doc, path + "/id");
    item.label = label_of(read_text(db.doc, path));
    item.x = read_int(db.doc, path + "/x");
    item.y = read_int(db.doc, path + "/y");
    out.push_back(std::move(item));
  }
  return out;
}

bool exists(family::Database& db, int id) {
  KeepLastError keep;
  return id > 0 && db.doc.exists(0, note_path(id).c_str());
}

std::u16string text_of(family::Database& db, int id) {
  KeepLastError keep;
  return exists(db, id) ? read_text(db.doc, note_path(id)) : std::u16string();
}

FileTime lastmod_of(family::Database& db, int id) {
  KeepLastError keep;
  FileTime t = 0;
  if (!exists(db, id) || db.doc.get_attr_time(0, (note_path(id) + "/lastmod").c_str(), &t)) return 0;
  return t;
}

std::u16string caption_of(FileTime lastmod) {
  if (!datetime::is_set(lastmod)) return std::u16string();
  // Stored in UTC; the user reads his own clock.
  datetime::to_local(&lastmod);
  return strutil::utf8_to_wide(datetime::format(lastmod, "yyyy-mm-dd hh:ii"));
}

int new_note(family::Database& db, int* id_out) {
  if (id_out) *id_out = 0;
  if (!db.is_open()) return err::fail(err::bad_parameter);
  // A cursor of its own: cursor 0 stays on the root.
  XmlCursorHandle c = xml::kNoCursor;
  if (db.doc.clone_cursor(&c, 0)) return 1;
  const int id = db.new_id();
  const FileTime now = datetime::now();
  const int failed = db.doc.append(c, kList) || db.doc.set_attr_int(c, "Family/todos/todo/id", id) ||
                     db.doc.set_attr_time(c, "Family/todos/todo/lastmod", &now) ||
                     db.doc.set_text(c, "Family/todos/todo", "");
  // Released before the result is looked at, so a failed write does not leave the cursor held.
  db.doc.release_cursor(c);
  if (failed) return 1;
  if (id_out) *id_out = id;
  family::announce(db, family::ChangeKind::TodoNotes);
  return 0;
}

int store_text(family::Database& db, int id, std::u16string_view text, bool* changed) {
  if (changed) *changed = false;
  if (!exists(db, id)) return 0;
  const std::string path = note_path(id);
  const std::u16string stored = read_text(db.doc, path);
  // A difference in line ends alone writes nothing, so @lastmod stays as it is and no change is
  // announced.
  if (without_carriage_returns(stored) == without_carriage_returns(text)) return 0;
  // A string_view need not end in a zero, so the text is copied to get one for c_str() below.
  const std::u16string value(text);
  const FileTime now = datetime::now();
  if (db.doc.set_text_w(0, path.c_str(), value.c_str()) ||
      db.doc.set_attr_time(0, (path + "/lastmod").c_str(), &now))
    return 1;
  if (changed) *changed = true;
  family::announce(db, family::ChangeKind::TodoNotes);
  return 0;
}

int remove_note(family::Database& db, int id) {
  if (!exists(db, id)) return 0;
  if (db.doc.remove(0, note_path(id).c_str())) return 1;
  family::announce(db, family::ChangeKind::TodoNotes);
  return 0;
}

int store_positions(family::Database& db, const std::vector<Position>& positions) {
  int failed = 0;
  for (const Position& p : positions) {
    if (!exists(db, p.id)) continue;
    const std::string path = note_path(p.id);
    if (db.doc.set_attr_int(0, (path + "/x").c_str(), p.x) || db.doc.set_attr_int(0, (path + "/y").c_str(), p.y))
      failed = 1;
  }
  return failed;
}

int NoteSlots::find(int id) const {
  // 0 marks a free slot; without the id > 0 test, find(0) would report a free slot as showing a
  // note.
  for (int i = 0; i < kMaxNoteWindows; ++i)
    if (id > 0 && ids_[i] == id) return i;
  return -1;
}

// Does not look whether the note already has a slot: unless the caller asks find() first, one note
// can take two.
int NoteSlots::take(int id) {
  for (int i = 0; i < kMaxNoteWindows; ++i) {
    if (ids_[i] != 0) continue;
    ids_[i] = id;
    return i;
  }
  return -1;
}

// Slots out of range are ignored, so the -1 of a failed find() or take() may be passed in.
void NoteSlots::release(int slot) {
  if (slot >= 0 && slot < kMaxNoteWindows) ids_[slot] = 0;
}

int NoteSlots::open_count() const {
  int n = 0;
  for (int id : ids_) n += id != 0;
  return n;
}

// The two offsets cancel at slot 3, which is centred. With a 1920 by 1040 work area at 0,0 and a
// 400 by 300 window, slot 0 opens at 700,310 and slot 3 at 760,370.
Point note_position(int slot, const Rect& work_area, int width, int height) {
  // The work area's origin counts: it need not be at the screen's corner.
  return {work_area.x + (work_area.width - width) / 2 + 20 * slot - 60,
          work_area.y + (work_area.height - height) / 2 + 20 * slot - 60};
}

// With cells of 100 by 80, 3 columns, count 2 and an icon at 110,10, the icon covers parts of the
// cells at 100,0 and 200,0, so the result is 0,0 and 0,80.
std::vector<Point> free_places(const std::vector<Point>& placed, int count, int cell_width, int cell_height,
                               int columns) {
  std::vector<Point> out;
  if (count <= 0 || cell_width <= 0 || cell_height <= 0) return out;
  if (columns < 1) columns = 1;
  // The comparisons are strict: an icon that merely touches the cell's edge does not block it.
  auto taken = [&](int x, int y) {
    for (const Point& p : placed)
      if (p.x < x + cell_width && x < p.x + cell_width && p.y < y + cell_height && y < p.y + cell_height) return true;
    return false;
  };
  // Every placed icon blocks at most four cells, so the search ends.
  for (int cell = 0; static_cast<int>(out.size()) < count; ++cell) {
    const int x = (cell % columns) * cell_width;
    const int y = (cell / columns) * cell_height;
    if (!taken(x, y)) out.push_back({x, y});
  }
  return out;
}

}  // namespace todo
