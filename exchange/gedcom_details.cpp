// The structures below an event or a record: event details, places and
// addresses, all ending in the seven-part place value.
#include "exchange/gedcom_context.h"
#include "exchange/model_bridge.h"
#include "model/place_value.h"
#include "model/schema.h"
#include "texts/text_ids.h"

namespace gedcom {

namespace {

enum Part { kPlaceName = 0, kStreet, kCity, kRegion, kPostalCode, kCountry, kNote };

// Text ids of the event types whose values have a place of their own.
constexpr int kPhone = txt::kPhoneNumber;
constexpr int kEmail = txt::kEmailAddress;
constexpr int kNationality = txt::kEventTypeNationality;
constexpr int kReligion = txt::kEventTypeReligiousAffiliation;
constexpr int kSocialSecurity = txt::kEventTypeSocialSecurityNumber;
constexpr int kEducation = txt::kEventTypeEducation;
constexpr int kIllness = txt::kEventTypeIllness;
constexpr int kOccupation = txt::kEventTypeOccupation;

struct TypeRow {
  const char* text;
  int text_id;
};
constexpr TypeRow kEventTypes[] = {
    {"Disease", txt::kEventTypeIllness},
    {"Illness", txt::kEventTypeIllness},
    {"Hospital", txt::kEventTypeIllness},
    {"Health", txt::kEventTypeIllness},
    {"Profession", txt::kEventTypeOccupation},
    {"Employment", txt::kEventTypeOccupation},
    {"Occupation", txt::kEventTypeOccupation},
    {"School", txt::kEventTypeEducation},
    {"Education", txt::kEventTypeEducation},
    {"Name change", txt::kEventTypeNameChange},
    {"Christened", txt::kEventTypeChristening},
    {"Ethnicity", txt::kEventTypeNationality},
    {"Religion", txt::kEventTypeReligiousAffiliation},
};

// The tag of a TYPE text of the table, or of one the export writes; ""
// when it has none.
std::string_view type_tag(std::string_view text) {
  for (const EvenType& r : kEvenTypes)
    if (iequals(text, r.word)) return r.type;
  for (const TypeRow& r : kEventTypes)
    if (iequals(text, r.text)) return bridge::event_tag_for_text_id(r.text_id);
  return {};
}

bool is_generic(std::string_view text) { return iequals(text, "EVEN") || iequals(text, "Event"); }

// ", " between two texts when both are there.
template <class Text>
void join_to(Text& to, std::string_view text, std::string_view separator) {
  if (text.empty()) return;
  if (!to.empty()) to += separator;
  to += text;
}

// A note read below a place or address: through a scratch owner prefilled
// with the note so far, whose citations and objects then go to the owner.
void read_place_note(Cursor& c, Node* owner, std::string& note) {
  Tree& tree = c.ctx.tree;
  Node* dummy = tree.make("dummy");
  if (!note.empty()) tree.add(dummy, "note")->text = note;
  {
    PosScope scope(c.ctx, ".NOTE");
    read_note(c, dummy, "note", owner != nullptr);
  }
  note = std::string(dummy->text_of("note"));
  for (const char* container : {"sources", "docs"}) {
    Node* from = dummy->child(container);
    if (!from || !owner) continue;
    Node* to = tree.ensure(owner, container);
    to->kids.splice_back(from->kids);
  }
}

}  // namespace

namespace {

// Jurisdiction names of PLAC.FORM lines, by the part they fill; matched as
// the start of a word, letter case ignored. Anything else is part of the
// place name.
struct Jurisdiction {
  const char* word;
  int part;
};
constexpr Jurisdiction kJurisdictions[] = {
    {"country", kCountry},     {"nation", kCountry},      {"county", kRegion},       {"state", kRegion},
    {"province", kRegion},     {"region", kRegion},       {"district", kRegion},     {"shire", kRegion},
    {"department", kRegion},   {"canton", kRegion},       {"prefecture", kRegion},   {"oblast", kRegion},
    {"city", kCity},           {"town", kCity},           {"village", kCity},        {"municipality", kCity},
    {"settlement", kCity},     {"parish", kCity},         {"commune", kCity},        {"locality", kCity},
    {"hamlet", kCity},         {"zip", kPostalCode},      {"post", kPostalCode},     {"street", kStreet},
    {"address", kStreet},
};

// The last part of a place that follows its country rather than being one.
bool is_continent(std::string_view last) {
  return iequals(last, "USA") || istarts_with(last, "Amer") || istarts_with(last, "Euro") || istarts_with(last, "Asia");
}

// The comma-separated parts of a text, blanks after each comma skipped.
std::vector<std::string_view> comma_parts(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t p = 0;
  for (;;) {
    const size_t comma = text.find(',', p);
    parts.push_back(trim(text.substr(p, comma == std::string_view::npos ? std::string_view::npos : comma - p)));
    if (comma == std::string_view::npos) break;
    p = comma + 1;
  }
  return parts;
}

// The text from the start of one view to the end of a later one, both in
// the same text.
std::string_view span(std::string_view from, std::string_view to) {
  return {from.data(), static_cast<size_t>(to.data() + to.size() - from.data())};
}

// The parts by the jurisdictions: a shorter value lines up with the larger
// ones at the end; of several settlements the largest is the city and the
// smaller ones join the place name, as do parts before the first jurisdiction.
// Positions of one part next to each other keep the text between them.
PlaceParts split_by_form(std::string_view text, const std::vector<int>& form) {
  PlaceParts out;
  std::vector<std::string_view> parts = comma_parts(text);
  // A country with its continent ("Massachusetts, USA") holds a comma of its own.
  if (parts.size() > form.size() && parts.size() >= 2 && is_continent(parts.back())) {
    parts[parts.size() - 2] = span(parts[parts.size() - 2], parts.back());
    parts.pop_back();
  }
  const size_t n = parts.size();
  const size_t f = form.size();
  // The part of each form position, and the position that begins it (a
  // part of several positions begins at its first).
  std::vector<int> part(f), begins(f);
  for (size_t i = 0; i < f; ++i) {
    const bool continued = form[i] == kPlaceFormContinued;
    part[i] = !continued ? form[i] : i > 0 ? part[i - 1] : kPlaceName;
    begins[i] = continued && i > 0 ? begins[i - 1] : static_cast<int>(i);
  }
  int city_at = -1;  // the form position that begins the city
  for (size_t i = 0; i < f; ++i)
    if (part[i] == kCity) city_at = begins[i];
  std::vector<int> level(n);
  for (size_t i = 0; i < n; ++i) {
    // Value part i sits at form position i, or n - f places further on when shorter.
    const long at = n >= f ? static_cast<long>(i) - static_cast<long>(n - f) : static_cast<long>(i + (f - n));
    level[i] = at < 0 ? kPlaceName : part[static_cast<size_t>(at)];
    if (level[i] == kCity && begins[static_cast<size_t>(at)] != city_at) level[i] = kPlaceName;
  }
  for (size_t i = 0; i < n;) {
    size_t end = i + 1;
    bool gap = parts[i].empty();
    for (; end < n && level[end] == level[i]; ++end) gap = gap || parts[end].empty();
    if (gap) {
      for (size_t k = i; k < end; ++k) join_to(out.part[level[i]], parts[k], ", ");
    } else {
      join_to(out.part[level[i]], span(parts[i], parts[end - 1]), ", ");
    }
    i = end;
  }
  return out;
}

// The word of a FORM position less a part number ("Nation (part 2)":
// "Nation"); the word itself when it has none.
std::string_view without_part_number(std::string_view word, bool* numbered) {
  *numbered = false;
  const size_t at = word.rfind(kPlaceFormPart);
  if (at == std::string_view::npos || word.back() != ')') return word;
  const std::string_view number = word.substr(at + kPlaceFormPart.size(), word.size() - 1 - at - kPlaceFormPart.size());
  if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos) return word;
  *numbered = true;
  return word.substr(0, at);
}

}  // namespace

