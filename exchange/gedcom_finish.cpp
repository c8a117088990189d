// After the passes: the collected links become symmetric relations, the
// ids become numbers, the vital records become events, and the document
// gets its authors and the records of its stored files.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "exchange/gedcom_context.h"
#include "exchange/model_bridge.h"
#include "model/schema.h"
#include "texts/text_ids.h"

namespace gedcom {

namespace {

bool side_allows(std::string_view side, char own) {
  return side.empty() || side == "B" || side == "b" || (side.size() == 1 && (side[0] == own || side[0] == own + 32));
}

// The relation of a child's entry for a family to its father (own 'H') or
// mother ('W'): the side's own relation when one was named, else the
// entry's type when its side allows; "" for a natural parent.
std::string_view relation_of(const Node* entry, char own) {
  if (const Str* named = entry->attr(own == 'H' ? "ftype" : "mtype"))
    return named->view() == "birth" ? std::string_view() : named->view();
  return side_allows(entry->attr_or_empty("side"), own) ? entry->attr_or_empty("type") : std::string_view();
}

// A parent entry on the child and the child entry with the same type on the
// parent; nothing when the child lists that parent already. False when he
// did with another type (his one relation to that parent stays).
bool relate(ImportContext& ctx, Node* child, std::string_view parent_id, const char* list, const char* item,
            std::string_view type) {
  Node* parent = ctx.find_person(parent_id);
  if (!parent || parent == child) return true;
  Node* parents = ctx.tree.ensure(child, list);
  for (const Node* k : parents->kids)
    if (k->text == parent_id) return k->attr_or_empty("type") == type;
  Node* entry = ctx.tree.add(parents, item);
  entry->text = parent_id;
  if (!type.empty()) entry->set_attr("type", type);
  const std::string_view child_id = *child->attr("id");
  Node* children = ctx.tree.ensure(parent, "children");
  Node* back = nullptr;
  for (Node* k : children->kids)
    if (k->text == child_id) back = k;
  if (!back) {
    back = ctx.tree.add(children, "child");
    back->text = child_id;
  }
  if (type.empty()) back->erase_attr("type");
  else back->set_attr("type", type);
  return true;
}

bool is_biological(std::string_view type) { return type.empty() || type == schema::kBiological; }

// Whether the couple has one partner alone and the child another parent of
// the relation he has to that partner.
bool one_parent_left_out(ImportContext& ctx, const Node* child, const Node* couple) {
  const std::string_view p1 = couple->text_of("p1"), p2 = couple->text_of("p2");
  const bool has1 = !p1.empty() && ctx.find_person(p1), has2 = !p2.empty() && ctx.find_person(p2);
  if (has1 == has2) return false;
  const std::string_view own = has1 ? p1 : p2;
  std::string_view own_type;
  bool found = false;
  for (const char* list : {"fathers", "mothers"})
    if (const Node* parents = child->child(list))
      for (const Node* k : parents->kids)
        if (k->text == own && !found) found = true, own_type = k->attr_or_empty("type");
  if (!found) return false;
  for (const char* list : {"fathers", "mothers"})
    if (const Node* parents = child->child(list))
      for (const Node* k : parents->kids) {
        const std::string_view type = k->attr_or_empty("type");
        if (k->text != own && ctx.find_person(k->text) && is_biological(type) == is_biological(own_type) &&
            (is_biological(type) || type == own_type))
          return true;
      }
  return false;
}

void add_plink(ImportContext& ctx, Node* event, std::string_view id) {
  if (id.empty()) return;
  Node* plinks = ctx.tree.ensure(event, "plinks");
  for (const Node* k : plinks->kids)
    if (k->text == id) return;
  ctx.tree.add(plinks, "plink")->text = std::string(id);
}

// Moves the content (children and attributes) of a vital record into a new event.
void move_content(Node* from, Node* to) {
  to->attrs.take(from->attrs);
  to->kids.splice_back(from->kids);
}

// Rewrites every reference through the map; unknown ones are removed.
void rewrite_list(Node* owner, const char* list, const XrefMap<int>& ids) {
  Node* l = owner->child(list);
  if (!l) return;
  l->kids.erase_if([&](Node* k) {
    const int* id = ids.find(k->text.view());
    if (!id) return true;
    k->text = std::to_string(*id);
    return false;
  });
  if (l->kids.empty()) owner->remove(l);
}

bool rewrite_attr(Node* n, const char* name, const XrefMap<int>& ids) {
  const Str* v = n->attr(name);
  if (!v || v->empty()) return true;
  const int* id = ids.find(v->view());
  if (!id) {
    n->erase_attr(name);
    return false;
  }
  n->set_attr(name, std::to_string(*id));
  return true;
}

}  // namespace

void fix_up(ImportContext& ctx) {
  Tree& tree = ctx.tree;
  const size_t count = ctx.persons->kids.size();
  size_t done = 0;
  ctx.line = 0;  // the messages from here on belong to no line
  // Families of the parents of one before them: the database holds a
  // child's parents, not which of their families he is in, and the export
  // writes him into their first.
  std::unordered_map<const Node*, const Node*> first_of_parents;  // a later family -> the first
  {
    std::unordered_map<std::string, const Node*> first;
    first.reserve(ctx.couples->kids.size());
    for (const Node* couple : ctx.couples->kids) {
      std::string_view a = couple->text_of("p1"), b = couple->text_of("p2");
      if (a.empty() && b.empty()) continue;
      if (b < a) std::swap(a, b);
      const auto [at, made] = first.try_emplace(std::string(a) + '\n' + std::string(b), couple);
      if (!made) first_of_parents.emplace(couple, at->second);
    }
  }
  std::unordered_set<const Node*> said;
  for (Node* person : ctx.persons->kids) {
    std::vector<Node*> entries;
    for (Node* k : person->kids)
      if (k->is("parents")) entries.push_back(k);
    // The birth families first: a parent who is also named adoptive (or
    // foster) in another family stays the natural parent.
    std::stable_partition(entries.begin(), entries.end(),
                          [](const Node* e) { return relation_of(e, 'H').empty() && relation_of(e, 'W').empty(); });
    for (Node* entry : entries) {
      if (Node* couple = ctx.find_couple(entry->text)) {
        bool kept = true;
        if (Node* p1 = couple->child("p1"))
          kept = relate(ctx, person, p1->text, "fathers", "father", relation_of(entry, 'H'));
        if (Node* p2 = couple->child("p2"))
          kept = relate(ctx, person, p2->text, "mothers", "mother", relation_of(entry, 'W')) && kept;
        if (!kept) ctx.report(own_message(txt::kGedcomAdoptedByBirthParent, *person->attr("id"), entry->text));
        if (const auto first = first_of_parents.find(couple);
            first != first_of_parents.end() && said.insert(couple).second)
          ctx.report(own_message(txt::kGedcomSameParents, entry->text.str() + " FAM", *first->second->attr("id")));
      }
    }
    // A family of one parent keeps no child who has another parent of the
    // same relation: the database holds his parents, and the export writes
    // him into the family of both.
    for (Node* entry : entries) {
      if (const Node* couple = ctx.find_couple(entry->text); couple && one_parent_left_out(ctx, person, couple))
        ctx.report(own_message(txt::kGedcomChildOfBothParents, entry->text.str() + " FAM", *person->attr("id")));
      person->remove(entry);
    }
    // Long notes of the person become events of their own.
    if (Node* docs = person->child("docs")) {
      person->remove(docs);
      for (Node* doc : docs->kids.release()) {
        Node* event = ctx.person_event(person);
        event->set_attr("id", ctx.temp_id("@EI@"));
        event->set_attr("title", "Note");
        tree.add(event, "docs")->kids.push_back(doc);
      }
    }
    ctx.set_progress(60 + static_cast<int>(20.0 * static_cast<double>(++done) / static_cast<double>(count)));
  }
  for (Node* couple : ctx.couples->kids) {
    Node* addresses = couple->child("addresses");
    if (!addresses) continue;
    const std::string p1(couple->text_of("p1"));
    const std::string p2(couple->text_of("p2"));
    const std::string& owner_id = p1.empty() ? p2 : p1;
    Node* owner = ctx.find_person(owner_id);
    for (Node* address : addresses->kids) {
      if (!owner || address->empty()) continue;
      Node* event = tree.add(ctx.events, "event");
      event->set_attr("id", ctx.temp_id("@EI@"));
      event->set_attr("type", "RESI");
      event->set_attr("pid", owner_id);
      for (Node* k : address->kids.release()) {
        if (k->is("phone")) {
          if (!k->text.empty()) tree.ensure(event, "place")->set_attr("phone", k->text);
        } else {
          event->kids.push_back(k);
        }
      }
      // The owner lists the residence; the partner is linked to it.
      for (const std::string* partner : {&p1, &p2})
        if (ctx.find_person(*partner)) add_plink(ctx, event, *partner);
      tree.add(tree.ensure(owner, "residences"), "residence")->text = *event->attr("id");
    }
    couple->remove(addresses);
  }
  for (Node* event : ctx.events->kids) {
    const Str* cid = event->attr("cid");
    Node* plinks = event->child("plinks");
    if (cid && (!plinks || plinks->kids.empty())) {
      if (Node* couple = ctx.find_couple(*cid)) {
        add_plink(ctx, event, couple->text_of("p1"));
        add_plink(ctx, event, couple->text_of("p2"));
      }
    }
    Node* godparents = event->child("godparents");
    if (!godparents || godparents->text.empty() || godparents->text[0] != '@') continue;
    std::string out;
    size_t p = 0;
    const std::string all = godparents->text.str();
    while (p <= all.size()) {
      size_t comma = all.find(',', p);
      if (comma == std::string::npos) comma = all.size();
      std::string part = all.substr(p, comma - p);
      if (looks_like_pointer(part))
        if (const Node* person = ctx.find_person(part))
          if (const Node* names = person->child("names"))
            if (const Node* name = names->child("name")) part = name->text.str();
      if (!out.empty() || p > 0) out += ',';
      out += part;
      p = comma + 1;
    }
    godparents->text = out;
  }
}

void renumber_ids(ImportContext& ctx) {
  // One series for persons, events and couples: ids stay unique over all records.
  XrefMap<int> people;
  XrefMap<int> couples;
  people.reserve(ctx.persons->kids.size() + ctx.events->kids.size());
  couples.reserve(ctx.couples->kids.size());
  int next = 1;
  for (Node* person : ctx.persons->kids) {
    ctx.check_stop();
    if (people.emplace(person->attr("id")->view(), next).second) person->set_attr("id", std::to_string(next++));
  }
  for (Node* event : ctx.events->kids) {
    const Str* id = event->attr("id");
    if (!id || id->empty()) continue;
    people.emplace(id->view(), next);
    event->set_attr("id", std::to_string(next++));
  }
  for (Node* couple : ctx.couples->kids) {
    couples.emplace(couple->attr("id")->view(), next);
    couple->set_attr("id", std::to_string(next++));
  }
  for (Node* person : ctx.persons->kids) {
    ctx.check_stop();
    for (const char* list : {"fathers", "mothers", "children", "schools", "occupations", "residences", "illnesses"})
      rewrite_list(person, list, people);
    rewrite_list(person, "couples", couples);
  }
  for (Node* couple : ctx.couples->kids) {
    for (const char* partner : {"p1", "p2"}) {
      Node* p = couple->child(partner);
      if (!p) continue;
      const int* id = people.find(p->text.view());
      if (!id) couple->remove(p);
      else p->text = std::to_string(*id);
    }
  }
  for (Node* event : ctx.events->kids) {
    rewrite_list(event, "plinks", people);
    rewrite_attr(event, "pid", people);
    rewrite_attr(event, "cid", couples);
  }
  for (Node* event : ctx.events->kids)
    if (!event->attr("id") || event->attr("id")->empty()) event->set_attr("id", std::to_string(next++));
  ctx.next_id = next;
}

void vital_records_to_events(ImportContext& ctx) {
  Tree& tree = ctx.tree;
  std::unordered_map<std::string, Node*> couple_by_id;
  for (Node* couple : ctx.couples->kids) couple_by_id.emplace(couple->attr("id")->str(), couple);
  std::unordered_set<Node*> handled;
  // The record's content moves into a new event; the record keeps its id.
  const auto record_event = [&](Node* record, const char* type, const char* owner_attr, const std::string& owner) {
    Node* event = tree.add(ctx.events, "event");
    const std::string id = std::to_string(ctx.next_id++);
    move_content(record, event);
    event->set_attr("id", id);
    event->set_attr("type", type);
    event->set_attr(owner_attr, owner);
    record->text = id;
    return event;
  };
  const auto couple_events = [&](Node* couple) {
    if (!handled.insert(couple).second) return;
    const std::string cid = couple->attr("id")->str();
    Node* marr = couple->child("marr");
    const bool has_note = !couple->text_of("note").empty();
    // The family's citations and objects go to its marriage; without one,
    // to an event of their own. No marriage is made up; the note of a
    // family without a marriage stays its note.
    const auto take_items = [&](Node* event) {
      for (const auto& [container, item] : {std::pair<const char*, const char*>{"sources", "source"}, {"docs", "doc"}}) {
        if (Node* own = couple->child(container)) {
          Node* to = tree.ensure(event, container);
          for (Node* k : own->kids.release())
            if (k->is(item)) to->kids.push_back(k);
        }
        couple->remove_all(container);
      }
      add_plink(ctx, event, couple->text_of("p1"));
      add_plink(ctx, event, couple->text_of("p2"));
    };
    if (!marr && (couple->child("sources") || couple->child("docs"))) {
      Node* event = tree.add(ctx.events, "event");
      event->set_attr("id", std::to_string(ctx.next_id++));
      event->set_attr("cid", cid);
      event->set_attr("title", "Family");
      take_items(event);
    }
    if (marr) {
      std::string note(marr->text_of("note"));
      marr->remove_all("note");
      Node* event = record_event(marr, "MARR", "cid", cid);
      if (has_note) {
        if (!note.empty()) note += "\r\n\r\n";
        note += couple->text_of("note");
      }
      event->remove_all("note");
      if (!note.empty()) tree.add(event, "note")->text = note;
      take_items(event);
      for (const char* gone : {"marr", "note"}) couple->remove_all(gone);
      tree.ensure(couple, "wedding")->text = *event->attr("id");
    }
    if (Node* divorce = couple->child("divorce")) {
      Node* event = record_event(divorce, "DIV", "cid", cid);
      add_plink(ctx, event, couple->text_of("p1"));
      add_plink(ctx, event, couple->text_of("p2"));
    }
  };
  const size_t count = ctx.persons->kids.size();
  size_t done = 0;
  for (Node* person : ctx.persons->kids) {
    const std::string pid = person->attr("id")->str();
    if (Node* born = person->child("born")) {
      Node* event = record_event(born, "BIRT", "pid", pid);
      add_plink(ctx, event, pid);
      // The biological parents are linked to the birth.
      for (const char* list : {"fathers", "mothers"})
        if (const Node* parents = person->child(list))
          for (const Node* k : parents->kids)
            if (!k->attr("type")) add_plink(ctx, event, k->text);
    }
    if (Node* dead = person->child("dead")) add_plink(ctx, record_event(dead, "DEAT", "pid", pid), pid);
    if (const Node* list = person->child("couples"))
      for (const Node* k : list->kids)
        if (auto it = couple_by_id.find(k->text.str()); it != couple_by_id.end()) couple_events(it->second);
    ctx.set_progress(80 + static_cast<int>(20.0 * static_cast<double>(++done) / static_cast<double>(count)));
  }
  for (Node* couple : ctx.couples->kids) couple_events(couple);
  // Alternative births are linked to the biological parents like the first.
  for (const auto& [person, event] : ctx.alternative_births)
    for (const char* list : {"fathers", "mothers"})
      if (const Node* parents = person->child(list))
        for (const Node* k : parents->kids)
          if (!k->attr("type")) add_plink(ctx, event, k->text);
}

void finish_document(ImportContext& ctx) {
  Tree& tree = ctx.tree;
  // Authors: the header's submitters, else the first submitter no header line named.
  if (!ctx.family->child("authors") && !ctx.submitter_order.empty() && !ctx.submitter_order.front()->child("freq"))
    tree.add(tree.ensure(ctx.family, "authors"), "author")
        ->kids.splice_back(tree.copy(ctx.submitter_order.front())->kids);
  if (Node* authors = ctx.family->child("authors")) {
    // Our own export names a database without an author, and an author
    // without a name, by the program's name.
    if (ctx.from_this_program()) {
      authors->kids.erase_if([&](Node* author) {
        Node* name = author->child("name");
        if (!name || name->text != "Quorvane") return false;
        author->remove(name);
        return author->empty();
      });
      if (authors->kids.empty()) ctx.family->remove(authors);
    }
  }
  if (Node* authors = ctx.family->child("authors")) {
    for (Node* author : authors->kids) {
      author->remove_all("freq");
      author->erase_attr("id");
      Node* address = author->child("address");
      if (!address) continue;
      const PlaceParts parts = read_place_parts(address);
      std::string line;
      for (int i : {1, 2, 3, 5}) {
        if (parts.part[i].empty() && !(i == 3 && !parts.part[4].empty())) continue;
        if (!line.empty()) line += ", ";
        line += parts.part[i];
        if (i == 3 && !parts.part[4].empty()) line += (parts.part[i].empty() ? "" : " ") + parts.part[4];
      }
      for (const char* name : {"phone", "email"}) {
        const std::string value(address->attr_or_empty(name));
        if (value.empty()) continue;
        Node* to = tree.ensure(author, name);
        to->text = to->text.empty() ? value : to->text.str() + "," + value;
      }
      address->attrs.clear();
      address->kids.clear();
      address->text = line;
      if (!parts.part[6].empty()) address->set_attr("note", parts.part[6]);
      if (address->empty()) author->remove(address);
    }
    // A submitter record without anything in it makes no author: the
    // export's stand-in for none says as much.
    authors->kids.erase_if([](const Node* author) { return author->empty(); });
    if (authors->kids.empty()) ctx.family->remove(authors);
  }
  for (Node* event : ctx.events->kids) {
    for (const auto& [container, item] : {std::pair<const char*, const char*>{"sources", "source"}, {"docs", "doc"}}) {
      Node* list = event->child(container);
      if (!list) continue;
      for (Node* k : list->kids) k->erase_attr("id");
      list->kids.erase_if([](const Node* k) { return k->empty(); });
      if (list->kids.empty()) event->remove(list);
    }
  }
  for (Node* person : ctx.persons->kids) {
    ctx.check_stop();
    const std::string_view sex = person->attr_or_empty("sex");
    if (sex != schema::kMale && sex != schema::kFemale) person->set_attr("sex", schema::kUnknownSex);
    const Str* titl = person->attr("titl");
    if (!titl) continue;
    const std::string title = titl->str();
    person->erase_attr("titl");
    if (title.empty()) continue;
    Node* names = tree.ensure(person, "names");
    Node* name = names->child("name");
    if (!name) name = tree.add(names, "name");
    // A name prefix (NPFX) may have given the name its title already.
    const std::string own(name->attr_or_empty("titl"));
    if (own.empty()) name->set_attr("titl", title);
    else if (own.find(title) == std::string::npos) name->set_attr("titl", own + " " + title);
  }

  // The stored files: each counted once per reference that reached the
  // document; files nothing refers to go again.
  std::unordered_map<std::string, int> refs;
  const auto count_ref = [&](const Node* holder) {
    if (const Node* r = holder ? holder->child("rname") : nullptr)
      if (!r->text.empty() && r->attr_or_empty("virtual") != "yes") ++refs[r->text.str()];
  };
  for (const Node* person : ctx.persons->kids) {
    count_ref(person->child("defpic"));
    if (const Node* files = person->child("files"))
      for (const Node* f : files->kids) count_ref(f);
  }
  for (const Node* event : ctx.events->kids)
    for (const char* container : {"sources", "docs"})
      if (const Node* list = event->child(container))
        for (const Node* k : list->kids) count_ref(k);
  Node* mmfiles = ctx.family->child("mmfiles");
  for (const bridge::StoredFile& f : bridge::stored_files(*ctx.media)) {
    auto it = refs.find(f.rname);
    if (it == refs.end()) {
      bridge::drop_stored_file(*ctx.media, f.rname);
      continue;
    }
    Node* file = tree.add(mmfiles, "file");
    file->set_attr("id", std::to_string(ctx.next_id++));
    tree.add(file, "rname")->text = f.rname;
    tree.add(file, "chksum")->text = f.chksum;
    tree.add(file, "datetime")->text = f.datetime;
    tree.add(file, "size")->text = f.size;
    tree.add(file, "ref")->text = std::to_string(it->second);
  }
  tree.add(ctx.family, "next_inner_id")->text = std::to_string(ctx.next_id);
}

}  // namespace gedcom
