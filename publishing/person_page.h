// What the sections of a person page share while it is written. Private to
// the person page's files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "publishing/html_page.h"
#include "publishing/html_writer.h"
#include "publishing/record_reader.h"

class ChartGraph;

namespace html {

// "<DD style="padding-left: ...">" of the mode, indenting a detail line
// (modes 2 and 4) or a line of a source (mode 4).
void append_detail_tag(HtmlOut& out, int mode);
void append_source_detail_tag(HtmlOut& out, int mode);

struct PersonPage {
  HtmlOut& out;
  int mode;
  SexIcons icons;
  // The page's own document.
  RecordCursors& own;
  // The person's record in it.
  const XmlNode* person;
  // Where relatives are read: the wider document of a published site when
  // the person is in it, else the page's own document.
  RecordCursors* wide;
  const XmlNode* wide_person;
  // Partners in the order they were listed, for the children's markers.
  std::vector<int> partners;
  // Couples of the person (in the relatives' document).
  int couple_count = 0;
  // The person index the chronology reads parents from (null: none).
  const ChartGraph* graph = nullptr;

  bool full() const { return (mode & kFullModes) != 0; }
  void detail_tag() { append_detail_tag(out, mode); }
  // Relatives come from a document other than the page's own.
  bool distinct() const { return wide != &own; }
  RecordCursors& relatives() { return *wide; }
  const XmlNode* relatives_person() const { return wide_person; }

  // "<DT>" and the escaped text of the id.
  void heading(int text_id);
  // The text of the id, escaped.
  void text(int text_id);
  // The page end plus the note (two bytes a unit) and 128 bytes stay within
  // the page's limit.
  bool note_fits(size_t note_chars) const;
};

// The sections, in their order on the page.
void write_parents(PersonPage& page);
void write_siblings(PersonPage& page);
void write_partners(PersonPage& page);
void write_children(PersonPage& page);
void write_addresses(PersonPage& page);
void write_schools(PersonPage& page);
void write_workplaces(PersonPage& page);
// The entries of the person's list (its element and their name).
void write_attributes(PersonPage& page, std::string_view list, std::string_view entry, int heading);
void write_illnesses(PersonPage& page);
void write_events(PersonPage& page);
void write_files(PersonPage& page);
void write_note(PersonPage& page);

// The marriage sign: two O's drawn over each other. Only the first O is
// pulled back: the spacing after the second would pull the date that
// follows into the sign.
constexpr char kMarriageSign[] = "<SPAN STYLE=\"letter-spacing: -0.40em;\">&#927;</SPAN>&#927;";

// The relation type as shown: "" for a natural relation ("" or
// "biological"), else the text of its id in the contexts (2 father,
// 4 mother, 8 child); "" for an unknown type.
bool is_natural(const std::string& type);
std::u16string relation_text(const std::string& type, int contexts);

}  // namespace html
