// The GEDCOM import driver: loading, the three passes over the level-0
// records, the header and family records, and the new database's file.
#include "exchange/gedcom_import.h"

#include <stdlib.h>

#include <algorithm>
#include <climits>

#include <filesystem>
#include <set>
#include <system_error>

#include "exchange/gedcom_context.h"
#include "exchange/model_bridge.h"
#include "model/database.h"
#include "model/database_pair.h"
#include "model/schema.h"
#include "store/datetime.h"
#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "store/xml.h"
#include "texts/text_ids.h"
#include "texts/uitext.h"

namespace gedcom {

namespace fs = std::filesystem;

// --- The context ----------------------------------------------------------------

ImportContext::ImportContext() : media(std::make_unique<family::Database>()) {
  family = tree.make("Family");
  persons = tree.add(family, "persons");
  couples = tree.add(family, "couples");
  tree.add(family, "mmfiles");
  events = tree.add(family, "events");
  tree.add(family, "cities");
  // Without its root the store takes no file, and every object says so.
  media_ready = media->doc.create(nullptr, "Family") == 0;
}

ImportContext::~ImportContext() = default;

Node* ImportContext::new_person(std::string_view xref) {
  Node* p = tree.add(persons, "person");
  p->set_attr("id", xref);
  person_by_xref.emplace(xref, p);
  return p;
}

Node* ImportContext::new_couple(std::string_view xref) {
  Node* c = tree.add(couples, "couple");
  c->set_attr("id", xref);
  couple_by_xref.emplace(xref, c);
  return c;
}

Node* ImportContext::find_person(std::string_view xref) const {
  Node* const* found = person_by_xref.find(xref);
  return found ? *found : nullptr;
}

Node* ImportContext::find_couple(std::string_view xref) const {
  Node* const* found = couple_by_xref.find(xref);
  return found ? *found : nullptr;
}

void ImportContext::forget_xrefs() {
  person_by_xref.clear();
  couple_by_xref.clear();
  decltype(indi_order)().swap(indi_order);
  decltype(fam_order)().swap(fam_order);
}

Node* ImportContext::person(std::string_view xref) {
  if (Node* p = find_person(xref)) return p;
  return new_person(xref);
}

Node* ImportContext::person_event(const Node* person) {
  Node* e = tree.add(events, "event");
  const std::string_view id = *person->attr("id");
  e->set_attr("pid", id);
  tree.add(tree.add(e, "plinks"), "plink")->text = id;
  return e;
}

namespace {

// --- Passes ---------------------------------------------------------------------

// Runs a pass over the level-0 records; handle reads one record (the current
// line) and leaves the line after it current. False when TRLR was met.
template <class Handle>
bool run_pass(ImportContext& ctx, std::string_view text, int weight, int base, Problems* problems, Handle handle) {
  LineReader reader(text, problems);
  GedcomLine line;
  Cursor c{reader, line, ctx};
  c.next();
  const double size = text.empty() ? 1.0 : static_cast<double>(text.size());
  while (line.level >= 0) {
    if (line.tag == "TRLR" && line.level == 0) return true;
    handle(c);
    ctx.set_progress(base + static_cast<int>(weight * static_cast<double>(reader.offset()) / size));
  }
  return false;
}

void read_header(Cursor& c) {
  ImportContext& ctx = c.ctx;
  c.next();
  std::string last;  // the level-1 tag that deeper lines belong to
  while (c.line.level > 0) {
    const std::string tag(c.line.tag);
    if (c.line.level != 1) {
      ctx.report(last.empty() ? format_message("Tag HEAD.%s omitted", c.line.raw_tag)
                              : format_message("Tag HEAD.%s.%s omitted", last, c.line.raw_tag));
      c.skip(c.line.level);
      continue;
    }
    last = c.line.raw_tag;
    if (tag == "NOTE") {
      ctx.pos = "HEAD.NOTE";
      // The description stays whole in the document, however long.
      read_note(c, ctx.family, "description", false, false);
    } else if (tag == "SUBM") {
      ctx.pos = "HEAD.SUBM";
      Node* author = ctx.tree.add(ctx.tree.ensure(ctx.family, "authors"), "author");
      read_submitter(c, author);
    } else if (tag == "CHAR") {
      // Its VERS (a code page) was taken when the file was decoded.
      for_each_sub(c, [&]() {
        if (c.line.tag == "VERS") c.skip(c.line.level);
        else {
          ctx.report("Tag HEAD.CHAR.%s omitted", c.line.raw_tag);
          c.skip(c.line.level);
        }
      }, [&]() { c.skip(c.line.level); });
    } else if (tag == "PLAC") {
      // The jurisdictions of the file's place values.
      for_each_sub(c, [&]() {
        if (c.line.tag == "FORM") ctx.place_form = place_form(c.line.value);
        else ctx.report("Tag HEAD.PLAC.%s omitted", c.line.raw_tag);
        c.skip(c.line.level);
      }, [&]() { c.skip(c.line.level); });
    } else if (tag == "SOUR" || tag == "GEDC" || tag == "DEST" || tag == "FILE") {
      // The writing program, the GEDCOM version, the receiving program and
      // the file's name: nothing for the family.
      if (tag == "SOUR") ctx.source_program = std::string(c.line.value);
      c.skip(1);
    } else if (tag == "DATE") {
      const std::string when = read_date_time(c, [&](std::string_view sub) { ctx.report("Tag HEAD.DATE.%s omitted", sub); });
      if (!when.empty()) ctx.family->set_attr("creation_date", when);
    } else {
      ctx.report("Tag HEAD.%s omitted", c.line.raw_tag);
      c.skip(1);
    }
  }
  ctx.pos.clear();
}

// Adds the couple to the person's list unless it is there.
void list_couple(ImportContext& ctx, Node* person, std::string_view couple) {
  Node* list = ctx.tree.ensure(person, "couples");
  for (const Node* k : list->kids)
    if (k->text == couple) return;
  ctx.tree.add(list, "couple")->text = std::string(couple);
}

Node* family_record(ImportContext& ctx, std::string_view xref, bool* twice) {
  *twice = false;
  if (ctx.fam_next < ctx.fam_order.size() && ctx.fam_order[ctx.fam_next].first == xref) {
    Node* couple = ctx.fam_order[ctx.fam_next++].second;
    *twice = *couple->attr("id") != xref;
    return couple;
  }
  if (xref.empty()) return ctx.new_couple(ctx.temp_id("@FF@"));
  if (Node* couple = ctx.find_couple(xref)) return couple;
  return ctx.new_couple(xref);
}

// The couple's partners, for the plinks of its events.
void link_partners(ImportContext& ctx, Node* event, const std::string& husband, const std::string& wife) {
  for (const std::string* partner : {&husband, &wife}) {
    if (partner->empty()) continue;
    Node* plinks = ctx.tree.ensure(event, "plinks");
    bool linked = false;
    for (const Node* k : plinks->kids) linked = linked || k->text == *partner;
    if (!linked) ctx.tree.add(plinks, "plink")->text = *partner;
  }
}

void read_family(Cursor& c) {
  ImportContext& ctx = c.ctx;
  Tree& tree = ctx.tree;
  const std::string xref(c.line.xref);
  bool twice = false;
  Node* couple = family_record(ctx, xref, &twice);
  const std::string cid = couple->attr("id")->str();
  if (twice) ctx.report("%s FAM defined twice, read as another family", xref);
  std::string husband;
  std::string wife;
  bool married = false;
  bool divorced = false;
  int children = 0;
  std::string last;  // the level-1 tag that deeper lines belong to
  c.next();
  while (c.line.level > 0) {
    const std::string tag(c.line.tag);
    const std::string value(c.line.value);
    if (c.line.level != 1) {
      ctx.report(format_message("Tag %s FAM.", xref) +
                 (last.empty() ? format_message("%s omitted", c.line.raw_tag) : format_message("%s.%s omitted", last, c.line.raw_tag)));
      c.skip(c.line.level);
      continue;
    }
    last = c.line.raw_tag;
    if (tag == "HUSB" || tag == "WIFE") {
      // A second partner of the same role takes the free slot.
      const bool husb = tag == "HUSB";
      std::string& own = husb ? husband : wife;
      std::string& other = husb ? wife : husband;
      Node* person = value.empty() ? nullptr : ctx.find_person(value);
      if (!value.empty() && !person) {
        ctx.report(own_message(txt::kGedcomMissingRecord, xref + " FAM." + tag, value));
      } else if (person && value != own && value != other) {
        std::string* slot = own.empty() ? &own : other.empty() ? &other : nullptr;
        if (slot) {
          *slot = value;
          tree.ensure(couple, slot == &husband ? "p1" : "p2")->text = value;
          list_couple(ctx, person, cid);
        } else {
          ctx.report("Tag %s FAM.%s omitted", xref, tag);
        }
      }
      // Lines below the pointer are reported by the loop.
      c.next();
    } else if (tag == "CHIL") {
      Node* child = ctx.find_person(value);
      if (!child) {
        ctx.report(own_message(txt::kGedcomMissingRecord, xref + " FAM.CHIL", value));
        c.skip(1);
        continue;
      }
      ++children;
      Node* entry = nullptr;
      for (Node* k : child->kids)
        if (k->is("parents") && k->text == cid) entry = k;
      if (!entry) {
        entry = tree.add(child, "parents");
        entry->text = cid;
      }
      c.next();
      while (c.line.level > 1) {
        const std::string sub(c.line.tag);
        const std::string v(c.line.value);
        if (c.line.level == 2 && (sub == "SLGC" || sub == "ADOP")) {
          Node* event = tree.add(ctx.events, "event");
          tree.add(tree.add(event, "plinks"), "plink")->text = value;
          event->set_attr("cid", cid);
          ctx.pos = xref + " FAM.CHIL." + sub;
          read_event_detail(c, event, true);
        } else if (c.line.level == 2 && (sub == "_FREL" || sub == "_MREL")) {
          read_parent_relation(ctx, entry, sub, v, xref + " FAM.CHIL");
          c.next();
        } else if (c.line.level == 2 && sub == "FOST") {
          entry->set_attr("type", "foster");
          c.next();
        } else {
          ctx.report("Tag %s FAM.CHIL.%s omitted", xref, c.line.raw_tag);
          c.skip(c.line.level);
        }
      }
    } else if (tag == "_STAT") {
      prepend_note(ctx, couple, value);
      c.next();
      while (c.line.level > 1) {
        ctx.report("Tag %s FAM._STAT.%s omitted", xref, c.line.raw_tag);
        c.next();
      }
    } else if ((tag == "EVEN" || tag == "MARR" || tag == "DIV" || bridge::is_gedcom_tag(tag)) && did_not_happen(value)) {
      ctx.report(own_message(txt::kGedcomDidNotHappen, xref + " FAM." + std::string(c.line.raw_tag)));
      c.skip(1);
    } else if ((tag == "MARR" && !married) || (tag == "DIV" && !divorced)) {
      const bool marr = tag == "MARR";
      (marr ? married : divorced) = true;
      Node* record = tree.ensure(couple, marr ? "marr" : "divorce");
      if (marr && !value.empty()) tree.ensure(record, "date")->text = "oo";
      if (!marr && iequals(value, "Y")) tree.ensure(record, "date")->text = "\xE2\x80\x94";
      ctx.pos = xref + " FAM." + tag;
      read_event_detail(c, record, false);
    } else if (tag == "ADDR") {
      Node* address = tree.add(tree.ensure(couple, "addresses"), "address");
      ctx.pos = xref + " FAM." + tag;
      read_address(c, address, tree.add(address, "place"));
    } else if (tag == "PHON") {
      Node* addresses = tree.ensure(couple, "addresses");
      Node* address = addresses->last("address");
      if (!address) address = tree.add(addresses, "address");
      Node* phone = tree.ensure(address, "phone");
      if (!phone->text.empty()) phone->text += ',';
      phone->text += value;
      c.next();
    } else if (tag == "REFN") {
      Node* refn = tree.ensure(couple, "refn");
      refn->text = value;
      c.next();
      while (c.line.level > 1) {
        if (c.line.level == 2 && c.line.tag == "TYPE") refn->set_attr("type", c.line.value);
        else ctx.report("Tag %s FAM.REFN.%s omitted", xref, c.line.raw_tag);
        c.next();
      }
    } else if (tag == "EVEN" || tag == "MARR" || tag == "DIV" || bridge::is_gedcom_tag(tag)) {
      // A second marriage or divorce is an alternative of the first: kept as an event of its own.
      const bool again = tag == "MARR" || tag == "DIV";
      Node* event = tree.add(ctx.events, "event");
      event->set_attr("id", ctx.temp_id("@EI@"));
      event->set_attr("cid", cid);
      if (tag == "MARR" && !value.empty()) tree.ensure(event, "date")->text = "oo";
      if (tag == "DIV" && iequals(value, "Y")) tree.ensure(event, "date")->text = "\xE2\x80\x94";
      if (again)
        ctx.report(
            own_message(tag == "MARR" ? txt::kGedcomSecondMarriage : txt::kGedcomSecondDivorce, xref + " FAM." + tag));
      ctx.pos = xref + " FAM." + tag;
      read_event_detail(c, event, true);
      link_partners(ctx, event, husband, wife);
    } else if (tag == "NOTE") {
      ctx.pos = xref + " FAM.NOTE";
      read_note(c, couple, "note");
    } else if (tag == "SOUR") {
      ctx.pos = xref + " FAM";
      read_source_item(c, couple);
    } else if (tag == "OBJE") {
      ctx.pos = xref + " FAM";
      read_object_item(c, couple);
    } else if (tag == "CHAN") {
      // The other program's change date: the new database keeps its own.
      c.skip(1);
    } else {
      ctx.report("Tag %s FAM.%s omitted", xref, c.line.raw_tag);
      c.skip(1);
    }
  }
  // The children of a family without partners get two unnamed ones as
  // their parents, else nothing would say they are its children (and
  // siblings); said in the list, as they were never in the file.
  if (husband.empty() && wife.empty() && children > 0) {
    ctx.report(own_message(txt::kGedcomPartnersAdded, xref + " FAM"));
    for (const char* sex : {schema::kMale, schema::kFemale}) {
      Node* partner = ctx.new_person(ctx.temp_id("@II@"));
      partner->set_attr("sex", sex);
      tree.ensure(couple, sex[0] == 'm' ? "p1" : "p2")->text = *partner->attr("id");
      list_couple(ctx, partner, cid);
    }
  }
  ctx.pos.clear();
}

// A record that others point to: kept under its xref unless one came before.
void keep_record(std::unordered_map<std::string, Node*>& records, const std::string& xref,
                 Node* record, std::vector<Node*>* order = nullptr) {
  if (!record || record->empty() || records.count(xref)) return;
  records.emplace(xref, record);
  if (order) order->push_back(record);
}

void pass_repositories(ImportContext& ctx, std::string_view text) {
  run_pass(ctx, text, 3, 0, nullptr, [&](Cursor& c) {
    const std::string xref(c.line.xref);
    if (c.line.level == 0 && !xref.empty() && c.line.tag == "NOTE") {
      // Notes first, so that the records of the next pass find them.
      if (ctx.notes.emplace(xref, std::string(c.line.value)).second) ctx.note_order.emplace_back(xref, ctx.line);
      c.skip_record();
      return;
    }
    if (c.line.level != 0 || xref.empty() || c.line.tag != "REPO") {
      c.skip_record();
      return;
    }
    ctx.pos = xref + " REPO";
    Node* repo = ctx.tree.make("repo");
    read_repository(c, repo);
    keep_record(ctx.repos, xref, repo);
  });
}

void pass_targets(ImportContext& ctx, std::string_view text) {
  run_pass(ctx, text, 7, 3, nullptr, [&](Cursor& c) {
    const std::string xref(c.line.xref);
    const std::string tag(c.line.tag);
    if (c.line.level != 0 || xref.empty()) {
      c.skip_record();
      return;
    }
    if (tag == "FAM" || tag == "INDI") {
      const bool fam = tag == "FAM";
      const bool known = fam ? ctx.find_couple(xref) != nullptr : ctx.find_person(xref) != nullptr;
      // A second record of an xref is read into a record of its own.
      const std::string id = known ? ctx.temp_id(fam ? "@FF@" : "@II@") : xref;
      Node* record = fam ? ctx.new_couple(id) : ctx.new_person(id);
      (fam ? ctx.fam_order : ctx.indi_order).emplace_back(xref, record);
      c.skip_record();
    } else if (tag == "SOUR") {
      ctx.pos = xref + " SOUR";
      Node* source = ctx.tree.make("source");
      read_source(c, source);
      keep_record(ctx.sources, xref, source);
    } else if (tag == "OBJE") {
      ctx.pos = xref + " OBJE";
      Node* object = ctx.tree.make("doc");
      if (read_object(c, object)) keep_record(ctx.objects, xref, object);
    } else if (tag == "SUBM") {
      ctx.pos = xref + " SUBM";
      Node* submitter = ctx.tree.make("submitter");
      read_submitter(c, submitter);
      keep_record(ctx.submitters, xref, submitter, &ctx.submitter_order);
    } else {
      c.skip_record();
    }
  });
}

bool pass_records(ImportContext& ctx, std::string_view text, Problems* problems) {
  std::unordered_map<std::string, int> seen;  // xrefs of pointed-to records read so far
  return run_pass(ctx, text, 50, 10, problems, [&](Cursor& c) {
    const std::string xref(c.line.xref);
    const std::string tag(c.line.tag);
    if (!c.line.has_level) {
      ctx.report(own_message(txt::kGedcomLineWithoutLevel, cut_utf8(c.line.text, 80)));
      c.next();
      return;
    }
    if (c.line.level != 0) {
      ctx.report(xref.empty() ? format_message("Tag %s omitted", c.line.raw_tag)
                              : format_message("Tag %s %s omitted", xref, c.line.raw_tag));
      c.skip(c.line.level);
      return;
    }
    if (tag == "HEAD") return read_header(c);
    if (tag == "FAM") return read_family(c);
    if (tag == "INDI") return read_individual(c);
    if (!xref.empty() && (tag == "NOTE" || tag == "REPO" || tag == "SOUR" || tag == "OBJE" || tag == "SUBM") &&
        seen[tag + xref]++ > 0)
      ctx.report(format_message("%s %s defined twice, the first is used", xref, tag));
    if (tag == "NOTE") {
      c.next();
      while (c.line.level > 0) {
        if (c.line.level == 1 && c.line.tag != "CHAN") ctx.report("Tag %s NOTE.%s omitted", xref, c.line.raw_tag);
        c.next();
      }
      return;
    }
    // Read again only for their messages, which now come in file order.
    ctx.pos = xref + " " + tag;
    if (tag == "REPO" && !xref.empty()) return read_repository(c, ctx.tree.make("repo"));
    if (tag == "SOUR" && !xref.empty()) return read_source(c, ctx.tree.make("source"));
    if (tag == "OBJE" && !xref.empty()) return (void)read_object(c, ctx.tree.make("doc"));
    if (tag == "SUBM" && !xref.empty()) return read_submitter(c, ctx.tree.make("submitter"));
    ctx.report(xref.empty() ? format_message("Tag %s omitted", c.line.raw_tag)
                            : format_message("Tag %s %s omitted", xref, c.line.raw_tag));
    c.skip(0);
  });
}

// NOTE records that nothing points to go into the database's description,
// so that their text is not lost.
void keep_unreferenced_notes(ImportContext& ctx) {
  for (const auto& [xref, line] : ctx.note_order) {
    if (ctx.notes_used.count(xref)) continue;
    const std::string& text = ctx.notes[xref];
    if (trim(text).empty()) continue;
    Node* description = ctx.tree.ensure(ctx.family, "description");
    if (!description->text.empty()) description->text += "\r\n\r\n";
    description->text += text;
    ctx.messages.push_back({line, own_message(txt::kGedcomNoteNotReferenced, xref)});
  }
}

// --- The new database's file -----------------------------------------------------------

void escape_into(std::string& out, std::string_view text) {
  for (;;) {
    const size_t special = text.find_first_of("&<>\"'");
    out.append(text.substr(0, special));
    if (special == std::string_view::npos) return;
    switch (text[special]) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += "&apos;";
    }
    text.remove_prefix(special + 1);
  }
}

// Writes the new document in the store's pretty form (declaration, CR LF,
// two blanks of indent per level) straight from the tree, through a
// temporary file that replaces the target only when it is complete.
class DatabaseWriter {
 public:
  explicit DatabaseWriter(const ImportContext& ctx) : ctx_(ctx) {}
  // A stop seen meanwhile throws, and the target stays as it was.
  int write(const Node* root, const std::u16string& path) {
    if (file_.open(path.c_str())) return 1;
    buffer_ = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n";
    element(root, 0);
    if (flush(0) || file_.commit()) {
      file_.discard();
      return 1;
    }
    return 0;
  }

