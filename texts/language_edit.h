// The language editor's logic: the three forms of a text (stored in the
// language file, shown in the list, edited in the edit box), the rows that
// pair the edited language with a reference language, storing a translation
// into every row that shares its reference text, the search, and the editing
// session that ties them to one user language.
//
// Texts are UTF-16. Edit forms have CR LF line ends; stored texts use LF
// (command texts: menu text TAB accelerator, prompt, tip).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class xml;

namespace langedit {

// --- The forms of a text ---------------------------------------------------------------

// The text up to its first line end (LF, or CR LF) or TAB, whichever comes
// first, followed by " ..." when it was cut there.
std::u16string display_form(std::u16string_view stored);

// What the edit box shows. A command text (a TAB but no LF) or a text with
// bare LF line ends is written line by line with CR LF between the lines,
// each line without its accelerator part (from a TAB to the line's end) and
// without the blanks around the line breaks; other texts stay as they are.
std::u16string edit_form(std::u16string_view stored);

// The stored form of an edited text, with the reference text as the pattern:
// a single-line reference makes a multi-line entry one line; a plain or
// CR LF reference keeps the entry as typed (with the reference's trailing
// blank); a command text or LF text gets its first line, the reference's
// accelerator part, then the further lines joined by LF. A command text
// always keeps its accelerator, an empty entry stays empty, and TABs become
// blanks unless the reference itself is a text with TABs kept as typed.
std::u16string stored_form(std::u16string_view edited, std::u16string_view reference);

// Whether an edit-form text ends with two line breaks (CR LF CR LF): the
// user pressed Enter on an empty last line, which stores the text.
bool ends_with_two_breaks(std::u16string_view edit_text);

// Line ends between the edit form (CR LF) and an edit control (LF).
std::u16string crlf_to_lf(std::u16string_view text);
std::u16string lf_to_crlf(std::u16string_view text);

// --- Languages as lists of texts --------------------------------------------------------------

struct Entry {
  int id;
  std::u16string text;
};

// A language document's content: its Windows language id and its texts in
// document order.
struct Language {
  int code = 0;
  std::vector<Entry> entries;
};

// Reads an "rcstrings" document (entries without a numeric id are skipped).
[[nodiscard]] int read_language(xml& document, Language* out);
// Builds an "rcstrings" document with the texts in order of id.
[[nodiscard]] int write_language(const Language& language, xml& document);

// --- Rows ---------------------------------------------------------------------------------

// A row of the editor's list: a text id the reference language has, with the
// positions of its entries in the reference and in the edited language
// (-1: the edited language lacks it).
struct Row {
  int id;
  int reference;
  int edited = -1;
};

// Walks both languages in order of id: every id of the reference gives a row
// (a repeated id once). Entries of the edited language the reference lacks
// get no row, and stay in the language.
std::vector<Row> merge_rows(const Language& edited, const Language& reference);

// Stores a translation (stored form) into a row and into every other row
// with the same reference text whose translation is empty or missing; a
// missing one is added to the edited language. An empty translation is never
// added where there was none, so the program keeps showing the English
// text there. Returns the rows whose translation changed.
std::vector<int> store_translation(Language& edited, const Language& reference, std::vector<Row>& rows, int row,
                                   const std::u16string& stored);

enum Column { kReferenceColumn = 0, kEditedColumn = 1 };

struct SearchHit {
  int row = -1;                // -1: nothing (no rows)
  bool reached_start = false;  // came back to the row where the search started
};

// From the row after `from`, wrapping around once, the first row whose text in
// the column contains the needle (ignoring case). Coming to `start` ends the
// search there. An empty needle finds nothing.
SearchHit search(const Language& edited, const Language& reference, const std::vector<Row>& rows, int column,
                 std::u16string_view needle, int from, int start);

// Whether a translation is shown in red: only when both languages have the
// same Windows id, and the texts differ.
bool marks_difference(int edited_code, int reference_code, std::u16string_view edited,
                      std::u16string_view reference);

// --- The editing session --------------------------------------------------------------------

class Session {
 public:
  // `ask_store` is asked whether a changed text is to be stored before the
  // editor moves away from it; true stores it.
  Session(int language_index, std::function<bool()> ask_store);

  enum class Opened {
    ok,
    unreadable,  // the file does not load: only the reference texts show
    foreign,     // the file is not a language file: not to be edited
  };
  Opened open();

  int language_index() const { return index_; }
  // The other languages, the choices of reference, by language index.
  std::vector<int> reference_choices() const;
  // Fills the rows against a language; keeps the row of the same text id when
  // there is one, else selects row 0.
  void choose_reference(int language_index);
  int reference_index() const { return reference_index_; }

  const std::vector<Row>& rows() const { return rows_; }
  // A list cell in its display form.
  std::u16string cell(int row, int column) const;
  bool marked(int row) const;
  // Rows whose translation changed since the last call.
  std::vector<int> take_changed_rows();

  int current_row() const { return current_; }
  const std::u16string& reference_text() const { return reference_edit_; }  // edit form
  const std::u16string& edit_text() const { return edit_text_; }            // edit form
  bool text_changed() const { return text_changed_; }
  bool document_changed() const { return document_changed_; }
  bool has_changes() const { return text_changed_ || document_changed_; }

  // The edit box now holds the text (edit form). Two line breaks at its end
  // store it and move to the next row: then true.
  bool type(std::u16string text);
  // Moves to a row, after asking about a changed text.
  void select(int row);
  // Stores the edit box into the current row.
  void store();
  void ok();      // stores and moves on
  void cancel();  // puts the stored translation back into the edit box
  void prev();
  void next();
  // The search text of a column changed: its next search starts afresh.
  void restart_search(int column);
  SearchHit go(int column, std::u16string_view needle);

  struct Buttons {
    bool ok = false, cancel = false, prev = false, next = false, save_close = false;
  };
  Buttons buttons() const;

  // Writes the language's file when its texts changed (through the table of
  // texts, which then shows them when the language is current). 0 also when
  // there was nothing to write; 1 with g_last_error when the write failed, the
  // changes kept.
  [[nodiscard]] int write();
  // Whether write() wrote the file.
  bool written() const { return written_; }
  // The texts as they are now (what write() would save).
  const Language& edited() const { return edited_; }

 private:
  const std::u16string* translation(int row) const;
  void show(int row);
  // Asks about a changed text and stores it on yes.
  void settle_text();

  int index_;
  std::function<bool()> ask_store_;
  Language edited_;
  Language reference_;
  int reference_index_ = -1;
  std::vector<Row> rows_;
  std::vector<int> changed_rows_;
  int current_ = -1;
  std::u16string reference_edit_;
  std::u16string edit_text_;
  bool text_changed_ = false;
  bool document_changed_ = false;
  bool written_ = false;
  int search_start_[2] = {-1, -1};
};

}  // namespace langedit
