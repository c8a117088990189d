/*
 * Lets a user translate the texts of one language while looking at another. A Session loads both
 * from XML, merges them into rows by id and shows one row at a time; texts pass through
 * edit_form() on the way to the edit box and through stored_form() on the way back, where the
 * reference text decides the shape of the result. Changes collect in memory until write() saves
 * them. Rows refer to entries by position, so entries may be appended but not removed or reordered
 * while rows exist. A pending edit has to be settled before the current row or the reference
 * changes.
 */
#include "texts/language_edit.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "store/casefold.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "store/xml.h"
#include "texts/language_set.h"
#include "texts/uitext.h"

namespace langedit {

namespace {

constexpr std::u16string_view kCrLf = u"\r\n";

bool has(std::u16string_view text, char16_t c) { return text.find(c) != std::u16string_view::npos; }

// A text made up only of chars gives an empty view. The result points into text and must not
// outlive it.
std::u16string_view trim_end(std::u16string_view text, std::u16string_view chars) {
  const size_t end = text.find_last_not_of(chars);
  return end == std::u16string_view::npos ? std::u16string_view() : text.substr(0, end + 1);
}

std::u16string_view trim_start(std::u16string_view text, std::u16string_view chars) {
  const size_t start = text.find_first_not_of(chars);
  return start == std::u16string_view::npos ? std::u16string_view() : text.substr(start);
}

std::vector<std::u16string_view> split_lines(std::u16string_view text) {
  // n line feeds give n + 1 lines, so lines[0] exists even for an empty text. A CR before the LF
  // stays at the end of its line for the caller to remove.
  std::vector<std::u16string_view> lines;
  size_t start = 0;
  for (size_t lf = text.find(u'\n'); lf != std::u16string_view::npos; lf = text.find(u'\n', start)) {
    lines.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  lines.push_back(text.substr(start));
  return lines;
}

std::u16string without(std::u16string_view text, char16_t c) {
  std::u16string out;
  for (char16_t x : text) {
    if (x != c) out += x;
  }
  return out;
}

std::u16string replaced(std::u16string_view text, char16_t from, char16_t to) {
  std::u16string out(text);
  std::replace(out.begin(), out.end(), from, to);
  return out;
}

// The first LF has a CR before it: the text has Windows line ends.
bool has_crlf_lines(std::u16string_view text) {
  const size_t lf = text.find(u'\n');
  return lf != std::u16string_view::npos && lf > 0 && text[lf - 1] == u'\r';
}

// Positions of a language's entries in order of id (document order among equal ids).
std::vector<int> order_by_id(const Language& language) {
  // The entries themselves stay where they are, since rows hold their positions. Stable sorting
  // lets merge_rows() pick the first of several entries with one id.
  std::vector<int> order(language.entries.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return language.entries[a].id < language.entries[b].id; });
  return order;
}

// Null means no entry yet, which differs from an entry with an empty text. The pointer goes into
// edited.entries and may be invalid once an entry is appended.
const std::u16string* row_translation(const Language& edited, const Row& row) {
  return row.edited >= 0 ? &edited.entries[row.edited].text : nullptr;
}

const std::u16string& column_text(const Language& edited, const Language& reference, const Row& row, int column) {
  static const std::u16string empty;
  if (column == kReferenceColumn) return reference.entries[row.reference].text;
  const std::u16string* text = row_translation(edited, row);
  return text ? *text : empty;
}

}  // namespace

std::u16string display_form(std::u16string_view stored) {
  for (size_t i = 0; i < stored.size(); ++i) {
    if (stored[i] == u'\t' || stored[i] == u'\n') {
      // The CR of a CR LF goes too: "a\r\nb" becomes "a ...", with no CR left before the blank.
      const size_t cut = stored[i] == u'\n' && i > 0 && stored[i - 1] == u'\r' ? i - 1 : i;
      return std::u16string(stored.substr(0, cut)) + u" ...";
    }
  }
  return std::u16string(stored);
}

// Shows only what is to be translated, with CR LF line ends: "&Paste\tCtrl+V\nPrompt\nTip" becomes
// "&Paste\r\nPrompt\r\nTip". One-line texts without a TAB and texts already using CR LF are
// returned unchanged.
std::u16string edit_form(std::u16string_view stored) {
  const bool command_text = has(stored, u'\t') && !has(stored, u'\n');
  const bool lf_lines = has(stored, u'\n') && !has_crlf_lines(stored);
  if (!command_text && !lf_lines) return std::u16string(stored);
  std::u16string out;
  const std::vector<std::u16string_view> lines = split_lines(stored);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::u16string_view line = lines[i].substr(0, lines[i].find(u'\t'));
    line = trim_end(line, u" \r");
    if (i > 0) {
      line = trim_start(line, u" ");
      out += kCrLf;
    }
    out += line;
  }
  return out;
}

