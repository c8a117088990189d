// The family group sheets of a person.
#include "publishing/family_group_sheet.h"

#include <algorithm>

#include "model/lookup.h"
#include "model/place_value.h"
#include "publishing/group_sheet_person.h"
#include "publishing/page_frame.h"
#include "publishing/record_reader.h"
#include "texts/text_ids.h"
#include "texts/uitext.h"

namespace html {

namespace {

// What each block and child may take: the room the sheet is sized by.
constexpr size_t kBlockChars = 16384;
constexpr size_t kBaseChars = 8192;

constexpr size_t kNameChars = 8192;
// Cut length for the partner's name when it is matched against the stored list of spouses. The
// visible headings use kNameChars instead.
constexpr size_t kPartnerNameChars = 299;

// The mode is tested in two ways. Either flag selects the printable serif style, but the wide
// margins and the tinted background need mode to equal kPublishedPage exactly, so that flag
// combined with another bit still gives the white sheet.
void write_styles(HtmlOut& out, int mode) {
  if (mode & (kPersonSheet | kPublishedPage)) {
    const bool site = mode == kPublishedPage;
    out.append_ascii("<STYLE type=\"text/css\"> BODY { padding: 0px 0px 80px 80px; margin: ");
    out.append_ascii(site ? "20px 50px 20px 50px" : "0px 0px 0px 0px");
    out.append_ascii("; font: 11pt \"Times New Roman\", Arial, serif; color: #000000; background-color: ");
    out.append_ascii(site ? "#e4dfc8" : "#ffffff");
    out.append_ascii(" } </STYLE>");
    return;
  }
  out.append_ascii(
      "<STYLE type=\"text/css\"> BODY { padding: 0px 0px 80px 80px; margin: 0px 0px 0px 0px; "
      "font: 8pt \"MS Shell Dlg\", \"MS Sans Serif\", Arial, Helvetica, sans-serif; color: #000000; "
      "background-color: #e4dfc8 } </STYLE>");
}

void write_text(HtmlOut& out, int text_id) { out.append_escaped(uitext::get_text(text_id)); }

// "<CENTER>" with the sheet's title and, in bold, the person's name.
void write_title_start(HtmlOut& out, const std::u16string& name) {
  out.append_ascii("<CENTER><B><FONT size=\"4\">");
  write_text(out, txt::kPageFamilyGroupSheet);
  out.append_ascii("</FONT></B></CENTER></P><P><CENTER><FONT size=\"3\"><B>");
  out.append_escaped(name);
  // The FONT, CENTER and P elements stay open here. The caller may add the partner's name and the
  // marriage and divorce lines, and must then close all three itself.
  out.append_ascii("</B>");
}

// "<BR>Marriage: date, place" when the event has a date or a place.
void write_couple_event(HtmlOut& out, RecordCursors& records, int event_id, int label, int context) {
  // The look-up moves records.events to the event, and the two reads below depend on that
  // position. An id that is not found, such as the 0 left by a couple without a divorce, writes
  // nothing.
  if (!records.find_event(event_id)) return;
  const std::u16string date = date_text_at(records.doc, records.events, "events/event/date");
  const std::u16string place = place_text_at(records.doc, records.events, "events/event/place", context);
  if (date.empty() && place.empty()) return;
  out.append_ascii("<BR>");
  write_text(out, label);
  out.append_ascii(": ");
  out.append_joined(date, ", ", place);
}

// The three cells add up to the 650 pixels of the table opened in append_group_sheet_person (130 +
// 15 + 505). An empty value drops the whole row, so callers pass whatever they read without
// testing it first.
void write_row(HtmlOut& out, int label, const std::u16string& value) {
  if (value.empty()) return;
  out.append_ascii("<TR><TD width=\"130\" align=\"right\" valign=\"top\">");
  write_text(out, label);
  out.append_ascii(":</TD><TD width=\"15\"></TD><TD width=\"505\" align=\"left\">");
  out.append_escaped(value);
  out.append_ascii("</TD></TR>");
}

// "date, place" of a birth or death; either alone when the other is empty.
std::u16string life_event(xml& doc, XmlCursorHandle person, const char* which) {
  // The argument which is the element name, so "born" gives "person/accessories/born/date". The
  // temporary strings built below last until the end of each full statement, which keeps their
  // c_str() valid during the call.
  const std::string base = std::string("person/accessories/") + which;
  std::u16string text = date_text_at(doc, person, (base + "/date").c_str());
  const std::u16string place = place_text_at(doc, person, (base + "/place").c_str(), place::kEventPlace);
  if (!text.empty() && !place.empty()) text += u", ";
  return text + place;
}

// The person's block, his picture looked up by the sheet's rules.
struct Sheet {
  // Held by reference, as are doc and paths, so a Sheet must not outlive the page being built.
  // Only mode and icons are copies.
  HtmlOut& out;
  xml& doc;
  int mode;
  SexIcons icons;
  const HtmlPaths& paths;