std::vector<int> place_form(std::string_view form) {
  std::vector<int> out;
  bool any = false;
  std::string_view previous;
  for (std::string_view word : comma_parts(form)) {
    // A further position of the part before it, as our export names them.
    bool numbered = false;
    const std::string_view stem = without_part_number(word, &numbered);
    const bool continued = numbered && !out.empty() && iequals(stem, previous);
    if (!numbered) previous = word;
    if (continued) {
      out.push_back(kPlaceFormContinued);
      continue;
    }
    int part = kPlaceName;
    for (const Jurisdiction& j : kJurisdictions) {
      if (icontains(word, j.word)) {
        part = j.part;
        break;
      }
    }
    // "Place" names the place name itself, as our own forms do.
    any = any || part != kPlaceName || iequals(word, "Place");
    out.push_back(part);
  }
  if (!any) out.clear();
  return out;
}

namespace {

// The parts by the commas alone. Two parts are a settlement and its country
// in a place ("Budapest, Magyarország"), a street and its town in an address.
PlaceParts split_commas(std::string_view text, bool address) {
  PlaceParts out;
  // Blanks around a part are no part of it, as with a form.
  text = trim(text);
  if (text.find(',') != std::string_view::npos) {
    std::vector<std::string_view> parts;
    size_t p = 0;
    while (true) {
      size_t comma = text.find(',', p);
      // The eighth part keeps the rest, commas and all.
      if (parts.size() == 7) comma = std::string_view::npos;
      parts.push_back(trim(text.substr(p, comma == std::string_view::npos ? std::string_view::npos : comma - p)));
      if (comma == std::string_view::npos) break;
      p = comma + 1;
      while (p < text.size() && text[p] == ' ') ++p;
    }
    if (!parts.empty() && parts.back().empty()) parts.pop_back();
    const size_t n = parts.size();
    size_t used = n;  // parts from here on are taken
    if (n >= 3) {
      const std::string_view last = parts[n - 1];
      if (is_continent(last)) {
        out.part[kCountry] = std::string(parts[n - 2]) + ", " + std::string(last);
        out.part[kRegion] = std::string(parts[n - 3]);
        used = n - 3;
        if (n >= 4) {
          out.part[kCity] = std::string(parts[n - 4]);
          used = n - 4;
        }
      } else {
        out.part[kCountry] = std::string(last);
        out.part[kRegion] = std::string(parts[n - 2]);
        out.part[kCity] = std::string(parts[n - 3]);
        used = n - 3;
      }
      for (size_t i = 0; i < used; ++i) join_to(out.part[kPlaceName], parts[i], ", ");
    } else if (n == 2) {
      out.part[address ? kPlaceName : kCity] = std::string(parts[0]);
      out.part[address ? kCity : kCountry] = std::string(parts[1]);
    } else if (n == 1) {
      out.part[kCity] = std::string(parts[0]);
    }
    return out;
  }
  // Without commas: a short text is a settlement, a longer one (a church, a
  // farm and its village) the place's name.
  int blanks = 0;
  for (const char ch : text)
    if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f') ++blanks;
  if (blanks > 3) out.part[address ? kNote : kPlaceName] = std::string(text);
  else if (!text.empty()) out.part[kCity] = std::string(text);
  return out;
}

}  // namespace