// Puts back what edit_form() took away, guided by the reference. A non-empty entry leaves in one
// of three ways: as one line, as entered, or as lines joined by LF. With the reference
// "&Paste\tCtrl+V\nPrompt\nTip" the entry "&Ein\r\nZeile\r\nTipp" takes the third and is stored as
// "&Ein\tCtrl+V\nZeile\nTipp".
std::u16string stored_form(std::u16string_view edited, std::u16string_view reference) {
  const std::u16string_view text = trim_start(trim_end(edited, u" \t\r\n"), u" \t\r\n");
  // Nothing entered stores nothing, not a bare accelerator.
  if (text.empty()) return u"";
  const bool reference_multiline = has(reference, u'\n');
  const bool reference_has_tab = has(reference, u'\t');
  // The trimming above removes a blank at the end, which a text like "Name: " needs before
  // whatever follows it, so the reference decides whether there is one.
  const bool trailing_blank = !reference.empty() && reference.back() == u' ';
  // The reference's accelerator: from the TAB of its first line to that line's end.
  const std::u16string_view first_reference_line = reference.substr(0, reference.find(u'\n'));
  const size_t tab = first_reference_line.find(u'\t');
  const std::u16string_view accelerator =
      tab == std::u16string_view::npos ? std::u16string_view() : trim_end(first_reference_line.substr(tab), u" \r");

  if (!reference_multiline && has(text, u'\n')) {
    // One line expected: the line breaks become blanks, runs of blanks one. A
    // command text keeps its accelerator, a text its trailing blank.
    std::u16string out;
    for (char16_t c : text) {
      if (c == u'\t' || c == u'\r' || c == u'\n') c = u' ';
      if (c == u' ' && !out.empty() && out.back() == u' ') continue;
      out += c;
    }
    out += accelerator;
    if (accelerator.empty() && trailing_blank) out += u' ';
    return out;
  }
  // True for a one-line reference without a TAB and for one with CR LF lines. What is left are
  // one-line command texts and texts with LF lines.
  if ((!reference_has_tab || reference_multiline) && (!reference_multiline || has_crlf_lines(reference))) {
    // As entered. A TAB would make the text read as a command text, so one
    // stays only where the reference has TABs itself.
    std::u16string out = reference_has_tab ? std::u16string(text) : replaced(text, u'\t', u' ');
    if (trailing_blank) out += u' ';
    return out;
  }
  // A command text or a text with LF lines: the first line takes the
  // reference's accelerator back, the lines are joined by LF.
  const auto line_of = [](std::u16string_view line) {
    // CRs go because the lines were split at LF only; a TAB typed by the user would otherwise be
    // taken for the start of an accelerator.
    std::u16string out = replaced(without(line, u'\r'), u'\t', u' ');
    out.resize(trim_end(out, u" ").size());
    return out;
  };
  const std::vector<std::u16string_view> lines = split_lines(text);
  std::u16string out = line_of(lines[0]);
  out += accelerator;
  for (size_t i = 1; i < lines.size(); ++i) {
    out += u'\n';
    out += line_of(lines[i]);
  }
  return out;
}