  void block(XmlCursorHandle person, XmlCursorHandle partner, int label) {
    append_group_sheet_person(out, doc, person, partner, label, mode, icons,
                              picture_path(doc, person, "person/defpic/rname", mode, paths));
  }
};

}  // namespace

// Walks the list item by item and copies those that differ from the name. With names "Ann Lee,
// Smith, John, Eva" and name "Smith, John", "Ann Lee" is copied, the item at 9 is widened from
// "Smith" to "Smith, John" and skipped, and "Eva" follows, giving "Ann Lee, Eva". An empty name
// removes no item that has text.
std::u16string without_name(std::u16string_view names, std::u16string_view name) {
  constexpr std::u16string_view kSeparator = u", ";
  std::u16string out;
  size_t start = 0;
  while (start <= names.size()) {
    size_t end = names.find(kSeparator, start);
    if (end == std::u16string_view::npos) end = names.size();
    // A name may hold ", " itself: take as many items as it spans.
    size_t item_end = end;
    // While item_end is below the list's size it stands on a separator, so the next search can
    // start just behind it. Widening stops once the span is at least as long as the name or the
    // list ends.
    while (item_end - start < name.size() && item_end < names.size()) {
      const size_t next = names.find(kSeparator, item_end + kSeparator.size());
      item_end = next == std::u16string_view::npos ? names.size() : next;
    }
    if (names.substr(start, item_end - start) == name) {
      end = item_end;
    } else {
      // Only the first item is copied when the widened span does not match, so a name starting at
      // the next item is still found.
      if (!out.empty()) out += kSeparator;
      out += names.substr(start, end - start);
    }
    if (end >= names.size()) break;
    start = end + kSeparator.size();
  }
  return out;
}

// Widths are plain numbers of pixels: Qt's rich text reads no unit in a
// width attribute.
void append_group_sheet_person(HtmlOut& out, xml& doc, XmlCursorHandle person, XmlCursorHandle partner,
                               int label, int mode, const SexIcons& icons, const std::u16string& picture) {
  out.append_ascii(
      "<P><TABLE border=\"0\" align=\"center\"><TR><TD><HR size=\"2\" color=#000000 width=\"800\"></TD></TR>"
      "<TR><TD><TABLE border=\"0\" width=\"800\"><TR><TD width=\"135\" align=\"right\">");
  if (label) write_text(out, label);
  out.append_ascii(":</TD><TD width=\"15\"></TD><TD width=\"665\" align=\"left\"><B>");
  append_sex_icon(out, text_at(doc, person, "person/sex"), mode, icons);
  out.append_escaped(wide_at(doc, person, "person/names/name", kNameChars));
  out.append_ascii(
      "</B></TD></TR></TABLE></TD></TR>"
      "<TR><TD><HR size=\"1\" color=#000000 width=\"800\" ></TD></TR>"
      "<TR><TD><TABLE border=\"0\" width=\"800\"><TR><TD width=\"650\" valign=\"top\">"
      "<TABLE border=\"0\" width=\"650\">");
  // The label also selects the rows: a child's block lists spouses and children, while a partner's
  // block lists parents and "other" spouses.
  const bool child = label == txt::kPageChild;
  write_row(out, txt::kPageBorn, life_event(doc, person, "born"));
  write_row(out, txt::kPageDied, life_event(doc, person, "dead"));
  if (!child) {
    write_row(out, txt::kPageFather, wide_at(doc, person, "person/accessories/father_name", kMaxLongChars));
    write_row(out, txt::kPageMother, wide_at(doc, person, "person/accessories/mother_name", kMaxLongChars));
  }
  // This is a stored text, not a walk over the couples, so the partner has to be removed by name.
  // If he was the only spouse, the text becomes empty and write_row leaves the row out.
  std::u16string spouses = wide_at(doc, person, "person/accessories/couples_names", kMaxLongChars);
  if (partner != xml::kNoCursor) {
    spouses = without_name(spouses, wide_at(doc, partner, "person/names/name", kPartnerNameChars));
  }
  write_row(out, child ? txt::kPageSpouses : txt::kPageOtherSpouses, spouses);
  if (child)
    write_row(out, txt::kPageChildren, wide_at(doc, person, "person/accessories/children_names", kMaxLongChars));
  write_row(out, txt::kPageProfession, wide_at(doc, person, "person/accessories/occupations", kMaxTitleChars));
  // The picture cell is written even without a picture, which keeps the 650 + 150 pixel layout the
  // same in each block.
  out.append_ascii("</TABLE></TD><TD width=\"150\" align=\"right\">");
  if (!picture.empty()) append_picture(out, picture, mode);
  out.append_ascii("</TD></TR></TABLE></TD></TR></TABLE></P>");
}

HtmlResult build_family_group_sheet(xml& doc, int person_id, int mode, const HtmlPaths& paths) {
  RecordCursors records(doc, xml::kNoCursor, xml::kNoCursor, xml::kNoCursor);
  ScopedCursor person(doc);
  // The person gets a cursor of his own because records.persons is moved again for each partner
  // and child below. A non-zero result from open means failure.
  if (!records.find_person(person_id) || person.open(records.persons, "persons/person")) {
    return {HtmlResult::kPersonNotFound, {}, 0};
  }
  const std::vector<ListEntry> couples = list_at(doc, person.handle(), "person/couples/couple");
  const std::vector<ListEntry> children = list_at(doc, person.handle(), "person/children/child");
  // Each child may need one block and each couple two. For 3 children and 1 couple that is (3 + 2)
  // * 16384 + 8192 = 90112 characters, used only when it exceeds kMaxPageChars.
  const size_t limit = std::max(kMaxPageChars, (children.size() + 2 * couples.size()) * kBlockChars + kBaseChars);

  HtmlOut out;
  write_page_start(out);
  write_styles(out, mode);
  out.append_ascii("</HEAD><BODY oncontextmenu=\"return false\"><DIV><P>");
  Sheet sheet{out, doc, mode, icons_of_mode(mode, paths), paths};
  const std::u16string name = wide_at(doc, person.handle(), "person/names/name", kNameChars);
  const std::string_view sex = text_at(doc, person.handle(), "person/sex");
  // The sex is a string_view, so it is copied into a std::string to get the terminated text these
  // tests take. A sex that is neither gives 0, and then the partner has no label either.
  const int own_label = person::is_male(std::string(sex).c_str())     ? txt::kPageHusband
                        : person::is_female(std::string(sex).c_str()) ? txt::kPageWife
                                                                      : 0;
  // Derived from the person's label, without reading the partner's own sex.
  const int partner_label = own_label == txt::kPageHusband ? txt::kPageWife
                            : own_label == txt::kPageWife  ? txt::kPageHusband
                                                           : 0;

  if (couples.empty()) {
    write_title_start(out, name);
    out.append_ascii("</FONT></CENTER></P>");
    sheet.block(person.handle(), xml::kNoCursor, 0);
  }
  for (size_t i = 0; i < couples.size(); ++i) {
    ScopedCursor partner(doc);
    int wedding = 0, divorce = 0;
    // When the couple is not found, the sheet is still written: the partner stays closed, both
    // event ids stay 0, and the child loop below filters nothing out.
    if (couples[i].id && records.find_couple(couples[i].id)) {
      int partner_id = id_at(doc, records.couples, "couples/couple/p1");
      // The person may be stored on either side of the couple, so p2 is taken when p1 is himself.
      if (partner_id == person_id) partner_id = id_at(doc, records.couples, "couples/couple/p2");
      wedding = id_at(doc, records.couples, "couples/couple/wedding");
      divorce = id_at(doc, records.couples, "couples/couple/divorce");
      if (records.find_person(partner_id) && partner.open(records.persons, "persons/person")) partner.release();
    }
    write_title_start(out, name);
    if (partner.is_open()) {
      write_text(out, txt::kPageAnd);
      out.append_ascii("<B>");
      out.append_escaped(wide_at(doc, partner.handle(), "person/names/name", kNameChars));
      out.append_ascii("</B>");
    }
    out.append_ascii("</FONT>");
    write_couple_event(out, records, wedding, txt::kEventTypeMarriage, place::kWeddingPlace);
    write_couple_event(out, records, divorce, txt::kEventTypeDivorce, place::kDivorcePlace);
    out.append_ascii("</CENTER></P>");
    sheet.block(person.handle(), partner.handle(), own_label);
    if (partner.is_open()) sheet.block(partner.handle(), person.handle(), partner_label);
    // A child belongs on this sheet when both partners list him. If the person has children 4, 5,
    // 6 and the partner 5, 6, 9, blocks follow for 5 and 6, in the person's order. Without an open
    // partner, each child of the person is kept.
    const std::vector<ListEntry> partner_children =
        partner.is_open() ? list_at(doc, partner.handle(), "person/children/child") : std::vector<ListEntry>{};
    for (const ListEntry& child : children) {
      if (!child.id) continue;
      if (partner.is_open() && std::none_of(partner_children.begin(), partner_children.end(),
                                            [&](const ListEntry& e) { return e.id == child.id; })) {
        continue;
      }
      ScopedCursor kid(doc);
      if (!records.find_person(child.id) || kid.open(records.persons, "persons/person")) continue;
      sheet.block(kid.handle(), xml::kNoCursor, txt::kPageChild);
    }
    // Opens the paragraph that the next write_title_start closes, as the "<P>" after BODY does for
    // the first sheet. The last sheet is skipped, so no empty page follows it.
    if (i + 1 < couples.size()) out.append_ascii("<P style=\"page-break-before: always\">");
  }
  out.append_ascii("</DIV></BODY></HTML>");
  return finish_page(out, limit);
}

}  // namespace html
