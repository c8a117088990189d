// The person pages: one HTML page about one person of a Family document, in
// three forms chosen by the mode: the information pane of the person windows
// and pickers (1), the printable person sheet (2) and the page of a
// published web site (4). The family group sheet (family_group_sheet.h)
// shares the frame and the helpers.
//
// The page is HTML 4 (tables, DL lists and simple inline styles) so that a
// light rich-text view, Qt WebEngine and a web browser all show it. Every
// text that comes from the document is escaped. The generators write no
// file: the sex icons of modes 1 and 2 are files that the caller provides.
#pragma once

#include <cstddef>
#include <string>

#include "publishing/html_page.h"
#include "store/xml.h"
#include "texts/text_ids.h"

class ChartGraph;

namespace html {

// A finished page holds at most this many UTF-16 units.
constexpr size_t kMaxPageChars = 655360;

// Text id of the message for a page that does not fit.
constexpr int kPageTooLargeText = txt::kPageTooLarge;

// The sex icon files: the names the caller writes into the program's
// temporary folder for modes 1 and 2, and the paths of a published site,
// relative to its files folder.
inline constexpr char16_t kMaleIconName[] = u"Male.bmp";
inline constexpr char16_t kFemaleIconName[] = u"Female.bmp";
inline constexpr char16_t kSiteMaleIcon[] = u"_/_m/_ma/_Male.bmp";
inline constexpr char16_t kSiteFemaleIcon[] = u"_/_f/_fe/_Female.bmp";

struct PersonHtmlInputs {
  HtmlPaths paths;
  // Cursors on "Family/persons", "Family/couples" and "Family/events" of the
  // page's document, each with a key index on "id" (persons/person,
  // couples/couple, events/event). kNoCursor: the generator finds the
  // records itself (through the document's kept indexes) and leaves no
  // cursor open.
  XmlCursorHandle persons = xml::kNoCursor;
  XmlCursorHandle couples = xml::kNoCursor;
  XmlCursorHandle events = xml::kNoCursor;
  // Mode 4 only: the wider copy of the database when only some genera are
  // published, with the same three cursors on it (or kNoCursor). Relatives
  // are then read there; those without a page of their own are named
  // without a link.
  xml* full_doc = nullptr;
  XmlCursorHandle full_persons = xml::kNoCursor;
  XmlCursorHandle full_couples = xml::kNoCursor;
  XmlCursorHandle full_events = xml::kNoCursor;
  // The person index of the database the page is made from: the
  // chronology places a child's birth by his parents from it. Null: it
  // names no parents.
  const ChartGraph* graph = nullptr;
};

// The page of the person in the mode (1, 2 or 4). An unknown id gives a
// valid empty page. The document is read only, but cursors are taken and
// given back, and the record indexes are kept on it (xml::keep_index) when
// the caller passed no cursors. A person page over kMaxPageChars gives
// kTooLarge; notes that would not fit are left out first.
// Running out of memory throws std::bad_alloc.
HtmlResult build_person_html(xml& doc, int person_id, int mode, const PersonHtmlInputs& in = {});

}  // namespace html