// Two line breaks at the end are the signal in type() to store and move on; stored_form() trims
// them off again.
bool ends_with_two_breaks(std::u16string_view edit_text) {
  return edit_text.size() > 3 && edit_text.ends_with(u"\r\n\r\n");
}

std::u16string crlf_to_lf(std::u16string_view text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a CR directly before an LF is dropped, a lone one stays: "a\r\nb\rc" gives "a\nb\rc".
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
    out += text[i];
  }
  return out;
}

std::u16string lf_to_crlf(std::u16string_view text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // An LF that already has its CR is left alone, so converting a text twice changes nothing
    // more.
    if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) out += u'\r';
    out += text[i];
  }
  return out;
}

int read_language(xml& document, Language* out) {
  if (!out) return err::fail(err::bad_parameter);
  *out = Language{};
  // *out was emptied above, so after a failed open the caller holds an empty language, not its old
  // one.
  ScopedCursor c(document);
  if (c.open(0, "rcstrings")) return 1;
  KeepLastError keep;
  if (document.get_attr_int(c.handle(), "rcstrings/icode", &out->code)) out->code = 0;
  if (document.select(c.handle(), "rcstrings/str") == 0) {
    do {
      int id = 0;
      // In a do-while loop continue jumps to the condition, so next() still moves on and only the
      // entry without a usable id is skipped.
      if (document.get_attr_int(c.handle(), "rcstrings/str/id", &id)) continue;
      const char* text = nullptr;
      if (document.get_text_ptr(c.handle(), "rcstrings/str", &text)) text = nullptr;
      out->entries.push_back({id, strutil::utf8_to_wide(text ? text : "")});
    } while (document.next(c.handle(), "rcstrings/str") == 0);
  }
  return 0;
}

int write_language(const Language& language, xml& document) {
  if (document.create(nullptr, "rcstrings") || document.set_attr_int(0, "rcstrings/icode", language.code)) return 1;
  // Entries go out by ascending id, equal ids in their present order. A failure on the way leaves
  // the document half filled, so the caller must not save it then.
  for (const int i : order_by_id(language)) {
    const Entry& entry = language.entries[i];
    if (document.append(0, "rcstrings/str") || document.set_attr_int(0, "rcstrings/str/id", entry.id) ||
        document.set_text(0, "rcstrings/str", strutil::wide_to_utf8(entry.text).c_str())) {
      return 1;
    }
  }
  return 0;
}

// Walks both id orders side by side, so one pass is enough. Reference ids 5, 7, 7, 9 and edited
// ids 6, 7 give rows 5, 7 and 9, of which only 7 has a translation; 6 is stepped over but stays in
// edited.
std::vector<Row> merge_rows(const Language& edited, const Language& reference) {
  std::vector<Row> rows;
  const std::vector<int> mine = order_by_id(edited);
  size_t e = 0;
  for (const int r : order_by_id(reference)) {
    const int id = reference.entries[r].id;
    if (!rows.empty() && rows.back().id == id) continue;
    while (e < mine.size() && edited.entries[mine[e]].id < id) ++e;  // not in the reference: kept, not shown
    Row row{id, r, -1};
    if (e < mine.size() && edited.entries[mine[e]].id == id) row.edited = mine[e++];
    rows.push_back(row);
  }
  return rows;
}

// Translates the row and, along with it, other rows whose reference text is the same and that have
// no text yet. The row itself is overwritten even when filled. Returns the rows that really
// changed, so storing the same text again gives an empty list.
std::vector<int> store_translation(Language& edited, const Language& reference, std::vector<Row>& rows, int row,
                                   const std::u16string& stored) {
  std::vector<int> changed;
  if (row < 0 || row >= static_cast<int>(rows.size())) return changed;
  const std::u16string& pattern = reference.entries[rows[row].reference].text;
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    Row& other = rows[r];
    if (r != row && reference.entries[other.reference].text != pattern) continue;
    if (other.edited >= 0) {
      std::u16string& text = edited.entries[other.edited].text;
      if ((r != row && !text.empty()) || text == stored) continue;
      text = stored;
    } else {
      // An empty text creates no entry. Clearing an existing one leaves it in place, empty, so the
      // positions held by the rows stay valid.
      if (stored.empty()) continue;
      other.edited = static_cast<int>(edited.entries.size());
      edited.entries.push_back({other.id, stored});
    }
    changed.push_back(r);
  }
  return changed;
}

