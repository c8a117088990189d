// The GEDCOM 5.5 line and structure builders of the writer: one line, a long
// text cut into CONT and CONC lines, dates, places, addresses, and the event,
// citation, source and repository structures. Everything is appended as
// UTF-8 with CR LF to the builder's text, which the writer sends out in
// blocks.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "exchange/gedcom_tags.h"

struct XmlNode;

namespace gedcom {

// Byte limits of one text piece.
constexpr size_t kNoteLimit = 248;      // NOTE, TITL, PUBL, AUTH, TEXT and every other text
constexpr size_t kStreetLimit = 60;     // ADR1
constexpr size_t kAttributeLimit = 58;  // DSCR and the attribute tags
// GEDCOM 5.5 counts the CR LF in the 255 characters of a line.
constexpr size_t kLineLimit = 253;
// The jurisdictions of the PLAC values the export writes, in the header's
// PLAC.FORM; a place with fewer positions fills its last levels.
constexpr const char* kPlaceForm = "Neighborhood, City, Region, Country";

// One piece of a text: its first piece stays on the line itself, the others
// follow as CONT (after a line break) or CONC (a cut inside a line).
struct TextPiece {
  bool cont = false;
  std::string_view text;
};

// Cuts a text into pieces of at most limit bytes (first_limit for the first
// piece) as they are written, each "@" doubled: nothing for a text of blanks
// and tabs alone; blanks at the end of a line, and line breaks at either end,
// kept (a reader that trims its lines may lose such blanks, ours and most
// others keep them); every line break (LF, CR LF or CR) starts a CONT piece,
// empty lines included (a text of one line break is an empty line and a
// CONT); a longer line is cut inside a word, between two bytes that are not
// blanks, never inside a UTF-8 character, so that no reader that trims its
// lines joins two words or splits one. The views point into the text.
std::vector<TextPiece> split_text(std::string_view text, size_t first_limit, size_t limit);
inline std::vector<TextPiece> split_text(std::string_view text, size_t limit) { return split_text(text, limit, limit); }

// The text with every "@" doubled.
std::string escape_at(std::string_view text);

// Whether a text holds nothing but blanks and tabs (or nothing).
bool only_blanks(std::string_view text);

// A date text of the program's syntax in GEDCOM 5.5 words, with a Julian
// date's calendar escape before each date ("ABT @#DJULIAN@ 1700").
std::string gedcom_date(std::string_view date);

// The seven parts of a place value (place name, street, city, region,
// postal code, country, note), UTF-8.
struct Place {
  std::string_view parts[7];
  bool empty() const;
};
Place read_place(const XmlNode* place);

// A PLAC value of the place name, city, region and country: never an empty
// leading position, never more positions than its form names. The form is
// kPlaceForm unless the positions cannot line up with it (a gap before the
// country without a place name, a part holding a comma); then `form` is
// the place's own (its FORM line), else empty.
std::string format_place(const Place& place, std::string* form);
// Whether the place has a part that a PLAC value carries (name, city,
// region, country, note or its map position).
bool has_plac_part(const Place& place);

// A citation's source record whose xref is given when the text it was
// written into joins the text before it: the xref belongs at byte `at`.
struct DeferredSource {
  size_t at = 0;
  std::string key;  // the source record's texts (source_by_texts)
  const XmlNode* source = nullptr;
};

// What the structures need from the export around them.
struct ExportContext {
  // The store folder of the exported database as FILE lines name it ("/"
  // separators): relative to the GEDCOM file's folder when it can be, as the
  // import looks for files there.
  std::string store_folder;
  // The xrefs of the NOTE records of long notes, by their files' stored names.
  const std::unordered_map<std::string_view, std::string>* long_notes = nullptr;
  // The label of an attribute type in the interface language, by its text id.
  std::function<std::string(int text_id)> label;
  // Citations and repositories made records: their xref and their element.
  std::vector<std::pair<std::string, const XmlNode*>> sources;
  // The xref of each source record by its texts: equal sources share one.
  std::unordered_map<std::string, std::string> source_by_texts;
  std::vector<std::pair<std::string, const XmlNode*>> repositories;
  int next_source = 1;
  int next_repository = 1;
  // Set for a text made apart from the others: citations leave out their
  // source's xref and note it here.
  std::vector<DeferredSource>* deferred = nullptr;

