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
  // Gives the old place for an id already listed: with {7, 9}, adding 7 gives 0 and adding 12
  // gives 2. The partner numbers rest on ids keeping their place.
  const auto at = std::find(list.begin(), list.end(), id);
  if (at != list.end()) return static_cast<size_t>(at - list.begin());
  list.push_back(id);
  return list.size() - 1;
}

// The first name of a person's record.
const XmlNode* name_node(const XmlNode* person) { return node_at(person, {"names", "name"}); }

// The display name of the person, linked when linked is set.
void write_name(HtmlOut& out, const PersonPage& page, const XmlNode* person, int id, bool linked) {
  const std::u16string name = wide_of(name_node(person), kMaxNameChars);
  if (linked) {
    append_person_link(out, id, name, page.mode);
  } else {
    out.append_escaped(name);
  }
}

// The same with his sex icon before and (full modes) his life span after.
void write_found_person(HtmlOut& out, const PersonPage& page, const XmlNode* person, int id, bool linked) {
  append_sex_icon(out, text_of(child_of(person, "sex")), page.mode, page.icons);
  write_name(out, page, person, id, linked);
  if (page.full()) append_life_span(out, person, page.mode, false);
}

// A relative read in the relatives' document is linked unless he has no
// page of his own (a wider document that the page's own lacks him).
bool has_own_page(PersonPage& page, int id) { return !page.distinct() || page.own.person(id); }

// Appends the side buffer under its heading when it holds an entry.
void flush(PersonPage& page, int heading, HtmlOut& side, bool any) {
  // Sections write into a side buffer first because only after their loop is it known whether the
  // heading is needed.
  if (!any) return;
  page.heading(heading);
  // The side text is finished HTML, escaped as it was written; escaping it again would show its
  // tags.
  page.out.append_raw(side.text());
}

void write_parent_list(PersonPage& page, std::string_view list, std::string_view entry, int heading, int contexts) {
  RecordCursors& rel = page.relatives();
  const std::vector<ListEntry> parents = list_of(child_of(page.relatives_person(), list), entry);
  if (parents.empty()) return;
  page.heading(heading);
  for (const ListEntry& parent : parents) {
    if (!parent.id) continue;
    const bool linked = has_own_page(page, parent.id);
    const XmlNode* found = rel.person(parent.id);
    if (!found) continue;
    page.out.append_ascii("<DD>");
    write_name(page.out, page, found, parent.id, linked);
    append_life_span(page.out, found, page.mode, false);
    // Only a relation other than biological gets a detail line; contexts is 2 for fathers and 4
    // for mothers.
    if (!is_natural(parent.type)) {
      append_detail_tag(page.out, page.mode);
      page.out.append_escaped(relation_text(parent.type, contexts));
    }
  }
}

// Mode 1: the first father and mother by their derived names.
void write_first_parent(PersonPage& page, std::string_view list, std::string_view entry, std::string_view name_field,
                        int heading) {
  // Reads the name kept on the person's own record, so no parent's record is looked up; only the
  // link's id comes from the parent list. Without a name there is no heading either.
  const std::u16string name = wide_of(node_at(page.person, {"accessories", name_field}), kMaxNameChars);
  if (name.empty()) return;
  page.heading(heading);
  page.out.append_ascii("<DD>");
  append_person_link(page.out, id_of(node_at(page.person, {list, entry})), name, page.mode);
}

// The date and place texts of a marriage or divorce event.
struct CoupleEvent {
  std::u16string date;
  std::u16string place;
  std::u16string stored_date;
};

CoupleEvent read_couple_event(RecordCursors& records, int event_id, int context) {
  CoupleEvent e;
  const XmlNode* event = records.event(event_id);
  // A missing event leaves the three strings empty, which the marriage writers take as nothing
  // known.
  if (!event) return e;
  const DateValue date = date_of(child_of(event, "date"));
  e.date = format_date(date);
  // The date as stored is kept beside the formatted one because write_marriage_year takes the year
  // from it.
  if (!date.date.empty()) e.stored_date = cut(date.date.c_str(), kMaxDateChars);
  e.place = place_text_of(child_of(event, "place"), context);
  return e;
}

void write_marriage_line(const PersonPage& page, HtmlOut& out, const CoupleEvent& wedding, const CoupleEvent& divorce) {
  // Tested before the tag and the sign go out, so a couple without any known date or place leaves
  // no bare sign.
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
  // Year 0 stands for no year: return before the bracket is opened.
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
    write_parent_list(page, "fathers", "father", txt::kPageFather, 2);
    write_parent_list(page, "mothers", "mother", txt::kPageMother, 4);
    return;
  }
  write_first_parent(page, "fathers", "father", "father_name", txt::kPageFather);
  write_first_parent(page, "mothers", "mother", "mother_name", txt::kPageMother);
}