SearchHit search(const Language& edited, const Language& reference, const std::vector<Row>& rows, int column,
                 std::u16string_view needle, int from, int start) {
  const int n = static_cast<int>(rows.size());
  if (n == 0 || needle.empty()) return {};
  // Without a valid current row the search starts behind the last one, so row 0 is looked at
  // first.
  if (from < 0 || from >= n) from = n - 1;
  for (int k = 1; k <= n; ++k) {
    const int r = (from + k) % n;
    // Tested before the text, so coming back to start ends the round even if that row matches.
    // With 4 rows, from 2 and start 2, rows 3, 0 and 1 are compared, then row 2 is returned with
    // true.
    if (r == start) return {r, true};
    if (strutil::find_fold_w(column_text(edited, reference, rows[r], column), needle) != std::u16string_view::npos) {
      return {r, false};
    }
  }
  return {};
}

bool marks_difference(int edited_code, int reference_code, std::u16string_view edited,
                      std::u16string_view reference) {
  // Texts in different languages differ anyway, so a mark is given only between two versions of
  // one language.
  return edited_code == reference_code && edited != reference;
}

// --- Session ---------------------------------------------------------------------------------

Session::Session(int language_index, std::function<bool()> ask_store)
    : index_(language_index), ask_store_(std::move(ask_store)) {}

// Tries the language's own texts first. A foreign file is refused; in the remaining case editing
// can begin with just the display name, though the result is still unreadable so that the caller
// knows.
Session::Opened Session::open() {
  xml document(0);
  if (uitext::export_language(index_, document) == 0 && read_language(document, &edited_) == 0) return Opened::ok;
  const std::u16string path = langset::language_path(index_);
  if (langset::check_file(path) == langset::FileState::foreign) return Opened::foreign;
  // Nothing to start from but the language's name: what is entered is saved.
  edited_ = Language{uitext::code(index_), {{uitext::kDisplayNameId, uitext::display_name(index_)}}};
  return Opened::unreadable;
}

std::vector<int> Session::reference_choices() const {
  std::vector<int> choices;
  for (int i = 0; i < uitext::count(); ++i) {
    if (i != index_) choices.push_back(i);
  }
  return choices;
}

void Session::choose_reference(int language_index) {
  // Has to come first, because storing the pending text needs the old reference and the old rows.
  settle_text();
  // Row numbers change with the reference, so the place is remembered by id; if the new reference
  // lacks it, the first row is shown.
  const int kept_id = current_ >= 0 && current_ < static_cast<int>(rows_.size()) ? rows_[current_].id : -1;
  reference_index_ = language_index;
  xml document(0);
  if (uitext::export_language(language_index, document) || read_language(document, &reference_)) {
    // An unreadable reference leaves no rows, and show(-1) then empties both texts.
    reference_ = Language{uitext::code(language_index), {}};
  }
  rows_ = merge_rows(edited_, reference_);
  // The changed rows and the search starts are row numbers of the old list and mean nothing in the
  // new one.
  changed_rows_.clear();
  search_start_[0] = search_start_[1] = -1;
  int row = rows_.empty() ? -1 : 0;
  for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
    if (rows_[r].id == kept_id) row = r;
  }
  show(row);
}

const std::u16string* Session::translation(int row) const {
  return row >= 0 && row < static_cast<int>(rows_.size()) ? row_translation(edited_, rows_[row]) : nullptr;
}

std::u16string Session::cell(int row, int column) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return u"";
  return display_form(column_text(edited_, reference_, rows_[row], column));
}