PlaceParts split_place(std::string_view text, const std::vector<int>& form) {
  if (!form.empty() && !trim(text).empty()) return split_by_form(text, form);
  return split_commas(text, false);
}

void write_place(Node* place, const PlaceParts& parts) {
  for (int i = 0; i < PlaceValue::kPartCount; ++i) {
    if (parts.part[i].empty()) place->erase_attr(schema::kPlaceParts[i]);
    else place->set_attr(schema::kPlaceParts[i], parts.part[i]);
  }
}

void fill_place_gaps(Node* place, const Node* from) {
  const Tree& tree = Tree::of(place);
  for (const AttrList::Attr& a : from->attrs) {
    const char* name = tree.name(a.name_id);
    if (place->attr_or_empty(name).empty()) place->set_attr(name, a.value);
  }
}

PlaceParts read_place_parts(const Node* place) {
  PlaceParts parts;
  if (!place) return parts;
  for (int i = 0; i < PlaceValue::kPartCount; ++i)
    parts.part[i] = std::string(place->attr_or_empty(schema::kPlaceParts[i]));
  return parts;
}

void read_place(Cursor& c, Node* owner, Node* place) {
  ImportContext& ctx = c.ctx;
  const std::string value(c.line.value);
  PlaceParts parts = split_place(value, ctx.place_form);
  std::string note(place->attr_or_empty("note"));
  const int level = c.line.level;
  c.next();
  while (c.line.level > level) {
    const std::string_view tag = c.line.tag;
    if (c.line.level != level + 1) {
      c.next();  // below a line that was not taken
    } else if (tag == "SOUR") {
      read_source_item(c, owner);
    } else if (tag == "OBJE") {
      read_object_item(c, owner);
    } else if (tag == "NOTE") {
      read_place_note(c, owner, note);
    } else if (tag == "FORM") {
      // The place's own jurisdictions.
      if (const std::vector<int> form = place_form(c.line.value); !form.empty()) {
        const std::string kept = parts.part[kNote];
        parts = split_place(value, form);
        parts.part[kNote] = kept;
      }
      c.next();
    } else if (tag == "MAP") {
      const int map = c.line.level;
      c.next();
      while (c.line.level > map) {
        if (c.line.tag == "LONG" && c.line.level == map + 1) place->set_attr("longitude", c.line.value);
        else if (c.line.tag == "LATI" && c.line.level == map + 1) place->set_attr("latitude", c.line.value);
        else ctx.report("Tag %s.MAP.%s omitted", ctx.pos, c.line.tag);
        c.next();
      }
    } else {
      ctx.omitted(tag);
      c.next();
    }
  }
  if (!note.empty()) {
    std::string joined = parts.part[kNote];
    append_text('\n', note, joined);
    parts.part[kNote] = joined;
  }
  write_place(place, parts);
}

