// The events of the person page in the order of his life, each with its
// place, its detail by type and its note, and on a published page its
// documents and sources.
#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/chronology.h"
#include "model/event_links.h"
#include "model/lookup.h"
#include "model/node_read.h"
#include "model/place_value.h"
#include "publishing/person_page.h"
#include "store/strutil.h"
#include "texts/text_ids.h"
#include "texts/uitext.h"

namespace html {

namespace {

// The person's events: those his events list names, found, in list order,
// or without one every event that links him, in document order.
std::vector<const XmlNode*> person_events(PersonPage& page) {
  std::vector<const XmlNode*> events;
  const XmlNode* list = child_of(page.person, "events");
  if (list) {
    for_each_child(list, "event", [&](const XmlNode* entry) {
      const int id = id_of(entry);
      if (const XmlNode* event = id ? page.own.event(id) : nullptr) events.push_back(event);
    });
    return events;
  }
  // The events that may link him, found without a walk in an open database;
  // a link's text is the linked person's id.
  const int self = id_of(child_of(page.person, "id"));
  const std::string value = std::to_string(self);
  std::vector<const XmlNode*> linked;
  family::linked_events(page.own.doc, family::kEventPlinks, self, &linked);
  for (const XmlNode* event : linked) {
    bool links = false;
    for_each_child(child_of(event, "plinks"), "plink", [&](const XmlNode* plink) {
      if (plink->key_matches(value)) links = true;
    });
    if (links) events.push_back(event);
  }
  return events;
}

// The chronology's view of the person and his couples, read as it reads
// them: list entries as element numbers, couples by the partners of the
// records his list finds.
ChronologyPerson chronology_person(PersonPage& page) {
  const XmlNode* p = page.person;
  ChronologyPerson person;
  person.id = noderead::attr_int_of(child_of(p, "id"));
  auto ids = [&](std::string_view list, std::string_view entry) {
    std::vector<int> out;
    for_each_child(child_of(p, list), entry, [&](const XmlNode* e) { out.push_back(noderead::int_of(e)); });
    return out;
  };
  person.schools = ids("schools", "school");
  person.children = ids("children", "child");
  person.residences = ids("residences", "residence");
  person.occupations = ids("occupations", "occupation");
  person.illnesses = ids("illnesses", "illness");
  for (int id : ids("couples", "couple")) person.couples.push_back({id, 0, 0});
  // The listed couples found by id; the first record of an id gives the
  // partners of every entry naming it.
  for_each_child(child_of(p, "couples"), "couple", [&](const XmlNode* entry) {
    const int listed = id_of(entry);
    const XmlNode* couple = listed ? page.own.couple(listed) : nullptr;
    const int id = couple ? noderead::attr_int_of(child_of(couple, "id")) : 0;
    if (!id) return;
    for (ChronologyPerson::Couple& c : person.couples) {
      if (c.id != id || c.p1 || c.p2) continue;
      c.p1 = noderead::int_of(child_of(couple, "p1"));
      c.p2 = noderead::int_of(child_of(couple, "p2"));
    }
  });
  return person;
}

// The events in the order of the person's chronology; events it does not
// list go last.
void sort_by_chronology(PersonPage& page, std::vector<const XmlNode*>& events) {
  const ChronologyPerson person = chronology_person(page);
  std::vector<ChronologyEntry> entries;
  entries.reserve(events.size());
  for (const XmlNode* event : events) entries.push_back(chronology::event_entry(event, person.id));
  ChronologyList chronology;
  chronology::order(&chronology, person, std::move(entries), page.graph);
  // The key of an id is that of its first entry in the chronology.
  std::vector<std::pair<int, int>> keys;  // id, key
  keys.reserve(chronology.entries.size());
  for (const ChronologyEntry& e : chronology.entries) keys.emplace_back(e.event_id, e.date_key);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  struct Keyed {
    const XmlNode* event;
    bool has_key;
    int key;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(events.size());
  for (const XmlNode* event : events) {
    const int id = id_of(child_of(event, "id"));
    const auto key = std::lower_bound(keys.begin(), keys.end(), id, [](const auto& k, int v) { return k.first < v; });
    Keyed k{event, true, key == keys.end() || key->first != id ? INT_MAX : key->second};
    // A "sort" attribute of the event's own takes no key: its text is the key.
    const XmlNode* own = child_of(event, "sort");
    if (own && own->is_attribute()) {
      const char* text = own->text();
      k.has_key = text && *text;
      k.key = k.has_key ? strutil::read_int(text) : 0;
    }
    keyed.push_back(k);
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (!a.has_key || !b.has_key) return a.has_key && !b.has_key;
    return a.key < b.key;
  });
  for (size_t i = 0; i < keyed.size(); ++i) events[i] = keyed[i].event;
}

// The detail of the event's type, and its label (0 for none).
std::u16string detail_of(const XmlNode* ev, int type, int* label) {
  *label = 0;
  switch (type) {
    case txt::kEventTypeBaptism:
    case txt::kEventTypeChristening:
      *label = txt::kGodparents;
      return wide_of(child_of(ev, "godparents"), kMaxLongChars);
    case txt::kEventTypeDeath:
      return wide_of(child_of(ev, "cause"), kMaxLongChars);
    case txt::kEventTypeMarriage:
      *label = txt::kMarriageWitnesses;
      return wide_of(child_of(ev, "mwitnesses"), kMaxLongChars);
    case txt::kEventTypeEducation:
      return wide_of(child_of(ev, "qualification"), kMaxLongChars);
    case txt::kEventTypeIllness: {
      std::u16string text = wide_of(child_of(ev, "illness"), kMaxLongChars);
      const std::u16string agency = wide_of(child_of(ev, "agnc"), kMaxLongChars);
      if (!text.empty() && !agency.empty()) text += u',';
      return text + agency;
    }
    case txt::kEventTypeOccupation:
      return wide_of(child_of(ev, "occupation"), kMaxLongChars);
    case txt::kEventTypeResidence:
      return place_text_of(child_of(ev, "place"), place::kResidence);
    default:
      return {};
  }
}

// The text of a type keyword through its table, else the keyword itself.
std::u16string type_text(int text_id, std::string_view stored) {
  if (text_id > 0) return uitext::get_text(text_id);
  return cut(strutil::utf8_to_wide(stored), kMaxTitleChars);
}

void write_documents(PersonPage& page, const XmlNode* ev) {
  HtmlOut& out = page.out;
  for_each_child(child_of(ev, "docs"), "doc", [&](const XmlNode* d) {
    append_detail_tag(out, page.mode);
    out.append_raw(u"\u2022 ");
    out.append_escaped(wide_of(child_of(d, "title"), 80));
    out.append_ascii(" ( ");
    const XmlNode* rname = child_of(d, "rname");
    append_file_link(out, flag_of(child_of(rname, "virtual")), wide_of(rname, 1024));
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

void write_sources(PersonPage& page, const XmlNode* ev) {
  HtmlOut& out = page.out;
  auto at = [](const XmlNode* s, std::string_view leaf, size_t max) { return wide_of(child_of(s, leaf), max); };
  for_each_child(child_of(ev, "sources"), "source", [&](const XmlNode* s) {
    const XmlNode* repo = child_of(s, "repo");
    append_detail_tag(out, page.mode);
    out.append_raw(u"\u2022 ");
    out.append_ascii("<I>");
    page.text(txt::kSource);
    out.append_ascii(": </I>");
    out.append_escaped(at(s, "title", 80));
    const std::string_view type = text_of(child_of(s, "type"));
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
      append_file_link(out, flag_of(node_at(s, {"rname", "virtual"})), rname);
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
      j.add(at(repo, "name", kMaxLongChars));
      j.add(place_text_of(child_of(repo, "address"), place::kResidence));
      j.add(at(repo, "phone", kMaxLongChars));
      j.add(at(repo, "email", kMaxLongChars));
    });
    write_source_line(page, [&](Joined& j) {
      const std::string_view media = text_of(child_of(repo, "media"));
      if (!media.empty()) j.add(type_text(lookup::media_type_text_id(std::string(media).c_str()), media));
      j.add(at(repo, "caln", kMaxLongChars));
    });
    const std::u16string repo_note = at(repo, "note", kMaxLongChars);
    if (!repo_note.empty()) {
      append_source_detail_tag(out, page.mode);
      append_quoted_note(out, repo_note);
    }
  });
}

void write_event(PersonPage& page, const XmlNode* ev) {
  HtmlOut& out = page.out;
  const std::string_view tag = text_of(child_of(ev, "type"));
  const int type = lookup::event_tag_text_id(std::string(tag).c_str());
  out.append_ascii("<DD>");
  // The colon parts the date from the event; an event without a date
  // starts with its name.
  const std::u16string date = date_text_of(child_of(ev, "date"));
  if (!date.empty()) {
    out.append_escaped(date);
    out.append_ascii(": ");
  }
  out.append_ascii("<I>");
  out.append_escaped(type > 0 ? uitext::get_text(type) : wide_of(child_of(ev, "title"), kMaxTitleChars));
  const std::u16string arg = wide_of(child_of(ev, "arg"), 482);
  if (!arg.empty()) {
    out.append_raw(u" \u2014 ");
    out.append_escaped(arg);
  }
  out.append_ascii("</I>");
  const std::u16string place = place_text_of(child_of(ev, "place"), place::kEventPlace);
  if (!place.empty() && tag != "RESI" && tag != "ADDR") {
    append_detail_tag(out, page.mode);
    out.append_escaped(place);
  }
  int label = 0;
  const std::u16string detail = detail_of(ev, type, &label);
  if (!detail.empty()) {
    append_detail_tag(out, page.mode);
    if (label) {
      out.append_ascii("<I>");
      page.text(label);
      out.append_ascii("</I>: ");
    }
    out.append_escaped(detail);
  }
  const std::u16string note = wide_of(child_of(ev, "note"), kMaxLongChars);
  if (!note.empty() && page.note_fits(note.size())) {
    append_detail_tag(out, page.mode);
    append_quoted_note(out, note);
  }
  if (page.mode == kPublishedPage) {
    write_documents(page, ev);
    write_sources(page, ev);
  }
}

}  // namespace

void write_events(PersonPage& page) {
  std::vector<const XmlNode*> events = person_events(page);
  if (events.empty()) return;
  sort_by_chronology(page, events);
  page.heading(txt::kPersonEvents);
  for (const XmlNode* event : events) write_event(page, event);
}

}  // namespace html