bool Session::marked(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return false;
  return marks_difference(edited_.code, uitext::code(reference_index_), column_text(edited_, reference_, rows_[row], 1),
                          column_text(edited_, reference_, rows_[row], 0));
}

// Hands the list over and empties it, so a change is reported once. A row changed twice since the
// last call is listed twice.
std::vector<int> Session::take_changed_rows() { return std::exchange(changed_rows_, {}); }

void Session::show(int row) {
  // Reloads both texts from what is stored and drops a pending edit without asking; callers that
  // must not lose it call settle_text() first.
  current_ = row;
  if (row >= 0 && row < static_cast<int>(rows_.size())) {
    reference_edit_ = edit_form(reference_.entries[rows_[row].reference].text);
    const std::u16string* text = translation(row);
    edit_text_ = text ? edit_form(*text) : u"";
  } else {
    reference_edit_.clear();
    edit_text_.clear();
  }
  text_changed_ = false;
}

void Session::settle_text() {
  // store() writes to current_, so this has to run before another row is shown. Without a
  // callback, or on a no, the text isn't stored.
  if (text_changed_ && ask_store_ && ask_store_()) store();
  text_changed_ = false;
}

bool Session::type(std::u16string text) {
  edit_text_ = std::move(text);
  text_changed_ = true;
  if (!ends_with_two_breaks(edit_text_)) return false;
  // ok() replaces edit_text_, so the true below tells the caller that the text it passed is no
  // longer the current one.
  ok();
  return true;
}

void Session::select(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  settle_text();
  show(row);
}

void Session::store() {
  if (current_ < 0 || current_ >= static_cast<int>(rows_.size())) return;
  const std::u16string stored = stored_form(edit_text_, reference_.entries[rows_[current_].reference].text);
  const std::vector<int> changed = store_translation(edited_, reference_, rows_, current_, stored);
  if (!changed.empty()) document_changed_ = true;
  changed_rows_.insert(changed_rows_.end(), changed.begin(), changed.end());
  text_changed_ = false;
}

void Session::ok() {
  store();
  // On the last row the edit box shows the stored text again.
  show(current_ + 1 < static_cast<int>(rows_.size()) ? current_ + 1 : current_);
}

void Session::cancel() { show(current_); }

void Session::prev() {
  if (current_ > 0) select(current_ - 1);
}

void Session::next() {
  if (current_ + 1 < static_cast<int>(rows_.size())) select(current_ + 1);
}

void Session::restart_search(int column) {
  // The column serves as an index, hence the check. -1 makes the next go() begin its round at the
  // row that is current then.
  if (column == kReferenceColumn || column == kEditedColumn) search_start_[column] = -1;
}

SearchHit Session::go(int column, std::u16string_view needle) {
  if (column != kReferenceColumn && column != kEditedColumn) return {};
  settle_text();
  int& start = search_start_[column];
  // The start is kept over repeated calls, so going on from hit to hit ends where the first call
  // began.
  if (start < 0) start = current_;
  const SearchHit hit = search(edited_, reference_, rows_, column, needle, current_, start);
  if (hit.row >= 0) show(hit.row);
  return hit;
}

Session::Buttons Session::buttons() const {
  Buttons b;
  // Typed text that isn't settled allows only OK and Cancel; the other buttons need none pending.
  b.ok = b.cancel = text_changed_;
  b.save_close = !text_changed_;
  b.prev = !text_changed_ && current_ > 0;
  b.next = !text_changed_ && current_ >= 0 && current_ + 1 < static_cast<int>(rows_.size());
  return b;
}

int Session::write() {
  if (!document_changed_) return 0;
  xml document(0);
  // The steps run left to right and stop at the first failure. document_changed_ is then still
  // set, so a later call tries again.
  if (write_language(edited_, document) || langset::make_user_folder() || uitext::save_language(index_, document)) {
    return 1;
  }
  document_changed_ = false;
  written_ = true;
  return 0;
}

}  // namespace langedit
