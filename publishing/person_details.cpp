// The person page's addresses, schools and workplaces, physical
// description, illnesses, other attributes, files and note.
#include "model/lookup.h"
#include "model/place_value.h"
#include "publishing/person_page.h"
#include "store/strutil.h"
#include "texts/text_ids.h"
#include "texts/uitext.h"

namespace html {

namespace {

// The entries of the addresses, schools or workplaces, collected before
// their heading is known to be needed.
class EntryList {
 public:
  // Starts an entry: long entries are separated by "<DD>", short ones by
  // ", ".
  HtmlOut& next(bool long_form) {
    // Starting an entry also counts it, and flush writes the heading for any count above 0. Call
    // this only once the event is known to have something to show, or an empty entry and its
    // separator appear.
    if (count_++ > 0) side_.append_ascii(long_form ? "<DD>" : ", ");
    return side_;
  }
  void flush(PersonPage& page, int heading) {
    if (count_ == 0) return;
    page.heading(heading);
    page.out.append_ascii("<DD>");
    // The collected text is finished markup, escaped when its pieces were added, so it goes in
    // raw; escaping it again would show the tags as text.
    page.out.append_raw(side_.text());
  }

 private:
  HtmlOut side_;
  int count_ = 0;
};

// The event's note as a detail line between guillemets.
void append_note_detail(HtmlOut& out, int mode, std::u16string_view note) {
  append_detail_tag(out, mode);
  append_quoted_note(out, note);
}

// "date " when there is a date.
void append_date_prefix(HtmlOut& out, const std::u16string& date) {
  if (date.empty()) return;
  out.append_escaped(date);
  out.append_ascii(" ");
}

// The events a list of the person names, found, in order.
template <typename F>
void for_each_listed_event(PersonPage& page, std::string_view list, std::string_view entry, F&& f) {
  for_each_child(child_of(page.person, list), entry, [&](const XmlNode* e) {
    const int id = id_of(e);
    // An entry without an id is not looked up, and one whose event is not found is passed over, so
    // callers are only handed existing events.
    const XmlNode* event = id ? page.own.event(id) : nullptr;
    if (event) f(event);
  });
}

}  // namespace

void write_addresses(PersonPage& page) {
  // Outside the full modes the cities come ready as one text from the person's accessories, and
  // the residence events are not read at all.
  if (!page.full()) {
    const std::u16string cities = wide_of(node_at(page.person, {"accessories", "cities_names"}), kMaxLongChars);
    if (cities.empty()) return;
    page.heading(txt::kPageAddresses);
    page.out.append_ascii("<DD>");
    page.out.append_escaped(cities);
    return;
  }
  EntryList entries;
  for_each_listed_event(page, "residences", "residence", [&](const XmlNode* ev) {
    const std::u16string date = date_text_of(child_of(ev, "date"));
    const std::u16string place = place_text_of(child_of(ev, "place"), place::kResidence);
    const std::u16string note = wide_of(child_of(ev, "note"), kMaxLongChars);
    // A date alone makes no entry. The test stands before next(), so a skipped residence leaves
    // neither a separator nor a count behind.
    if (place.empty() && note.empty()) return;
    HtmlOut& out = entries.next(true);
    append_date_prefix(out, date);
    out.append_escaped(place);
    if (!note.empty()) append_note_detail(out, page.mode, note);
  });
  entries.flush(page, txt::kPageAddresses);
}

void write_schools(PersonPage& page) {
  EntryList entries;
  for_each_listed_event(page, "schools", "school", [&](const XmlNode* ev) {
    const PlaceValue place = place_of(child_of(ev, "place"));
    const std::u16string name = cut(place.part_or_empty(PlaceValue::kPlaceName), kMaxPlaceChars);
    const std::u16string text = format_place(place, place::kSchool);
    const std::u16string note = wide_of(child_of(ev, "note"), kMaxLongChars);
    // In the full modes an event gets past this block only when name, place text and note are all
    // empty; its date does not count. Outside them each event takes the short form below.
    if (page.full() && (!name.empty() || !text.empty() || !note.empty())) {
      HtmlOut& out = entries.next(true);
      append_date_prefix(out, date_text_of(child_of(ev, "date")));
      out.append_escaped(name);
      if (!text.empty()) {
        if (!name.empty()) out.append_ascii(", ");
        out.append_escaped(text);
      }
      if (!note.empty()) append_note_detail(out, page.mode, note);
      return;
    }
    // The short form has name and city only, without date or note, and entries run on in one line:
    // "North School (Bern), South School (Basel)".
    const std::u16string city = cut(place.part_or_empty(PlaceValue::kCity), kMaxPlaceChars);
    if (name.empty() && city.empty()) return;
    HtmlOut& out = entries.next(false);
    out.append_escaped(name);
    if (!city.empty()) {
      out.append_ascii(" (");
      out.append_escaped(city);
      out.append_ascii(")");
    }
  });
  entries.flush(page, txt::kPageSchools);
}

void write_workplaces(PersonPage& page) {
  EntryList entries;
  for_each_listed_event(page, "occupations", "occupation", [&](const XmlNode* ev) {
    const std::u16string occupation = wide_of(child_of(ev, "occupation"), kMaxTitleChars);
    const PlaceValue place = place_of(child_of(ev, "place"));
    const std::u16string name = cut(place.part_or_empty(PlaceValue::kPlaceName), kMaxPlaceChars);
    const std::u16string city = cut(place.part_or_empty(PlaceValue::kCity), kMaxPlaceChars);
    const std::u16string text = format_place(place, place::kWorkplace);
    const std::u16string note = wide_of(child_of(ev, "note"), kMaxLongChars);
    // Works as in write_schools, with the occupation as a further piece that is enough on its own
    // to make an entry.
    if (page.full() && (!occupation.empty() || !name.empty() || !text.empty() || !note.empty())) {
      HtmlOut& out = entries.next(true);
      append_date_prefix(out, date_text_of(child_of(ev, "date")));
      out.append_escaped(occupation);
      if (!name.empty()) {
        if (!occupation.empty()) out.append_ascii(", ");
        out.append_escaped(name);
      }
      if (!text.empty()) {
        // The comma depends on whether either earlier piece was written: occupation "Teacher" with
        // no name and the text "Bern" gives "Teacher, Bern", with no doubled or leading comma.
        if (!occupation.empty() || !name.empty()) out.append_ascii(", ");
        out.append_escaped(text);
      }
      if (!note.empty()) append_note_detail(out, page.mode, note);
      return;
    }
    if (occupation.empty() && name.empty() && city.empty()) return;
    HtmlOut& out = entries.next(false);
    out.append_escaped(occupation);
    // The parentheses open for a name or a city and the inner comma needs both: "Teacher (North
    // School, Bern)", "Teacher (Bern)", or "Teacher" alone.
    if (!name.empty() || !city.empty()) {
      out.append_ascii(" (");
      out.append_escaped(name);
      if (!name.empty() && !city.empty()) out.append_ascii(", ");
      out.append_escaped(city);
      out.append_ascii(")");
    }
  });
  entries.flush(page, txt::kPageWorkplaces);
}

void write_attributes(PersonPage& page, std::string_view list, std::string_view entry, int heading) {
  const XmlNode* entries = child_of(page.person, list);
  // Looks for a first entry before anything is written, so a person without such attributes gets
  // no heading.
  if (!child_of(entries, entry)) return;
  page.heading(heading);
  for_each_child(entries, entry, [&](const XmlNode* c) {
    page.out.append_ascii("<DD>");
    const std::string_view type = text_of(child_of(c, "type"));
    std::u16string label;
    if (!type.empty()) {
      // The lookup takes a C string, and a string_view need not end in a zero, hence the copy into
      // a std::string.
      const int id = lookup::event_tag_text_id(std::string(type).c_str());
      // A type the table does not know shows as it is stored.
      label = id > 0 ? uitext::get_text(id) : cut(strutil::utf8_to_wide(type), kMaxTitleChars);
    } else {
      // The entry's own title is read only when it has no type; a stored type wins even if a title
      // stands beside it.
      label = wide_of(child_of(c, "title"), kMaxTitleChars);
    }
    if (!label.empty()) {
      page.out.append_ascii("<I>");
      page.out.append_escaped(label);
      page.out.append_ascii("</I>: ");
    }
    // The value is the text of the entry node itself, while type and title are children of it. It
    // is written even after an empty label, then without the colon.
    page.out.append_escaped(wide_of(c, 400));
  });
}

void write_illnesses(PersonPage& page) {
  // The heading depends on the list naming an illness, not on what the event records hold, because
  // it is written before they are read.
  if (!node_at(page.person, {"illnesses", "illness"})) return;
  page.heading(txt::kIllnesses);
  for_each_listed_event(page, "illnesses", "illness", [&](const XmlNode* ev) {
    const std::u16string date = date_text_of(child_of(ev, "date"));
    const std::u16string illness = wide_of(child_of(ev, "illness"), 400);
    // Either piece is enough for a line; an event with neither is passed over before its "<DD>" is
    // written.
    if (date.empty() && illness.empty()) return;
    page.out.append_ascii("<DD>");
    if (!date.empty()) {
      page.out.append_escaped(date);
      page.out.append_ascii(": ");
    }
    page.out.append_escaped(illness);
  });
}

void write_files(PersonPage& page) {
  const XmlNode* files = child_of(page.person, "files");
  if (!child_of(files, "file")) return;
  page.heading(txt::kFiles);
  for_each_child(files, "file", [&](const XmlNode* c) {
    page.out.append_ascii("<DD>");
    page.out.append_escaped(wide_of(child_of(c, "title"), 80));
    page.out.append_ascii(" ( ");
    const XmlNode* rname = child_of(c, "rname");
    // The store name node does two jobs: its own text is the path, and its "virtual" child tells
    // append_file_link to keep that path as it stands.
    append_file_link(page.out, flag_of(child_of(rname, "virtual")), wide_of(rname, 1024));
    page.out.append_ascii(" ) ");
  });
}

void write_note(PersonPage& page) {
  // The list is closed exactly once in each mode, whether or not there is a note. In mode 1 it
  // closes first and the note follows as plain text without a heading; in the full modes the note
  // is the last item inside it. Whatever belongs in the list has to be written before this call.
  if (!page.full()) page.out.append_ascii("</DL>");
  const std::u16string note = wide_of(child_of(page.person, "note"), kMaxLongChars);
  // A note of blanks and breaks is ruled out first, so note_fits is asked only about a note that
  // would really be written. The size given is that of the note before escaping.
  if (has_content(note) && page.note_fits(note.size())) {
    if (page.full()) {
      page.heading(txt::kSourceNote);
      page.out.append_ascii("<DD>");
    }
    append_multiline(page.out, note);
  }
  if (page.full()) page.out.append_ascii("</DL>");
}

}  // namespace html
