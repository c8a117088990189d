// The person page: its frame, head and header block; the sections are in
// person_relatives.cpp, person_details.cpp and person_events.cpp.
#include "publishing/person_html.h"

#include <optional>

#include "model/family.h"
#include "model/lookup.h"
#include "model/schema.h"
#include "publishing/page_frame.h"
#include "publishing/person_page.h"
#include "texts/text_ids.h"
#include "texts/uitext.h"

namespace html {

// Qt's rich text knows no padding on list items: its own block indent
// (which browsers ignore) indents the line there.
void append_detail_tag(HtmlOut& out, int mode) {
  // In the information pane (mode 1) neither test holds and no tag is written, so a detail simply
  // continues its line.
  if (mode == kPersonSheet) out.append_ascii("<DD style=\"padding-left: 150px; -qt-block-indent: 2;\">");
  if (mode == kPublishedPage) out.append_ascii("<DD style=\"padding-left: 130px; -qt-block-indent: 2;\">");
}

void append_source_detail_tag(HtmlOut& out, int mode) {
  if (mode == kPublishedPage) out.append_ascii("<DD style=\"padding-left: 150px; -qt-block-indent: 3;\">");
}

// The DT is left open, as HTML 4 allows: the next DT or DD ends it, so entries can follow
// directly.
void PersonPage::heading(int text_id) {
  out.append_ascii("<DT>");
  text(text_id);
}

void PersonPage::text(int text_id) { out.append_escaped(uitext::get_text(text_id)); }

// With the limit of 655360 the right side is 1310722, so page and note together may reach 655296
// units (2 x 655296 + 128 = 1310720), and 655297 is refused. Ask before appending the note, since
// the size of the page so far is part of the sum.
bool PersonPage::note_fits(size_t note_chars) const {
  // In bytes: end + 2 x note + 128 before the end of a buffer of the limit
  // plus its terminator.
  return 2 * (out.size() + note_chars) + 128 < 2 * (kMaxPageChars + 1);
}

bool is_natural(const std::string& type) { return type.empty() || type == schema::kBiological; }

std::u16string relation_text(const std::string& type, int contexts) {
  const int id = lookup::relation_text_id(type.c_str(), contexts);
  return id > 0 ? uitext::get_text(id) : std::u16string();
}

// Leaves HEAD open: the caller adds its styles, then closes HEAD and opens BODY.
void write_page_start(HtmlOut& out) {
  out.append_ascii(
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">"
      "<HTML><HEAD><META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");
}

// The site paths have to agree with where resource_path puts the icons: "_Male.bmp" goes to
// "_/_m/_ma/_Male.bmp" below the folder that also holds the person pages.
SexIcons icons_of_mode(int mode, const HtmlPaths& paths) {
  if (mode == kPublishedPage) return {kSiteMaleIcon, kSiteFemaleIcon};
  return {paths.male_icon, paths.female_icon};
}

namespace {

std::u16string picture_of(const std::u16string& rname, int mode, const HtmlPaths& paths) {
  // Without this an empty name would become the path of the folder itself, and the header block's
  // test for an empty path would not catch it.
  if (rname.empty()) return {};
  // A published page refers to the copy beside it in the site.
  if (mode == kPublishedPage) return rname;
  const std::u16string& store = paths.mmfiles_dir;
  if (store.empty()) return rname;
  std::u16string path = store;
  if (path.back() != u'/' && path.back() != u'\\') path += u'/';
  path += rname;
  return path;
}

}  // namespace

std::u16string picture_path(xml& doc, XmlCursorHandle cursor, const char* rname_path, int mode,
                            const HtmlPaths& paths) {
  return picture_of(wide_at(doc, cursor, rname_path, kMaxLongChars), mode, paths);
}

std::u16string picture_path(const XmlNode* rname, int mode, const HtmlPaths& paths) {
  return picture_of(wide_of(rname, kMaxLongChars), mode, paths);
}

HtmlResult finish_page(HtmlOut& out, size_t limit) {
  HtmlResult result;
  // A page of exactly the limit passes. A longer one is refused whole, with a message id in place
  // of the text, not cut.
  if (out.size() > limit) {
    result.status = HtmlResult::kTooLarge;
    result.error_text_id = kPageTooLargeText;
    return result;
  }
  result.page = out.take();
  return result;
}

namespace {

constexpr char kStyleInfoPane[] =
    "<STYLE type=\"text/css\"> BODY { padding: 0px 0px 0px 0px; margin: 0px 0px 0px 0px; "
    "font: 8pt \"MS Shell Dlg\", \"MS Sans Serif\", Arial, sans-serif; color: #000000; "
    "background-color: #e4dfc8 } </STYLE>"
    "<STYLE type=\"text/css\"> .MENU { color: #000066; text-decoration: none } </STYLE>"
    "<STYLE type=\"text/css\"> .MENU:hover { color: blue; text-decoration: underline } </STYLE>";
constexpr char kStyleSheet[] =
    "<STYLE type=\"text/css\"> BODY { padding: 0px 0px 0px 0px; margin: 0px 0px 0px 0px; "
    "font: 11pt \"Times New Roman\", Arial, serif; color: #000000; background-color: #ffffff } </STYLE>";
constexpr char kStylePublished[] =
    "<STYLE type=\"text/css\"> BODY { padding: 0px 0px 0px 0px; margin: 20px 50px 20px 50px; "
    "font: 10pt Arial, \"Times New Roman\", sans-serif; color: #000000; background-color: #e4dfc8 } </STYLE>";
// The inline padding of the detail tags overrides the 100 pixels given to DD here: 150 in the
// person sheet, 130 in a published page. That difference sets a detail line further in than its
// entry.
constexpr char kStyleLists[] =
    "<STYLE type=\"text/css\"> DT { padding-left: 40px; text-decoration: underline; font-style: italic } "
    "</STYLE>"
    "<STYLE type=\"text/css\"> DD { padding-left: 100px } </STYLE>";

void write_styles(HtmlOut& out, int mode) {
  // The pane gets no list styles, so DT and DD keep the look the viewer gives them.
  if (mode == kInfoPane) {
    out.append_ascii(kStyleInfoPane);
    return;
  }
  out.append_ascii(mode == kPublishedPage ? kStylePublished : kStyleSheet);
  out.append_ascii(kStyleLists);
}

void write_header_block(PersonPage& page, const HtmlPaths& paths) {
  HtmlOut& out = page.out;
  const XmlNode* p = page.person;
  out.append_ascii("<CENTER>");
  const std::u16string picture = picture_path(node_at(p, {"defpic", "rname"}), page.mode, paths);
  if (!picture.empty()) {
    append_picture(out, picture, page.mode);
    out.append_ascii("<BR>");
  }
  if (page.full()) out.append_ascii("<BR>");
  const XmlNode* names = child_of(p, "names");
  const std::u16string name = wide_of(child_of(names, "name"), kMaxNameChars);
  append_sex_icon(out, text_of(child_of(p, "sex")), page.mode, page.icons);
  if (page.full()) {
    out.append_ascii("<B>");
    out.append_escaped(name);
    out.append_ascii("</B>");
    // The walk starts again at the first name, which is already written in bold above; the flag
    // skips it so that only further names get a line.
    bool first = true;
    for_each_child(names, "name", [&](const XmlNode* other) {
      if (first) {
        first = false;
        return;
      }
      out.append_ascii("<BR>");
      out.append_escaped(wide_of(other, kMaxNameChars));
      const std::u16string note = wide_of(child_of(other, "note"), kMaxLongChars);
      if (!note.empty()) {
        out.append_raw(u" \u2014 ");
        append_quoted_note(out, note);
      }
    });
  } else {
    out.append_escaped(name);
  }
  out.append_ascii("<BR>");
  append_life_span(out, p, page.mode, true);
  // Ends the paragraph that build_person_html opened and starts the one it closes after the
  // sections. The DL opened here takes the sections' DT and DD lines.
  out.append_ascii("</CENTER></P><P>");
  if (page.full()) out.append_ascii("<BR>");
  out.append_ascii("<DL>");
}

// write_partners must run before write_children: it fills the partner list and the couple count
// from which the children's markers are made. In the other order the count would still be 0 and no
// child would get a marker.
void write_sections(PersonPage& page) {
  write_parents(page);
  write_siblings(page);
  write_partners(page);
  write_children(page);
  write_addresses(page);
  write_schools(page);
  write_workplaces(page);
  if (page.full()) {
    write_attributes(page, "physds", "physd", txt::kPhysicalDescription);
    write_illnesses(page);
    write_attributes(page, "attrs", "attr", txt::kOtherIndividualAttributes);
    write_events(page);
  }
  if (page.mode == kPublishedPage) write_files(page);
  write_note(page);
}

}  // namespace

HtmlResult build_person_html(xml& doc, int person_id, int mode, const PersonHtmlInputs& in) {
  HtmlOut out;
  // Most pages fit: the page grows without copies.
  out.reserve(4096);
  RecordCursors own(doc, in.persons, in.couples, in.events);
  write_page_start(out);
  write_styles(out, mode);
  out.append_ascii("</HEAD><BODY><P>");

  if (const XmlNode* person = own.person(person_id)) {
    // A published page of selected genera reads the relatives in the
    // whole database, when the person is there.
    std::optional<RecordCursors> full;
    const XmlNode* full_person = nullptr;
    if (mode == kPublishedPage && in.full_doc && in.full_doc != &doc) {
      full.emplace(*in.full_doc, in.full_persons, in.full_couples, in.full_events);
      full_person = full->person(person_id);
      // Dropping the wider document when the person is not in it makes both the relatives and the
      // record they start from come from the page's own document, not one from each.
      if (!full_person) full.reset();
    }
    RecordCursors& relatives = full ? *full : own;
    const XmlNode* relatives_person = full ? full_person : person;
    // The page refers to out, own and full, so these locals must outlive it. The {} and 0 are the
    // partner list and the couple count, which write_partners fills.
    PersonPage page{
        out, mode, icons_of_mode(mode, in.paths), own, person, &relatives, relatives_person, {}, 0, in.graph,
    };
    write_header_block(page, in.paths);
    write_sections(page);
  }
  out.append_ascii("</P></BODY></HTML>");
  return finish_page(out, kMaxPageChars);
}

}  // namespace html