void write_siblings(PersonPage& page) {
  RecordCursors& rel = page.relatives();
  const int self = id_of(child_of(page.person, "id"));
  // The person himself is put first so that add_unique drops him from his parents' children; the
  // loop that writes the siblings then starts at 1.
  std::vector<int> siblings{self};
  // Mothers come first, so a mother's children lead and a father's further children follow. For
  // person 5, a mother with 5, 8 and a father with 8, 5, 11 give {5, 8, 11}: 8 and 11 are listed,
  // half-siblings included.
  const std::pair<std::string_view, std::string_view> lists[] = {{"mothers", "mother"}, {"fathers", "father"}};
  for (const auto& [list, entry] : lists) {
    for (const ListEntry& parent : list_of(child_of(page.relatives_person(), list), entry)) {
      const XmlNode* found = parent.id ? rel.person(parent.id) : nullptr;
      if (!found) continue;
      for_each_child(child_of(found, "children"), "child", [&](const XmlNode* child) {
        if (const int id = id_of(child)) add_unique(siblings, id);
      });
    }
  }
  HtmlOut side;
  bool any = false;
  for (size_t i = 1; i < siblings.size(); ++i) {
    const int id = siblings[i];
    // A sibling found with a name in the page's own document is linked. Otherwise the wider
    // document, if there is one, supplies the name, without a link; with no name in either he is
    // left out.
    const XmlNode* found = page.own.person(id);
    bool own = true;
    if (!found || text_of(name_node(found)).empty()) {
      found = page.distinct() ? rel.person(id) : nullptr;
      own = false;
      if (found && text_of(name_node(found)).empty()) found = nullptr;
    }
    if (!found) continue;
    side.append_ascii("<DD>");
    write_found_person(side, page, found, id, own);
    any = true;
  }
  flush(page, txt::kPageSiblings, side, any);
}

void write_partners(PersonPage& page) {
  RecordCursors& rel = page.relatives();
  page.partners.clear();
  const std::vector<ListEntry> couples = list_of(child_of(page.relatives_person(), "couples"), "couple");
  // Counts the listed couples, also one whose record or partner is not found below. From 2 on,
  // partners are numbered, even when only one of them can be shown.
  page.couple_count = static_cast<int>(couples.size());
  const int self = id_of(child_of(page.relatives_person(), "id"));
  HtmlOut side;
  bool any = false;
  for (const ListEntry& couple : couples) {
    const XmlNode* record = couple.id ? rel.couple(couple.id) : nullptr;
    if (!record) continue;
    const int wedding_id = id_of(child_of(record, "wedding"));
    const int divorce_id = id_of(child_of(record, "divorce"));
    int partner = id_of(child_of(record, "p1"));
    // The person may stand as p1 or p2, and the partner is the other one: for person 5, the pairs
    // 5, 7 and 7, 5 both give 7.
    if (partner == self) partner = id_of(child_of(record, "p2"));
    const CoupleEvent wedding = read_couple_event(rel, wedding_id, place::kWeddingPlace);
    const CoupleEvent divorce = read_couple_event(rel, divorce_id, place::kDivorcePlace);
    const bool linked = partner && has_own_page(page, partner);
    const XmlNode* found = partner ? rel.person(partner) : nullptr;
    if (found && !text_of(name_node(found)).empty()) {
      // Couples with partners 7, 9 and 7 again give the numbers 1, 2 and 1: a partner of two
      // couples keeps one number. write_children counts from 1 in the same list, so the markers
      // agree.
      const size_t number = add_unique(page.partners, partner) + 1;
      side.append_ascii("<DD>");
      if (page.full() && page.couple_count >= 2) {
        side.append_ascii("<SUP>[");
        side.append_int(static_cast<int>(number));
        side.append_ascii("]</SUP>");
      }
      write_found_person(side, page, found, partner, linked);
      any = true;
    }
    // The full modes put dates and places on a detail line; the pane adds only the wedding year,
    // on the same line.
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
  for (const ListEntry& child : list_of(child_of(page.relatives_person(), "children"), "child")) {
    if (!child.id) continue;
    const bool linked = has_own_page(page, child.id);
    const XmlNode* found = rel.person(child.id);
    // A child without a record or a name is left out before the DD is written, so no empty line
    // appears.
    if (!found || text_of(name_node(found)).empty()) continue;
    side.append_ascii("<DD>");
    // A child with another relation type is not numbered; the relation is written after the name
    // instead.
    if (page.full() && is_natural(child.type) && page.couple_count >= 2) {
      // The numbered partner who is the child's other natural parent.
      const std::vector<ListEntry> fathers = list_of(child_of(found, "fathers"), "father");
      const std::vector<ListEntry> mothers = list_of(child_of(found, "mothers"), "mother");
      auto natural_in = [](const std::vector<ListEntry>& parents, int id) {
        return std::any_of(parents.begin(), parents.end(),
                           [id](const ListEntry& p) { return p.id == id && is_natural(p.type); });
      };
      // With partners {7, 9} and a biological mother 9 the match is at i = 1 and the marker is
      // [2]. Both parent lists are searched, so it does not matter whether the partner is father
      // or mother; a natural parent who is not a listed partner gives no marker.
      for (size_t i = 0; i < page.partners.size(); ++i) {
        if (natural_in(fathers, page.partners[i]) || natural_in(mothers, page.partners[i])) {
          side.append_ascii("<SUP>[");
          side.append_int(static_cast<int>(i + 1));
          side.append_ascii("]</SUP>");
          // One marker a child, that of the first partner in the list who matches.
          break;
        }
      }
    }
    write_found_person(side, page, found, child.id, linked);
    if (page.full() && !is_natural(child.type)) {
      append_detail_tag(side, page.mode);
      side.append_escaped(relation_text(child.type, 8));
    }
    any = true;
  }
  flush(page, txt::kPageChildren, side, any);
}

}  // namespace html