void read_address(Cursor& c, Node* owner, Node* place) {
  ImportContext& ctx = c.ctx;
  PlaceParts parts;
  std::string phones;
  std::string emails;
  const std::string_view value = c.line.value;
  if (value.substr(0, 6) == "email:") {
    emails = std::string(value.substr(6));
  } else {
    std::string flat(value);
    for (char& ch : flat)
      if (ch == '\n' || ch == '\r') ch = ',';
    parts = split_commas(flat, true);
    if (flat.find(',') == std::string::npos && parts.part[kNote].empty()) {
      // One line without commas is the street line, not a city.
      parts.part[kStreet] = std::move(parts.part[kCity]);
      parts.part[kCity].clear();
    } else {
      parts.part[kStreet] = std::move(parts.part[kPlaceName]);
      parts.part[kPlaceName].clear();
    }
  }
  std::string note;
  const int level = c.line.level;
  c.next();
  while (c.line.level > level) {
    const std::string_view tag = c.line.tag;
    const std::string v(c.line.value);
    if (c.line.level != level + 1) {
      ctx.omitted(tag);
      c.skip(c.line.level);
      continue;
    }
    if (tag == "NOTE") {
      read_place_note(c, owner, note);
      continue;
    }
    if (tag == "ADR1") parts.part[kStreet] = v;
    else if (tag == "CITY") parts.part[kCity] = v;
    else if (tag == "STAE") parts.part[kRegion] = v;
    else if (tag == "POST") parts.part[kPostalCode] = v;
    else if (tag == "CTRY") join_to(parts.part[kCountry], v, ", ");
    else if (tag == "PHON") join_to(phones, v, ",");
    else if (tag == "EMAI") join_to(emails, v, ",");
    else {
      ctx.omitted(tag);
      c.skip(c.line.level);
      continue;
    }
    c.next();
  }
  if (!note.empty()) append_text('\n', note, parts.part[kNote]);
  if (!phones.empty()) place->set_attr("phone", phones);
  if (!emails.empty()) place->set_attr("email", emails);
  write_place(place, parts);
}