 private:
  void element(const Node* n, int level) {
    buffer_.append(static_cast<size_t>(level) * 2, ' ');
    buffer_ += '<';
    buffer_ += n->name();
    for (const AttrList::Attr& a : n->attrs) {
      buffer_ += ' ';
      buffer_ += Tree::of(n).name(a.name_id);
      buffer_ += "=\"";
      escape_into(buffer_, a.value);
      buffer_ += '"';
    }
    buffer_ += '>';
    if (!n->text.empty() || n->kids.empty()) {
      escape_into(buffer_, n->text);
    } else {
      buffer_ += "\r\n";
      for (const Node* k : n->kids) element(k, level + 1);
      buffer_.append(static_cast<size_t>(level) * 2, ' ');
    }
    buffer_ += "</";
    buffer_ += n->name();
    buffer_ += ">\r\n";
    if (written_++ % 4096 == 0) ctx_.check_stop();
    flush(1 << 20);
  }
  // Sends the buffer to the file once it holds more than the limit.
  int flush(size_t limit) {
    if (buffer_.size() <= limit) return 0;
    if (!failed_ && fileutil::write(file_.handle(), buffer_.data(), buffer_.size())) failed_ = true;
    buffer_.clear();
    return failed_ ? 1 : 0;
  }

  const ImportContext& ctx_;
  fileutil::AtomicFile file_;  // its temporary file goes when the writer goes uncommitted
  std::string buffer_;
  bool failed_ = false;
  size_t written_ = 0;  // elements
};

std::string_view scan_famf(std::string_view text) {
  const size_t at = text.find(" FAMF ");
  if (at == std::string_view::npos) return {};
  size_t p = at + 6;
  while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
  size_t e = p;
  while (e < text.size() && text[e] != '\n' && text[e] != '\r' && e - p < 1024) ++e;
  return text.substr(p, e - p);
}

// Only running out of memory stops the list, and the engine ends the
// program then.
void write_errors(xml& errors, const Problems& messages) {
  if (errors.create(nullptr, "errors") || errors.set_text(0, "errors/pos", "")) return;
  ScopedCursor c(errors);
  if (c.open(0, "errors")) return;
  for (const Problem& m : messages) {
    if (errors.append(c.handle(), "errors/error") || errors.set_text(c.handle(), "errors/error", m.text.c_str()))
      return;
    if (m.line > 0 && errors.set_attr_int(c.handle(), "errors/error/line", m.line)) return;
  }
}

bool same_file(const std::u16string& a, const std::u16string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec1, ec2;
  const fs::path pa = fs::weakly_canonical(strutil::wide_to_utf8(a), ec1);
  const fs::path pb = fs::weakly_canonical(strutil::wide_to_utf8(b), ec2);
  return !ec1 && !ec2 && pa == pb;
}

// The entries of a folder; none when it is missing.
std::set<fs::path> entries_of(const fs::path& folder) {
  std::set<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) out.insert(it->path());
  return out;
}

