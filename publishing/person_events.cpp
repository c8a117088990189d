// The events of the person page in the order of his life, each with its
// place, its detail by type and its note, and on a published page its
// documents and sources.
#include <climits>
#include <functional>
#include <unordered_map>

#include "model/chronology.h"
#include "model/event_links.h"
#include "model/lookup.h"
#include "model/place_value.h"
#include "publishing/person_page.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "texts/text_ids.h"
#include "texts/uitext.h"

namespace html {

namespace {

// Type text ids with a detail line.

// Copies the person's events into the working document: those his events
// list names, or without one every event that links him.
int copy_events(PersonPage& page, xml& events) {
  xml& doc = page.own.doc;
  int copied = 0;
  auto copy_current = [&](XmlCursorHandle from) {
    if (events.append(0, "events/event") || events.copy(0, "events/event", doc, from, "events/event")) return;
    ++copied;
  };
  if (doc.exists(page.person, "person/events")) {
    for (const ListEntry& e : list_at(doc, page.person, "person/events/event")) {
      if (e.id && page.own.find_event(e.id)) copy_current(page.own.events);
    }
    return copied;
  }
  const int self = id_at(doc, page.person, "person/id");
  const std::string value = std::to_string(self);
  KeepLastError keep;
  // The events that may link him, found without a walk in an open database.
  family::for_each_linked_event(doc, family::kEventPlinks, self, [&](XmlCursorHandle ev) {
    XmlCursorHandle link = xml::kNoCursor;
    if (doc.clone_cursor(&link, ev)) return 0;
    ScopedCursor scoped(doc, link);
    // A link's text is the linked person's id.
    if (doc.find(link, "events/event/plinks/plink", nullptr, value.c_str()) == 0) copy_current(ev);
    return 0;
  });
  return copied;
}

// Copies the couples the person lists into the working document, each
// found by its id: the chronology reads every couple it is given, and the
// whole database's would make each page cost as much as all of them.
// The number copied.
int copy_couples(PersonPage& page, xml& couples) {
  xml& doc = page.own.doc;
  const std::vector<ListEntry> listed = list_at(doc, page.person, "person/couples/couple");
  if (listed.empty() || couples.create(nullptr, "couples")) return 0;
  int copied = 0;
  for (const ListEntry& c : listed) {
    if (!c.id || !page.own.find_couple(c.id)) continue;
    if (couples.append(0, "couples/couple") ||
        couples.copy(0, "couples/couple", doc, page.own.couples, "couples/couple"))
      continue;
    ++copied;
  }
  return copied;
}

// Gives every copy its place in the person's chronology and sorts them by
// it; events the chronology does not list go last.
void sort_by_chronology(PersonPage& page, xml& events) {
  ChronologyList chronology;
  xml couples;
  XmlCursorHandle events_root = xml::kNoCursor;
  XmlCursorHandle couples_root = xml::kNoCursor;
  {
    KeepLastError keep;
    if (copy_couples(page, couples) && couples.open_cursor(&couples_root, 0, "couples")) couples_root = xml::kNoCursor;
    if (events.open_cursor(&events_root, 0, "events")) return;
  }
  ScopedCursor scoped_root(events, events_root);
  ScopedCursor scoped_couples(couples, couples_root);
  if (chronology::build(&chronology, page.own.doc, page.person, couples, couples_root, events, events_root,
                        page.graph)) {
    chronology.entries.clear();
  }
  std::unordered_map<int, int> keys;
  for (const ChronologyEntry& e : chronology.entries) keys.emplace(e.event_id, e.date_key);
  for_each_at(events, events_root, "events/event", [&](XmlCursorHandle ev) {
    const auto key = keys.find(id_at(events, ev, "events/event/id"));
    if (events.set_int(ev, "events/event/sort", key == keys.end() ? INT_MAX : key->second)) return;
  });
  KeepLastError keep;
  if (events.sort(events_root, "events/event", "sort", xml::kSortNumeric)) return;
}

// The detail of the event's type, and its label (0 for none).
std::u16string detail_of(xml& events, XmlCursorHandle ev, int type, int* label) {
  *label = 0;
  switch (type) {
    case txt::kEventTypeBaptism:
    case txt::kEventTypeChristening:
      *label = txt::kGodparents;
      return wide_at(events, ev, "events/event/godparents", kMaxLongChars);
    case txt::kEventTypeDeath:
      return wide_at(events, ev, "events/event/cause", kMaxLongChars);
    case txt::kEventTypeMarriage:
      *label = txt::kMarriageWitnesses;
      return wide_at(events, ev, "events/event/mwitnesses", kMaxLongChars);
    case txt::kEventTypeEducation:
      return wide_at(events, ev, "events/event/qualification", kMaxLongChars);
    case txt::kEventTypeIllness: {
      std::u16string text = wide_at(events, ev, "events/event/illness", kMaxLongChars);
      const std::u16string agency = wide_at(events, ev, "events/event/agnc", kMaxLongChars);
      if (!text.empty() && !agency.empty()) text += u',';
      return text + agency;
    }
    case txt::kEventTypeOccupation:
      return wide_at(events, ev, "events/event/occupation", kMaxLongChars);
    case txt::kEventTypeResidence:
      return place_text_at(events, ev, "events/event/place", place::kResidence);
    default:
      return {};
  }
}

// The text of a type keyword through its table, else the keyword itself.
std::u16string type_text(int text_id, std::string_view stored) {
  if (text_id > 0) return uitext::get_text(text_id);
  return cut(strutil::utf8_to_wide(stored), kMaxTitleChars);
}

void write_documents(PersonPage& page, xml& events, XmlCursorHandle ev) {
  HtmlOut& out = page.out;
  for_each_at(events, ev, "events/event/docs/doc", [&](XmlCursorHandle d) {
    append_detail_tag(out, page.mode);
    out.append_raw(u"\u2022 ");
    out.append_escaped(wide_at(events, d, "events/event/docs/doc/title", 80));
    out.append_ascii(" ( ");
    append_file_link(out, flag_at(events, d, "events/event/docs/doc/rname/virtual"),
                     wide_at(events, d, "events/event/docs/doc/rname", 1024));
    out.append_ascii(" ) ");
  });
}

// Pieces joined by ", ", the empty ones left out.
class Joined {
 public:
  explicit Joined(HtmlOut& out) : out_(out) {}
  void add(std::u16string_view text, std::string_view prefix = {}) {
    if (text.empty()) return;
    if (any_) out_.append_ascii(", ");
    out_.append_ascii(prefix);
    out_.append_escaped(text);
    any_ = true;
  }