  // The xref of the source record of these texts, made at its first use.
  const std::string& source_xref(std::string key, const XmlNode* source);
};

// Whether a doc refers to a long note's file that the import made: its
// rname marked so (kLongNoteMark); an unmarked one of an older import's
// by its title and its file's name (kLongNoteFile), as those imports left it.
bool is_long_note(const XmlNode* doc);
// The text of a long note's file in the store folder; false when it cannot
// be read.
bool read_long_note(std::string_view store_path, std::string_view rname, std::string* text);

// Appends lines to a text.
class LineBuilder {
 public:
  LineBuilder(std::string& out, ExportContext& context) : out_(out), ctx_(context) {}

  // "level tag", "level @xref@ tag" (a record) or "level tag value" with the
  // value written as it stands (a pointer, a date, a fixed word).
  void line(int level, std::string_view tag);
  void record(std::string_view xref, std::string_view tag);
  // A record whose line holds a text (a NOTE record), cut as text() cuts it.
  void record_text(std::string_view xref, std::string_view tag, std::string_view value);
  void raw(int level, std::string_view tag, std::string_view value);
  // A line whose value is a text: every "@" doubled, cut into CONT and CONC
  // lines at level + 1 by the limit. Nothing for a text of blanks and tabs
  // alone; a text of line breaks alone goes out as its CONT lines.
  void text(int level, std::string_view tag, std::string_view value, size_t limit = kNoteLimit);
  // The same, written even when the text is empty (then "level tag").
  void text_always(int level, std::string_view tag, std::string_view value, size_t limit = kNoteLimit);

  // One line for each comma-separated piece of a list (phone numbers).
  void each_of(int level, std::string_view tag, std::string_view list);
  // The lines of a tag table's fields of the node, in the table's order:
  // the rows that have every flag of need and none of refuse.
  void fields(int level, const XmlNode* node, std::span<const TagRow> table, unsigned need = 0, unsigned refuse = 0);
  // A DATE line of a date value; a date kept only as text is a date phrase
  // "(text)", but a note that is a GEDCOM date value which the import reads
  // back to this date and note is that value itself. Nothing when both are
  // empty. Returns the note that the value does not carry, for date_note():
  // GEDCOM 5.5 has no NOTE under DATE.
  std::string_view date(int level, std::string_view date, std::string_view note);
  // A date's note as a NOTE beside its DATE (of the event or citation),
  // marked so that the import reads it back into the date's note.
  void date_note(int level, std::string_view note);
  // The ADDR line of a place with its sub-lines; nothing when the place is empty.
  void address(int level, const Place& place);
  // FORM and FILE of a file reference at the level.
  void link(int level, const XmlNode* reference);
  // An event structure.
  void event(int level, const XmlNode* event);
  // The xref of the NOTE record of a long note's doc (kLongNoteTitle);
  // empty for any other doc.
  std::string_view long_note(const XmlNode* doc) const;
  // A citation: in place, or made a source record and pointed at.
  void citation(int level, const XmlNode* source);
  // A source record made from a citation.
  void source_record(std::string_view xref, const XmlNode* source);
  // A repository reference: in place, or made a record and pointed at.
  void repository_reference(int level, const XmlNode* repository);
  void repository_record(std::string_view xref, const XmlNode* repository);

 private:
  void head(int level, std::string_view tag);
  void pieces(int level, std::string_view tag, std::string_view value, size_t limit);
  // The text with every "@" doubled.
  void escaped(std::string_view text);
  std::string& out_;
  ExportContext& ctx_;
};

// Whether a text can stand as a tag: 1 to 4 letters, digits or "_".
bool is_plain_tag(std::string_view tag);

// Named children met in one pass over the node's children: found[k] becomes
// the first child (attribute or element) named names[k], as child() finds
// it, and stays null where there is none. For nodes read many fields of.
void first_children(const XmlNode* node, std::span<const std::string_view> names, std::span<const XmlNode*> found);

}  // namespace gedcom