// Whether anything but folders is below a folder.
bool holds_files(const fs::path& folder) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (!it->is_directory(ec)) return true;
  return ec.operator bool();  // unreadable: kept
}

int fail(ImportResult* result, ImportStatus status, int code) {
  if (result) result->status = status;
  return err::fail(code);
}

// A private folder for the long-note files of one import, removed with the object.
class Staging {
 public:
  Staging() {
    std::error_code ec;
    std::string tmpl = (fs::temp_directory_path(ec) / "qv_gedcom_XXXXXX").string();
    if (mkdtemp(tmpl.data())) path_ = tmpl;
  }
  ~Staging() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

std::u16string database_name(std::string_view text, const std::u16string& gedcom_path) {
  const std::string_view famf = trim(scan_famf(text));
  if (!famf.empty()) {
    const std::u16string name = bridge::safe_file_name(famf, u"qvn");
    if (name.find_first_not_of(u'_') < name.size() - 4) return name;
  }
  std::u16string name(fileutil::name_part(gedcom_path.c_str()));
  const size_t dot = name.find(u'.');
  if (dot != std::u16string::npos) name.resize(dot);
  return name + u".qvn";
}

int failure_message(ImportStatus status) {
  switch (status) {
    case ImportStatus::same_as_open:
      return txt::kFileIsOpenDatabase;
    case ImportStatus::write_failed:
      return txt::kCantCreateFile;
    case ImportStatus::unfinished:
      return txt::kPairNotPutBack;
    case ImportStatus::blocked:
      return txt::kPairBlocked;
    case ImportStatus::ok:
    case ImportStatus::bad_file:
    case ImportStatus::declined:
    case ImportStatus::aborted:
    case ImportStatus::cancelled:
      break;
  }
  return 0;
}

namespace {
// The import of a decoded text; decoded is what decode_file returned.
int import_text(const ImportOptions& options, int decoded, std::string text, Problems decoding, xml& errors,
                ImportResult* result);

// The import's 0/1 with its status, as the caller sees it.
err::Result outcome(int failed, const ImportResult& result) {
  if (!failed) return {};
  if (result.status == ImportStatus::unfinished || result.status == ImportStatus::blocked)
    return err::Result::last(family::pair_refusal(result.database_path, result.status == ImportStatus::blocked
                                                                            ? fileutil::PairLeft::blocked
                                                                            : fileutil::PairLeft::aside));
  const int text_id = failure_message(result.status);
  return err::Result::last(text_id ? uitext::message_text(text_id, result.database_path) : std::u16string());
}

int read_and_import(const ImportOptions& options, xml& errors, ImportResult* result) {
  std::unique_ptr<char[]> raw;
  uint64_t size = 0;
  std::error_code ec;
  if (!fs::is_regular_file(strutil::wide_to_utf8(options.gedcom_path), ec) ||
      fileutil::read_all(options.gedcom_path.c_str(), raw, &size)) {
    if (result) *result = ImportResult{};
    write_errors(errors, {{0, "Bad Input Data: file format error"}});
    return fail(result, ImportStatus::bad_file, err::bad_data);
  }
  std::string text;
  Problems decoding;
  const int decoded =
      decode_file(std::string_view(raw.get(), size), options.code_page, &text, nullptr, &decoding, options.stop);
  raw.reset();  // the file's bytes are not needed beside their text
  return import_text(options, decoded, std::move(text), std::move(decoding), errors, result);
}

}  // namespace

err::Result import_file(const ImportOptions& options, xml& errors, ImportResult* result) {
  ImportResult local;
  ImportResult& r = result ? *result : local;
  return outcome(read_and_import(options, errors, &r), r);
}

err::Result import_bytes(const ImportOptions& options, std::string_view bytes, xml& errors, ImportResult* result) {
  ImportResult local;
  ImportResult& r = result ? *result : local;
  std::string text;
  Problems decoding;
  const int decoded = decode_file(bytes, options.code_page, &text, nullptr, &decoding, options.stop);
  return outcome(import_text(options, decoded, std::move(text), std::move(decoding), errors, &r), r);
}

namespace {

ImportCounts count(const ImportContext& ctx) {
  const auto kids = [](const Node* n) { return n ? static_cast<int>(n->kids.size()) : 0; };
  ImportCounts counts;
  counts.persons = kids(ctx.persons);
  counts.families = kids(ctx.couples);
  counts.events = kids(ctx.events);
  counts.sources = static_cast<int>(ctx.sources.size());
  counts.notes = static_cast<int>(ctx.note_order.size());
  counts.files = kids(ctx.family->child("mmfiles"));
  return counts;
}

// The passes, the fix-ups and the new file; the database's path is known
// and its store folder set. Throws ImportContext::Stopped.
int read_and_write(ImportContext& ctx, const ImportOptions& options, std::string text, Problems decoding, xml& errors,
                   ImportResult* result, const std::function<void()>& undo_store);

int import_text(const ImportOptions& options, int decoded, std::string text, Problems decoding, xml& errors,
                ImportResult* result) {
  ImportContext ctx;
  ctx.progress = options.progress;
  ctx.stop = options.stop;
  if (result) *result = ImportResult{};
  std::error_code ec;
  if (decoded == 2) {
    write_errors(errors, {});
    return fail(result, ImportStatus::cancelled, err::cancelled);
  }
  if (decoded) {
    write_errors(errors, {{0, "Bad Input Data: file format error"}});
    return fail(result, ImportStatus::bad_file, err::bad_data);
  }

  // The new database's path.
  const std::u16string path =
      options.target_folder + (options.target_folder.empty() || options.target_folder.back() == u'/' ? u"" : u"/") +
      database_name(text, options.gedcom_path);
  if (result) result->database_path = path;
  if (same_file(path, options.open_database)) {
    write_errors(errors, {});
    return fail(result, ImportStatus::same_as_open, err::bad_data);
  }
  if (fileutil::exists(path.c_str()) && (!options.confirm_overwrite || !options.confirm_overwrite(path))) {
    write_errors(errors, {});
    return fail(result, ImportStatus::declined, err::bad_data);
  }
  // What an interrupted export into the target left goes back first: the
  // new file and store must not land beside its pair.
  fileutil::PairLeft left = fileutil::PairLeft::whole;
  if (const err::Result settled = family::settle_pair(path, &left); settled.failed()) {
    write_errors(errors, {});
    return fail(result, left == fileutil::PairLeft::blocked ? ImportStatus::blocked : ImportStatus::unfinished,
                settled.code);
  }
  ctx.store_folder = path + u"_mmfiles";
  ctx.media->path = path;
  ctx.media->mmfiles_dir = ctx.store_folder;
  const fs::path store = strutil::wide_to_utf8(ctx.store_folder);
  const bool store_existed = fs::exists(store, ec);
  const std::set<fs::path> store_before = entries_of(store);
  // Whatever ends the import before its file is written takes back the
  // files it stored, and the store folder when the import made it, or the
  // folders it made in an existing one.
  const auto undo_store = [&]() {
    if (ctx.media_ready)
      for (const bridge::StoredFile& f : bridge::stored_files(*ctx.media)) bridge::drop_stored_file(*ctx.media, f.rname);
    if (!store_existed) {
      fs::remove_all(store, ec);
      return;
    }
    for (const fs::path& made : entries_of(store))
      if (!store_before.count(made) && fs::is_directory(made, ec) && !holds_files(made)) fs::remove_all(made, ec);
  };
  try {
    return read_and_write(ctx, options, std::move(text), std::move(decoding), errors, result, undo_store);
  } catch (const ImportContext::Stopped&) {
    undo_store();
    write_errors(errors, {});
    return fail(result, ImportStatus::cancelled, err::cancelled);
  }
}

int read_and_write(ImportContext& ctx, const ImportOptions& options, std::string text, Problems decoding, xml& errors,
                   ImportResult* result, const std::function<void()>& undo_store) {
  const std::u16string path = ctx.media->path;
  const size_t slash = options.gedcom_path.find_last_of(u"/\\:");
  ctx.gedcom_folder = slash == std::u16string::npos ? u"" : options.gedcom_path.substr(0, slash + 1);
  Staging staging;
  ctx.staging = strutil::utf8_to_wide(staging.path());
  ctx.family->set_attr("version", "2.5.0");
  FileTime today = datetime::today();
  ctx.family->set_attr("creation_date", datetime::format(today));

  // The three passes; the first two only collect and report nothing.
  ctx.reporting = false;
  pass_repositories(ctx, text);
  pass_targets(ctx, text);
  ctx.reporting = true;
  ctx.messages = std::move(decoding);
  Problems reader_problems;
  const bool trailer = pass_records(ctx, text, &reader_problems);
  if (!trailer) ctx.report("TRLR missing, the file may be incomplete");
  // Short lines were found by the reader; they join the messages by line.
  for (Problem& p : reader_problems) ctx.messages.push_back(std::move(p));
  keep_unreferenced_notes(ctx);
  const auto key = [](const Problem& p) { return p.line > 0 ? p.line : INT_MAX; };
  std::stable_sort(ctx.messages.begin(), ctx.messages.end(),
                   [&](const Problem& a, const Problem& b) { return key(a) < key(b); });
  std::string().swap(text);

  fix_up(ctx);
  // The xrefs are done with: their maps go before the document grows further.
  ctx.forget_xrefs();
  renumber_ids(ctx);
  vital_records_to_events(ctx);
  finish_document(ctx);

  // The file: written whole under a temporary name, then renamed.
  write_errors(errors, ctx.messages);
  // The open database is closed only now, when the new one is ready to be written.
  if (options.before_write && !options.before_write()) {
    undo_store();
    return fail(result, ImportStatus::aborted, err::bad_data);
  }
  if (DatabaseWriter(ctx).write(ctx.family, path)) {
    undo_store();
    return fail(result, ImportStatus::write_failed, err::create);
  }
  // Written: a stop comes too late now.
  ctx.stop = nullptr;
  ctx.set_progress(100);
  if (result) result->counts = count(ctx);
  return 0;
}

}  // namespace

}  // namespace gedcom