 private:
  HtmlOut& out_;
  bool any_ = false;
};

void write_source_line(PersonPage& page, const std::function<void(Joined&)>& pieces) {
  HtmlOut line;
  Joined joined(line);
  pieces(joined);
  if (line.size() == 0) return;
  append_source_detail_tag(page.out, page.mode);
  page.out.append_raw(line.text());
}

void write_sources(PersonPage& page, xml& events, XmlCursorHandle ev) {
  HtmlOut& out = page.out;
  const char* base = "events/event/sources/source";
  auto at = [&](XmlCursorHandle s, const char* leaf, size_t max) {
    return wide_at(events, s, (std::string(base) + "/" + leaf).c_str(), max);
  };
  for_each_at(events, ev, base, [&](XmlCursorHandle s) {
    append_detail_tag(out, page.mode);
    out.append_raw(u"\u2022 ");
    out.append_ascii("<I>");
    page.text(txt::kSource);
    out.append_ascii(": </I>");
    out.append_escaped(at(s, "title", 80));
    const std::string_view type = text_at(events, s, "events/event/sources/source/type");
    const std::u16string type_shown =
        type.empty() ? std::u16string() : type_text(lookup::source_type_text_id(std::string(type).c_str()), type);
    if (!type_shown.empty()) {
      out.append_ascii(" /");
      out.append_escaped(type_shown);
      out.append_ascii("/ ");
    }
    const std::u16string rname = at(s, "rname", 1024);
    if (!rname.empty()) {
      out.append_ascii(" ( ");
      append_file_link(out, flag_at(events, s, "events/event/sources/source/rname/virtual"), rname);
      out.append_ascii(" ) ");
    }
    write_source_line(page, [&](Joined& j) {
      j.add(at(s, "author", kMaxLongChars));
      j.add(at(s, "publ", kMaxLongChars));
      j.add(at(s, "page", kMaxLongChars), "pp. ");
    });
    const std::u16string citation = at(s, "citation", kMaxLongChars);
    if (!citation.empty()) {
      append_source_detail_tag(out, page.mode);
      out.append_ascii("\"");
      out.append_escaped(citation);
      out.append_ascii("\"");
    }
    const std::u16string note = at(s, "note", kMaxLongChars);
    if (!note.empty()) {
      append_source_detail_tag(out, page.mode);
      append_quoted_note(out, note);
    }
    write_source_line(page, [&](Joined& j) {
      j.add(at(s, "repo/name", kMaxLongChars));
      j.add(place_text_at(events, s, "events/event/sources/source/repo/address", place::kResidence));
      j.add(at(s, "repo/phone", kMaxLongChars));
      j.add(at(s, "repo/email", kMaxLongChars));
    });
    write_source_line(page, [&](Joined& j) {
      const std::string_view media = text_at(events, s, "events/event/sources/source/repo/media");
      if (!media.empty()) j.add(type_text(lookup::media_type_text_id(std::string(media).c_str()), media));
      j.add(at(s, "repo/caln", kMaxLongChars));
    });
    const std::u16string repo_note = at(s, "repo/note", kMaxLongChars);
    if (!repo_note.empty()) {
      append_source_detail_tag(out, page.mode);
      append_quoted_note(out, repo_note);
    }
  });
}

void write_event(PersonPage& page, xml& events, XmlCursorHandle ev) {
  HtmlOut& out = page.out;
  const std::string_view tag = text_at(events, ev, "events/event/type");
  const int type = lookup::event_tag_text_id(std::string(tag).c_str());
  out.append_ascii("<DD>");
  // The colon parts the date from the event; an event without a date
  // starts with its name.
  const std::u16string date = date_text_at(events, ev, "events/event/date");
  if (!date.empty()) {
    out.append_escaped(date);
    out.append_ascii(": ");
  }
  out.append_ascii("<I>");
  out.append_escaped(type > 0 ? uitext::get_text(type) : wide_at(events, ev, "events/event/title", kMaxTitleChars));
  const std::u16string arg = wide_at(events, ev, "events/event/arg", 482);
  if (!arg.empty()) {
    out.append_raw(u" \u2014 ");
    out.append_escaped(arg);
  }
  out.append_ascii("</I>");
  const std::u16string place = place_text_at(events, ev, "events/event/place", place::kEventPlace);
  if (!place.empty() && tag != "RESI" && tag != "ADDR") {
    append_detail_tag(out, page.mode);
    out.append_escaped(place);
  }
  int label = 0;
  const std::u16string detail = detail_of(events, ev, type, &label);
  if (!detail.empty()) {
    append_detail_tag(out, page.mode);
    if (label) {
      out.append_ascii("<I>");
      page.text(label);
      out.append_ascii("</I>: ");
    }
    out.append_escaped(detail);
  }
  const std::u16string note = wide_at(events, ev, "events/event/note", kMaxLongChars);
  if (!note.empty() && page.note_fits(note.size())) {
    append_detail_tag(out, page.mode);
    append_quoted_note(out, note);
  }
  if (page.mode == kPublishedPage) {
    write_documents(page, events, ev);
    write_sources(page, events, ev);
  }
}

}  // namespace

void write_events(PersonPage& page) {
  xml events;
  if (events.create(nullptr, "events")) return;
  if (copy_events(page, events) == 0) return;
  sort_by_chronology(page, events);
  page.heading(txt::kPersonEvents);
  XmlCursorHandle root = xml::kNoCursor;
  if (events.open_cursor(&root, 0, "events")) return;
  ScopedCursor scoped(events, root);
  for_each_at(events, root, "events/event", [&](XmlCursorHandle ev) { write_event(page, events, ev); });
}

}  // namespace html
