// The relatives of the person page: parents, siblings, spouses and partners
// with their marriages, and children.
#include <algorithm>

#include "model/place_value.h"
#include "publishing/person_page.h"
#include "texts/text_ids.h"

namespace html {

namespace {

// Adds the id unless it is there; its place in the list.
size_t add_unique(std::vector<int>& list, int id) {
  const auto at = std::find(list.begin(), list.end(), id);
  if (at != list.end()) return static_cast<size_t>(at - list.begin());
  list.push_back(id);
  return list.size() - 1;
}

// The display name of the person the records' persons cursor stands on,
// linked when linked is set.
void write_name(HtmlOut& out, const PersonPage& page, RecordCursors& records, int id, bool linked) {
  const std::u16string name = wide_at(records.doc, records.persons, "persons/person/names/name", kMaxNameChars);
  if (linked) {
    append_person_link(out, id, name, page.mode);
  } else {
    out.append_escaped(name);
  }
}

// The same with his sex icon before and (full modes) his life span after.
void write_found_person(HtmlOut& out, const PersonPage& page, RecordCursors& records, int id, bool linked) {
  xml& doc = records.doc;
  append_sex_icon(out, text_at(doc, records.persons, "persons/person/sex"), page.mode, page.icons);
  write_name(out, page, records, id, linked);
  if (page.full()) append_life_span(out, doc, records.persons, "persons/person", page.mode, false);
}

// A relative read in the relatives' document is linked unless he has no
// page of his own (a wider document that the page's own lacks him).
bool has_own_page(PersonPage& page, int id) { return !page.distinct() || page.own.find_person(id); }

// Appends the side buffer under its heading when it holds an entry.
void flush(PersonPage& page, int heading, HtmlOut& side, bool any) {
  if (!any) return;
  page.heading(heading);
  page.out.append_raw(side.text());
}

void write_parent_list(PersonPage& page, const char* list, int heading, int contexts) {
  RecordCursors& rel = page.relatives();
  const std::vector<ListEntry> parents = list_at(rel.doc, page.relatives_person(), list);
  if (parents.empty()) return;
  page.heading(heading);
  for (const ListEntry& parent : parents) {
    if (!parent.id) continue;
    const bool linked = has_own_page(page, parent.id);
    if (!rel.find_person(parent.id)) continue;
    page.out.append_ascii("<DD>");
    write_name(page.out, page, rel, parent.id, linked);
    append_life_span(page.out, rel.doc, rel.persons, "persons/person", page.mode, false);
    if (!is_natural(parent.type)) {
      append_detail_tag(page.out, page.mode);
      page.out.append_escaped(relation_text(parent.type, contexts));
    }
  }
}

// Mode 1: the first father and mother by their derived names.
void write_first_parent(PersonPage& page, const char* list, const char* name_path, int heading) {
  xml& doc = page.own.doc;
  const std::u16string name = wide_at(doc, page.person, name_path, kMaxNameChars);
  if (name.empty()) return;
  page.heading(heading);
  page.out.append_ascii("<DD>");
  append_person_link(page.out, id_at(doc, page.person, list), name, page.mode);
}

// The date and place texts of a marriage or divorce event.
struct CoupleEvent {
  std::u16string date;
  std::u16string place;
  std::u16string stored_date;
};

CoupleEvent read_couple_event(RecordCursors& records, int event_id, int context) {
  CoupleEvent e;
  if (!records.find_event(event_id)) return e;
  DateValue date;
  date::read_value(records.doc, records.events, "events/event/date", &date);
  e.date = format_date(date);
  if (!date.date.empty()) e.stored_date = cut(date.date.c_str(), kMaxDateChars);
  e.place = place_text_at(records.doc, records.events, "events/event/place", context);
  return e;
}

void write_marriage_line(const PersonPage& page, HtmlOut& out, const CoupleEvent& wedding, const CoupleEvent& divorce) {
  if (wedding.date.empty() && wedding.place.empty() && divorce.date.empty() && divorce.place.empty()) return;
  append_detail_tag(out, page.mode);
  out.append_ascii(" ");
  out.append_ascii(kMarriageSign);
  out.append_ascii(" ");
  out.append_joined(wedding.date, ",", wedding.place);
  if (!divorce.date.empty() || !divorce.place.empty()) {
    out.append_ascii(" - ");
    out.append_joined(divorce.date, ",", divorce.place);
  }
}

void write_marriage_year(HtmlOut& out, const CoupleEvent& wedding) {
  if (wedding.stored_date.empty()) return;
  std::u16string_view mark;
  const int year = year_of(wedding.stored_date, &mark);
  if (year == 0) return;
  out.append_ascii(" (");
  out.append_ascii(kMarriageSign);
  out.append_int(year);
  out.append_raw(mark);
  out.append_ascii(")");
}

}  // namespace

void write_parents(PersonPage& page) {
  if (page.full()) {
    write_parent_list(page, "person/fathers/father", txt::kPageFather, 2);
    write_parent_list(page, "person/mothers/mother", txt::kPageMother, 4);
    return;
  }
  write_first_parent(page, "person/fathers/father", "person/accessories/father_name", txt::kPageFather);
  write_first_parent(page, "person/mothers/mother", "person/accessories/mother_name", txt::kPageMother);
}

void write_siblings(PersonPage& page) {
  RecordCursors& rel = page.relatives();
  const int self = id_at(page.own.doc, page.person, "person/id");
  std::vector<int> siblings{self};
  for (const char* list : {"person/mothers/mother", "person/fathers/father"}) {
    for (const ListEntry& parent : list_at(rel.doc, page.relatives_person(), list)) {
      if (!parent.id || !rel.find_person(parent.id)) continue;
      for (const ListEntry& child : list_at(rel.doc, rel.persons, "persons/person/children/child")) {
        if (child.id) add_unique(siblings, child.id);
      }
    }
  }
  HtmlOut side;
  bool any = false;
  for (size_t i = 1; i < siblings.size(); ++i) {
    const int id = siblings[i];
    RecordCursors* found = nullptr;
    if (page.own.find_person(id) && !text_at(page.own.doc, page.own.persons, "persons/person/names/name").empty()) {
      found = &page.own;
    } else if (page.distinct() && rel.find_person(id) &&
               !text_at(rel.doc, rel.persons, "persons/person/names/name").empty()) {
      found = &rel;
    }
    if (!found) continue;
    side.append_ascii("<DD>");
    write_found_person(side, page, *found, id, found == &page.own);
    any = true;
  }
  flush(page, txt::kPageSiblings, side, any);
}

void write_partners(PersonPage& page) {
  RecordCursors& rel = page.relatives();
  page.partners.clear();
  const std::vector<ListEntry> couples = list_at(rel.doc, page.relatives_person(), "person/couples/couple");
  page.couple_count = static_cast<int>(couples.size());
  const int self = id_at(rel.doc, page.relatives_person(), "person/id");
  HtmlOut side;
  bool any = false;
  for (const ListEntry& couple : couples) {
    if (!couple.id || !rel.find_couple(couple.id)) continue;
    const int wedding_id = id_at(rel.doc, rel.couples, "couples/couple/wedding");
    const int divorce_id = id_at(rel.doc, rel.couples, "couples/couple/divorce");
    int partner = id_at(rel.doc, rel.couples, "couples/couple/p1");
    if (partner == self) partner = id_at(rel.doc, rel.couples, "couples/couple/p2");
    const CoupleEvent wedding = read_couple_event(rel, wedding_id, place::kWeddingPlace);
    const CoupleEvent divorce = read_couple_event(rel, divorce_id, place::kDivorcePlace);
    const bool linked = partner && has_own_page(page, partner);
    if (partner && rel.find_person(partner) && !text_at(rel.doc, rel.persons, "persons/person/names/name").empty()) {
      const size_t number = add_unique(page.partners, partner) + 1;
      side.append_ascii("<DD>");
      if (page.full() && page.couple_count >= 2) {
        side.append_ascii("<SUP>[");
        side.append_int(static_cast<int>(number));
        side.append_ascii("]</SUP>");
      }
      write_found_person(side, page, rel, partner, linked);
      any = true;
    }
    if (page.full()) {
      write_marriage_line(page, side, wedding, divorce);
    } else {
      write_marriage_year(side, wedding);
    }
  }
  flush(page, txt::kPagePartners, side, any);
}

void write_children(PersonPage& page) {
  RecordCursors& rel = page.relatives();
  HtmlOut side;
  bool any = false;
  for (const ListEntry& child : list_at(rel.doc, page.relatives_person(), "person/children/child")) {
    if (!child.id) continue;
    const bool linked = has_own_page(page, child.id);
    if (!rel.find_person(child.id) || text_at(rel.doc, rel.persons, "persons/person/names/name").empty()) continue;
    side.append_ascii("<DD>");
    if (page.full() && is_natural(child.type) && page.couple_count >= 2) {
      // The numbered partner who is the child's other natural parent.
      const std::vector<ListEntry> fathers = list_at(rel.doc, rel.persons, "persons/person/fathers/father");
      const std::vector<ListEntry> mothers = list_at(rel.doc, rel.persons, "persons/person/mothers/mother");
      auto natural_in = [](const std::vector<ListEntry>& parents, int id) {
        return std::any_of(parents.begin(), parents.end(),
                           [id](const ListEntry& p) { return p.id == id && is_natural(p.type); });
      };
      for (size_t i = 0; i < page.partners.size(); ++i) {
        if (natural_in(fathers, page.partners[i]) || natural_in(mothers, page.partners[i])) {
          side.append_ascii("<SUP>[");
          side.append_int(static_cast<int>(i + 1));
          side.append_ascii("]</SUP>");
          break;
        }
      }
    }
    write_found_person(side, page, rel, child.id, linked);
    if (page.full() && !is_natural(child.type)) {
      append_detail_tag(side, page.mode);
      side.append_escaped(relation_text(child.type, 8));
    }
    any = true;
  }
  flush(page, txt::kPageChildren, side, any);
}

}  // namespace html