void read_event_detail(Cursor& c, Node* target, bool is_event) {
  ImportContext& ctx = c.ctx;
  Tree& tree = ctx.tree;
  const std::string tag(c.line.tag);
  if (is_event) target->set_attr("type", cut_utf8(tag, 6));
  // A description's lines are one text.
  std::string value = tag == "DSCR" ? breaks_to_blanks(trim(c.line.value)) : std::string(trim(c.line.value));
  std::string title;
  if (iequals(value, "Y")) value.clear();
  const auto place_empty = [&]() {
    const Node* p = target->child("place");
    return !p || p->empty();
  };
  const int level = c.line.level;
  c.next();
  while (c.line.level > level) {
    const std::string sub(c.line.tag);
    const std::string v(c.line.value);
    if (c.line.level != level + 1) {
      ctx.omitted(sub);
      c.skip(c.line.level);
      continue;
    }
    if (sub == "TYPE") {
      bool used = false;
      if (is_event) {
        if (bridge::is_gedcom_tag(v)) {
          target->set_attr("type", v);
          used = true;
        } else if (const std::string_view t = type_tag(v); !t.empty()) {
          target->set_attr("type", t);
          used = true;
        } else if (!value.empty()) {
          if (const std::string_view t2 = type_tag(value); !t2.empty()) {
            target->set_attr("type", t2);
            value = v;
            used = true;
          }
        }
      }
      if (!used && title.empty() && !is_generic(v)) title = v;
      c.next();
    } else if (sub == "TITL") {
      append_text('\n', v, title);
      c.next();
    } else if (sub == "DATE") {
      PosScope scope(ctx, ".DATE");
      read_date(c, tree.ensure(target, "date"));
    } else if (sub == "PLAC") {
      PosScope scope(ctx, ".PLAC");
      read_place(c, target, tree.ensure(target, "place"));
    } else if (sub == "ADDR") {
      PosScope scope(ctx, ".ADDR");
      if (place_empty()) {
        read_address(c, target, tree.ensure(target, "place"));
      } else {
        // After a PLAC the address gives the parts the place lacks (its
        // street, its postal code).
        Node* address = tree.make("place");
        read_address(c, target, address);
        fill_place_gaps(target->child("place"), address);
      }
    } else if (sub == "WITN" && (tag == "CHR" || tag == "BAPM")) {
      if (!v.empty()) {
        Node* g = tree.ensure(target, "godparents");
        join_to(g->text, v, ",");
      }
      c.next();
    } else if (const TagRow* row = find_tag(kEventDetailTags, sub)) {
      take_tag_value(ctx, target, *row, v);
      c.next();
    } else if (sub == "FAMC" && target->attr_or_empty("type") == "ADOP") {
      Node* famc = tree.ensure(target, "famc");
      famc->text = v;
      const int at = c.line.level;
      c.next();
      while (c.line.level > at) {
        if (c.line.level == at + 1 && c.line.tag == "ADOP") famc->set_attr("side", c.line.value);
        else ctx.report("Tag %s.ADOP.FAMC.%s omitted", ctx.pos, c.line.tag);
        c.next();
      }
    } else if (sub == "NOTE") {
      PosScope scope(ctx, ".NOTE");
      read_note(c, target, "note");
    } else if (sub == "SOUR") {
      read_source_item(c, target);
    } else if (sub == "OBJE") {
      read_object_item(c, target);
    } else {
      ctx.omitted(sub);
      c.skip(c.line.level);
    }
  }
  if (place_empty() && !target->attr_or_empty("temp").empty()) {
    tree.ensure(target, "place")->set_attr("placename", target->attr_or_empty("temp"));
    target->erase_attr("temp");
  }
  const std::string type(target->attr_or_empty("type"));
  if (!value.empty()) {
    if (!is_event) {
      prepend_note(ctx, target, value);
    } else if (is_valued_attribute(type)) {
      tree.ensure(target, "value")->text = value;
    } else {
      switch (bridge::event_tag_text_id(type)) {
        case kPhone:
        case kEmail:
        case kNationality:
        case kReligion:
        case kSocialSecurity:
          tree.ensure(target, "value")->text = value;
          break;
        case kEducation: {
          Node* place = tree.ensure(target, "place");
          if (place->attr_or_empty("placename").empty()) place->set_attr("placename", value);
          else tree.ensure(target, "qualification")->text = value;
          break;
        }
        case kIllness:
          tree.ensure(target, "illness")->text = value;
          break;
        case kOccupation:
          tree.ensure(target, "occupation")->text = value;
          break;
        default:
          prepend_note(ctx, target, value);
      }
    }
  }
  if (!title.empty()) {
    if (!type.empty() && type != "EVEN") prepend_note(ctx, target, title);
    else target->set_attr("title", breaks_to_blanks(title));
  }
}

}  // namespace gedcom
