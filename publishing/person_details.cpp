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
    if (count_++ > 0) side_.append_ascii(long_form ? "<DD>" : ", ");
    return side_;
  }
  void flush(PersonPage& page, int heading) {
    if (count_ == 0) return;
    page.heading(heading);
    page.out.append_ascii("<DD>");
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

// The events a list of the person names, found, in order; the events
// cursor stands on each in turn while f runs.
template <typename F>
void for_each_listed_event(PersonPage& page, const char* list, F&& f) {
  for (const ListEntry& e : list_at(page.own.doc, page.person, list)) {
    if (e.id && page.own.find_event(e.id)) f(page.own.doc, page.own.events);
  }
}

}  // namespace

void write_addresses(PersonPage& page) {
  if (!page.full()) {
    const std::u16string cities = wide_at(page.own.doc, page.person, "person/accessories/cities_names", kMaxLongChars);
    if (cities.empty()) return;
    page.heading(txt::kPageAddresses);
    page.out.append_ascii("<DD>");
    page.out.append_escaped(cities);
    return;
  }
  EntryList entries;
  for_each_listed_event(page, "person/residences/residence", [&](xml& doc, XmlCursorHandle ev) {
    const std::u16string date = date_text_at(doc, ev, "events/event/date");
    const std::u16string place = place_text_at(doc, ev, "events/event/place", place::kResidence);
    const std::u16string note = wide_at(doc, ev, "events/event/note", kMaxLongChars);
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
  for_each_listed_event(page, "person/schools/school", [&](xml& doc, XmlCursorHandle ev) {
    PlaceValue place;
    place::read_value(doc, ev, "events/event/place", &place);
    const std::u16string name = cut(place.part_or_empty(PlaceValue::kPlaceName), kMaxPlaceChars);
    const std::u16string text = format_place(place, place::kSchool);
    const std::u16string note = wide_at(doc, ev, "events/event/note", kMaxLongChars);
    if (page.full() && (!name.empty() || !text.empty() || !note.empty())) {
      HtmlOut& out = entries.next(true);
      append_date_prefix(out, date_text_at(doc, ev, "events/event/date"));
      out.append_escaped(name);
      if (!text.empty()) {
        if (!name.empty()) out.append_ascii(", ");
        out.append_escaped(text);
      }
      if (!note.empty()) append_note_detail(out, page.mode, note);
      return;
    }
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
  for_each_listed_event(page, "person/occupations/occupation", [&](xml& doc, XmlCursorHandle ev) {
    const std::u16string occupation = wide_at(doc, ev, "events/event/occupation", kMaxTitleChars);
    PlaceValue place;
    place::read_value(doc, ev, "events/event/place", &place);
    const std::u16string name = cut(place.part_or_empty(PlaceValue::kPlaceName), kMaxPlaceChars);
    const std::u16string city = cut(place.part_or_empty(PlaceValue::kCity), kMaxPlaceChars);
    const std::u16string text = format_place(place, place::kWorkplace);
    const std::u16string note = wide_at(doc, ev, "events/event/note", kMaxLongChars);
    if (page.full() && (!occupation.empty() || !name.empty() || !text.empty() || !note.empty())) {
      HtmlOut& out = entries.next(true);
      append_date_prefix(out, date_text_at(doc, ev, "events/event/date"));
      out.append_escaped(occupation);
      if (!name.empty()) {
        if (!occupation.empty()) out.append_ascii(", ");
        out.append_escaped(name);
      }
      if (!text.empty()) {
        if (!occupation.empty() || !name.empty()) out.append_ascii(", ");
        out.append_escaped(text);
      }
      if (!note.empty()) append_note_detail(out, page.mode, note);
      return;
    }
    if (occupation.empty() && name.empty() && city.empty()) return;
    HtmlOut& out = entries.next(false);
    out.append_escaped(occupation);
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

void write_attributes(PersonPage& page, const char* list, int heading) {
  xml& doc = page.own.doc;
  if (count_at(doc, page.person, list) == 0) return;
  page.heading(heading);
  const std::string type_path = std::string(list) + "/type";
  const std::string title_path = std::string(list) + "/title";
  for_each_at(doc, page.person, list, [&](XmlCursorHandle c) {
    page.out.append_ascii("<DD>");
    const std::string_view type = text_at(doc, c, type_path.c_str());
    std::u16string label;
    if (!type.empty()) {
      const int id = lookup::event_tag_text_id(std::string(type).c_str());
      // A type the table does not know shows as it is stored.
      label = id > 0 ? uitext::get_text(id) : cut(strutil::utf8_to_wide(type), kMaxTitleChars);
    } else {
      label = wide_at(doc, c, title_path.c_str(), kMaxTitleChars);
    }
    if (!label.empty()) {
      page.out.append_ascii("<I>");
      page.out.append_escaped(label);
      page.out.append_ascii("</I>: ");
    }
    page.out.append_escaped(wide_at(doc, c, list, 400));
  });
}

void write_illnesses(PersonPage& page) {
  if (count_at(page.own.doc, page.person, "person/illnesses/illness") == 0) return;
  page.heading(txt::kIllnesses);
  for_each_listed_event(page, "person/illnesses/illness", [&](xml& doc, XmlCursorHandle ev) {
    const std::u16string date = date_text_at(doc, ev, "events/event/date");
    const std::u16string illness = wide_at(doc, ev, "events/event/illness", 400);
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
  xml& doc = page.own.doc;
  if (count_at(doc, page.person, "person/files/file") == 0) return;
  page.heading(txt::kFiles);
  for_each_at(doc, page.person, "person/files/file", [&](XmlCursorHandle c) {
    page.out.append_ascii("<DD>");
    page.out.append_escaped(wide_at(doc, c, "person/files/file/title", 80));
    page.out.append_ascii(" ( ");
    append_file_link(page.out, flag_at(doc, c, "person/files/file/rname/virtual"),
                     wide_at(doc, c, "person/files/file/rname", 1024));
    page.out.append_ascii(" ) ");
  });
}

void write_note(PersonPage& page) {
  if (!page.full()) page.out.append_ascii("</DL>");
  const std::u16string note = wide_at(page.own.doc, page.person, "person/note", kMaxLongChars);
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
