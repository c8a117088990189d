// Notes, multimedia objects, source citations, repositories and submitters:
// the structures that records and events point to or carry.
#include <filesystem>
#include <fstream>
#include <system_error>

#include "exchange/gedcom_context.h"
#include "exchange/model_bridge.h"
#include "store/strutil.h"
#include "texts/text_ids.h"

namespace gedcom {

namespace fs = std::filesystem;

namespace {

// Counted in bytes of UTF-8, not in characters. read_note() tests with ">", so a note of exactly
// 5461 bytes still stays in the document. The four bytes of the blank line between two joined
// notes are not counted.
constexpr size_t kNoteLimit = 5461;  // bytes of a note kept in the document

// A copy of a pointed-to record's content into the target.
void copy_into(ImportContext& ctx, const Node* record, Node* target) {
  // The content is moved out of a fresh copy, so the record itself stays whole for the next line
  // that points to it.
  Node* copy = ctx.tree.copy(record);
  target->attrs.take(copy->attrs);
  // The target's own children go first: after the call its children are the record's alone.
  // Whatever the pointing line carries below it has to be read after this call, or it would be
  // lost here.
  target->kids.clear();
  target->kids.splice_back(copy->kids);
  target->text = copy->text;
  // The id names the record in its own list; a copy that kept it would pass for the record itself.
  target->erase_attr("id");
}

// The pointed-to record, when the line points to a known one.
Node* pointed(const Cursor& c, const std::unordered_map<std::string, Node*>& records) {
  // A line with an xref of its own defines a record rather than pointing to one, so the readers
  // below can be used for records and references alike. Null also covers a pointer to an unknown
  // record.
  if (!c.line.pointer || !c.line.xref.empty()) return nullptr;
  auto it = records.find(std::string(c.line.value));
  return it == records.end() ? nullptr : it->second;
}

// Writes a long note as a file of the store, referred to by a new doc of the
// owner. False when it could not be stored.
bool store_long_note(ImportContext& ctx, Node* owner, std::string_view text) {
  std::string bytes;
  // Room for about one added CR in every 16 bytes; a text with more line breaks just makes the
  // string grow.
  bytes.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a bare LF gets a CR put before it: "a", LF, "b" is stored as four bytes, while a text
    // that has CR LF already goes out unchanged.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) bytes += '\r';
    bytes += text[i];
  }
  const fs::path file = fs::path(strutil::wide_to_utf8(ctx.staging)) / "_NOTE.TXT";
  {
    // The inner block closes the stream before store_file() opens the file by its name. Binary
    // mode keeps the line ends exactly as built above.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) return false;
  }
  std::string rname;
  // While the media store is not ready store_file() is not called at all, and that counts as a
  // failure like a nonzero result from it.
  const int rc = !ctx.media_ready || bridge::store_file(strutil::utf8_to_wide(file.string()), *ctx.media, &rname);
  std::error_code ec;
  // The staging file goes whether or not the store took it; an error of the removal is ignored, as
  // the note's fate is decided by rc alone.
  fs::remove(file, ec);
  if (rc) return false;
  ctx.store_created = true;
  // The doc is made only after the file is in the store, so a failure leaves the owner as it was
  // and the caller can still keep the text in the document.
  Node* doc = ctx.tree.add(ctx.tree.ensure(owner, "docs"), "doc");
  ctx.tree.add(doc, "title")->text = "NOTE";
  Node* stored = ctx.tree.add(doc, "rname");
  stored->text = rname;
  // The mark lets the export tell this file from a user's own file of the same name and write it
  // back as a NOTE record.
  stored->set_attr(kLongNoteMark, "yes");
  return true;
}

// The line's value appended to the owner's element after a blank line,
// unless it is a pointer.
void append_value(Cursor& c, Node* owner, const char* name) {
  // A pointer is followed to the text of its NOTE record, which is then marked as used; one to an
  // unknown record is reported and adds nothing. The cursor does not move here: the caller has to
  // pass the line and its sub-lines afterwards.
  std::string_view text = c.line.value;
  if (c.line.pointer) {
    auto it = c.ctx.notes.find(std::string(text));
    if (it == c.ctx.notes.end()) {
      c.ctx.report(own_message(txt::kGedcomMissingRecord, c.ctx.pos + ".NOTE", text));
      return;
    }
    c.ctx.notes_used.insert(it->first);
    text = it->second;
  }
  if (text.empty()) return;
  append_text('\n', text, c.ctx.tree.ensure(owner, name)->text);
}

// A drive letter ("C:") or a backslash: a path written on another system.
bool foreign_path(std::string_view file) {
  // The letter is tested by its ASCII range, so the result does not depend on the locale.
  // "C:\a.jpg" and "pics\a.jpg" are both foreign, "pics/a.jpg" is not.
  const bool drive = file.size() >= 2 && file[1] == ':' && ((file[0] >= 'A' && file[0] <= 'Z') || (file[0] >= 'a' && file[0] <= 'z'));
  return drive || file.find('\\') != std::string_view::npos;
}

// The file of a foreign path beside the GEDCOM file: under its relative path
// (when it has no drive), by its name in the GEDCOM file's folder, in the
// folder it was in, or in a subfolder whose name holds "media". "" when none.
std::string find_beside(ImportContext& ctx, std::string_view file) {
  // Works on a copy with "/" alone, so that one search finds the last folder whichever separator
  // was written.
  std::string unix_path(file);
  for (char& ch : unix_path)
    if (ch == '\\') ch = '/';
  const fs::path folder(strutil::wide_to_utf8(ctx.gedcom_folder).empty() ? std::string(".")
                                                                           : strutil::wide_to_utf8(ctx.gedcom_folder));
  const size_t slash = unix_path.find_last_of('/');
  const std::string name = unix_path.substr(slash == std::string::npos ? 0 : slash + 1);
  // Without a real file name, as in a path that ends in a separator, there is nothing to look for.
  if (name.empty() || name == "." || name == "..") return {};
  // The order is the preference: the first candidate that is a regular file wins, so a file at its
  // full relative path comes before one that merely has the same name elsewhere.
  std::vector<fs::path> candidates;
  if (!(unix_path.size() >= 2 && unix_path[1] == ':') && unix_path[0] != '/') candidates.push_back(folder / unix_path);
  candidates.push_back(folder / name);
  if (slash != std::string::npos) {
    // Finds the name of the last folder. In "C:/Photos/a.jpg" the last slash is at 9 and the one
    // before it at 2, so the parent is the 6 characters from 3, "Photos", and the candidate is
    // Photos/a.jpg below the GEDCOM file's folder.
    const size_t before = unix_path.find_last_of('/', slash == 0 ? 0 : slash - 1);
    const std::string parent = unix_path.substr(before == std::string::npos ? 0 : before + 1,
                                                slash - (before == std::string::npos ? 0 : before + 1));
    // For "C:/a.jpg" the parent comes out as "C:", which the test for a colon rejects; "." and
    // ".." are refused so that the search does not step out of the folder by them.
    if (!parent.empty() && parent.find(':') == std::string::npos && parent != "." && parent != "..")
      candidates.push_back(folder / parent / name);
  }
  std::error_code ec;
  // The error code versions do not throw: a folder that cannot be listed ends the loop, and the
  // candidates gathered so far are still tried.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ec2;
    if (it->is_directory(ec2) && icontains(it->path().filename().string(), "media")) candidates.push_back(it->path() / name);
  }
  for (const fs::path& p : candidates) {
    std::error_code ec3;
    if (fs::is_regular_file(p, ec3)) return p.string();
  }
  return {};
}

// Reads the line's subtree without a word.
void skip_silently(Cursor& c) { c.skip(c.line.level); }

}  // namespace

// Makes the container at its first item. An item that turns out empty or unreadable has to be
// taken back with drop_item(), which also clears away a container made for nothing.
Node* add_item(ImportContext& ctx, Node* owner, const char* container, const char* item) {
  return ctx.tree.add(ctx.tree.ensure(owner, container), item);
}

void drop_item(Node* owner, const char* container, Node* item) {
  Node* list = owner->child(container);
  if (!list) return;
  list->remove(item);
  // The container goes with its last item, so that no empty list is left in the document.
  if (list->kids.empty()) owner->remove(list);
}

void drop_if_empty(Node* owner, const char* container, Node* item) {
  if (item->empty()) drop_item(owner, container, item);
}

void prepend_note(ImportContext& ctx, Node* owner, std::string_view text) {
  Node* note = ctx.tree.ensure(owner, "note");
  // The text is copied before the note is changed, so it may be a view into the tree. The old note
  // is then appended to it, which puts the new text first.
  std::string joined(text);
  append_text('\n', note->text, joined);
  note->text = std::move(joined);
}

// An empty value leaves the field as it was. A repeated tag replaces the earlier value unless its
// row is a comma list: PHON lines "111" and "222" give "111,222".
void take_tag_value(ImportContext& ctx, Node* target, const TagRow& row, std::string_view value) {
  const std::string text = row.flags & kBreaksToBlanks ? breaks_to_blanks(value) : std::string(value);
  if (text.empty()) return;
  std::string old;
  if (row.flags & kCommaList)
    old = row.store == Store::attribute ? std::string(target->attr_or_empty(row.field))
                                        : std::string(target->text_of(row.field));
  const std::string joined = old.empty() ? text : old + "," + text;
  if (row.store == Store::attribute) target->set_attr(row.field, joined);
  else ctx.tree.ensure(target, row.field)->text = joined;
}

// Expects the cursor to be past the parent line already. It goes line by line rather than by
// subtree, so every deeper line gets its own report, and it stops at the first line at or above
// the given level.
void skip_reporting(Cursor& c, int level) {
  while (c.line.level > level) {
    c.ctx.omitted(c.line.tag);
    c.next();
  }
}

// The citation joins the tree before it is read and is dropped again when reading left nothing in
// it, so a bare SOUR line leaves no trace.
void read_source_item(Cursor& c, Node* owner) {
  PosScope scope(c.ctx, ".SOUR");
  Node* source = add_item(c.ctx, owner, "sources", "source");
  read_source(c, source);
  drop_if_empty(owner, "sources", source);
}

void read_object_item(Cursor& c, Node* owner) {
  PosScope scope(c.ctx, ".OBJE");
  Node* object = add_item(c.ctx, owner, "docs", "doc");
  // A false result means there is no file to refer to, and the doc is dropped with whatever title
  // or note it had collected.
  if (!read_object(c, object) || object->empty()) drop_item(owner, "docs", object);
}

void read_note(Cursor& c, Node* owner, const char* name, bool has_owner, bool long_to_file) {
  ImportContext& ctx = c.ctx;
  const std::string_view value = c.line.value;
  // A date's note, marked as such by the export, goes back to its date. Nothing here moves the
  // cursor after a true result, so read_date_note() has to have passed the lines itself.
  if (has_owner && read_date_note(c, owner)) return;
  // A value of "Y" only says that there is a note and is not kept as its text. The lines below it
  // are read all the same.
  if (!value.empty() && !iequals(value, "Y")) {
    std::string text;
    if (c.line.pointer && c.line.xref.empty()) {
      auto it = ctx.notes.find(std::string(value));
      if (it != ctx.notes.end()) {
        text = it->second;
        ctx.notes_used.insert(it->first);
      } else {
        ctx.report(own_message(txt::kGedcomMissingRecord, ctx.pos, value));
      }
    } else {
      text = std::string(value);
    }
    if (!text.empty()) {
      Node* note = ctx.tree.ensure(owner, name);
      const size_t n = text.size();
      const size_t e = note->text.size();
      const bool to_file = long_to_file && has_owner;
      // The new text goes to a file when it is too long by itself, or when it is the longer of the
      // two and both together pass the limit. With 1000 bytes there and 5000 new ones the sum is
      // 6000, over 5461, so the new text is stored and the old note stays.
      if (to_file && (n > kNoteLimit || (e < n && e + n > kNoteLimit))) {
        if (!store_long_note(ctx, owner, text)) {
          // Kept in the document rather than lost.
          ctx.report("%s - Import '%s' unsuccessful", ctx.pos, "_NOTE.TXT");
          append_text('\n', text, note->text);
        }
      } else if (to_file && e + n > kNoteLimit) {
        if (store_long_note(ctx, owner, note->text)) {
          note->text = std::move(text);
        } else {
          ctx.report("%s - Import '%s' unsuccessful", ctx.pos, "_NOTE.TXT");
          append_text('\n', text, note->text);
        }
      } else {
        if (!note->text.empty()) note->text += "\r\n\r\n";
        note->text += text;
      }
    }
  }
  // Taken before next(), which replaces the current line.
  const int level = c.line.level;
  c.next();
  while (c.line.level > level) {
    // A note has no place for citations or objects of its own, so those directly below it go to
    // the note's owner.
    if (c.line.level == level + 1 && has_owner && c.line.tag == "SOUR") {
      read_source_item(c, owner);
    } else if (c.line.level == level + 1 && has_owner && c.line.tag == "OBJE") {
      read_object_item(c, owner);
    } else {
      // Continuation lines at a wrong level land here too: reported, not lost silently.
      ctx.omitted(c.line.tag);
      c.next();
    }
  }
}

bool read_object(Cursor& c, Node* object) {
  ImportContext& ctx = c.ctx;
  Tree& tree = ctx.tree;
  std::string title;
  std::string file;
  // The title and file of the record are taken out of the copy into locals, so that TITL and FILE
  // lines below the pointer can override them. set() writes the final pair back.
  if (Node* record = pointed(c, ctx.objects)) {
    copy_into(ctx, record, object);
    title = std::string(object->text_of("title"));
    if (Node* r = object->child("rname")) {
      if (r->attr_or_empty("virtual") == "yes") {
        file = r->text.str();
      } else if (!r->text.empty()) {
        std::string rel = r->text.str();
        for (char& ch : rel)
          if (ch == '\\') ch = '/';
        // The record's file is already in the store, so its full path is rebuilt here and it
        // passes the same checks as a file named in the GEDCOM text.
        file = strutil::wide_to_utf8(ctx.store_folder) + "/" + rel;
      }
    }
    object->remove_all("title");
    // Removing the whole element also removes its "virtual" attribute, which would otherwise turn
    // a stored file into a link.
    object->remove_all("rname");
  }
  for_each_sub(c, [&]() {
    const std::string tag(c.line.tag);
    if (tag == "TITL") {
      title = std::string(c.line.value);
      c.next();
    } else if (tag == "FORM" || tag == "_SCBK" || (tag == "_TYPE" && iequals(c.line.value, "PHOTO"))) {
      skip_silently(c);
    } else if (tag == "_PRIM") {
      // Other values change nothing: an "N" does not clear a mark that was copied from the record.
      if (!c.line.value.empty() && (c.line.value[0] == 'Y' || c.line.value[0] == 'y')) object->set_attr("primary", "yes");
      c.next();
    } else if (tag == "FILE" || tag == "_FILE") {
      file = std::string(c.line.value);
      for_each_sub(c, [&]() {
        if (c.line.tag == "TITL") {
          // A title below the FILE line replaces one read earlier, just as a later TITL of the
          // object does.
          title = std::string(c.line.value);
          c.next();
        } else {
          ctx.omitted(c.line.tag);
          c.skip(c.line.level);
        }
      });
    } else if (tag == "NOTE") {
      append_value(c, object, "note");
      c.next();
    } else if (tag == "CHAN") {
      skip_silently(c);  // the other program's change date
    } else {
      ctx.omitted(tag);
      c.skip(c.line.level);
    }
  });
  if (title.empty()) title = file;
  const std::string written = file;
  if (istarts_with(file, "file://")) file.erase(0, 7);
  if (file.empty()) {
    ctx.report("%s incomplete", ctx.pos);
    return false;
  }
  // Every outcome that keeps the object ends here. The title is written as well, and link marks
  // the rname as an address or path to follow instead of a name in the store.
  const auto set = [&](const std::string& rname, bool link) {
    if (!title.empty()) tree.ensure(object, "title")->text = title;
    Node* r = tree.ensure(object, "rname");
    r->text = rname;
    if (link) r->set_attr("virtual", "yes");
  };
  if (istarts_with(file, "http:") || istarts_with(file, "https:") || istarts_with(file, "ftp:") ||
      istarts_with(file, "mailto:")) {
    set(file, true);
    return true;
  }
  // A path of another system (a drive letter, backslashes) is looked for by
  // its file name beside the GEDCOM file; when it is not there the link keeps
  // the text as written.
  if (file.size() > 3 && file[0] == '/' && file[2] == ':') file.erase(0, 1);  // file:///C:/...
  if (foreign_path(file)) {
    const std::string found = find_beside(ctx, file);
    if (!found.empty()) {
      file = found;
    } else {
      ctx.report(own_message(txt::kGedcomFileNotFound, ctx.pos, file));
      set(file, true);
      return true;
    }
  }
  // Relative paths are taken from the GEDCOM file's folder, with either separator.
  std::string path = file;
  if (path.find('/') == std::string::npos || path[0] != '/') {
    for (char& ch : path)
      if (ch == '\\') ch = '/';
    // Joined without a separator, so gedcom_folder has to end in one or be empty.
    if (path[0] != '/') path = strutil::wide_to_utf8(ctx.gedcom_folder) + path;
  }
  std::error_code ec;
  // Asked once and used for both tests below. A path that cannot be queried counts as missing, and
  // a symbolic link is judged by what it leads to.
  const fs::file_status st = fs::status(path, ec);
  if (ec || !fs::exists(st)) {
    // Not here: the link keeps what was written, which means nothing as a
    // path of this machine.
    ctx.report(own_message(txt::kGedcomFileNotFound, ctx.pos, written));
    set(written, true);
    return true;
  }
  if (!fs::is_regular_file(st)) {
    // Folders, pipes and devices are never read.
    ctx.report("%s - Import '%s' unsuccessful", ctx.pos, path);
    set("file://" + path, true);
    return true;
  }
  std::string rname;
  // Unlike a missing file, a failed copy into the store gives false, and the caller drops the
  // object.
  if (!ctx.media_ready || bridge::store_file(strutil::utf8_to_wide(path), *ctx.media, &rname)) {
    ctx.report("%s - Import '%s' unsuccessful", ctx.pos, path);
    return false;
  }
  ctx.store_created = true;
  set(rname, false);
  return true;
}

void read_source(Cursor& c, Node* source) {
  ImportContext& ctx = c.ctx;
  Tree& tree = ctx.tree;
  // A pointer to an unknown record is treated as a plain value, so its text becomes the title.
  if (Node* record = pointed(c, ctx.sources)) copy_into(ctx, record, source);
  else if (!c.line.value.empty()) tree.ensure(source, "title")->text = breaks_to_blanks(c.line.value);
  // A citation's own text takes the place of its record's, which moves
  // into the note: the one field holds one of them.
  bool own_text = false;
  // A record text "A" and a citation text "B" leave "B" in the field and "A" at the head of the
  // note; equal texts move nothing. Once own_text is set, a further TEXT replaces the field
  // without a move.
  const auto take_text = [&](std::string_view text) {
    Node* citation = tree.ensure(source, "citation");
    if (!own_text && !citation->text.empty() && citation->text != text) {
      ctx.report(own_message(txt::kGedcomSourceTextToNote, ctx.pos));
      prepend_note(ctx, source, citation->text);
    }
    own_text = true;
    citation->text = text;
  };
  for_each_sub(c, [&]() {
    const std::string tag(c.line.tag);
    const std::string v(c.line.value);
    // The table is asked first, so a tag added to it is handled here and not by the branches
    // below.
    if (const TagRow* row = find_tag(kSourceTags, tag)) {
      take_tag_value(ctx, source, *row, v);
      c.next();
    } else if (tag == "NOTE") {
      if (!read_date_note(c, source)) {
        append_value(c, source, "note");
        skip_silently(c);
      }
    } else if (tag == "TEXT") {
      take_text(v);
      c.next();
    } else if (tag == "OBJE") {
      // A source holds one file: the first OBJE, or the one copied from its record, stays and
      // later ones are reported.
      if (source->child("rname")) {
        ctx.report("Tag %s.OBJE omitted", ctx.pos);
        c.skip(c.line.level);
      } else {
        PosScope scope(ctx, ".OBJE");
        // The object is read into a doc outside the tree, because only its rname is wanted; its
        // title and notes are not carried over.
        Node* doc = tree.make("doc");
        if (read_object(c, doc))
          if (Node* r = doc->child("rname")) {
            // Taken out of the doc first, as a node may stand in one list of children at a time.
            doc->remove(r);
            source->kids.push_back(r);
          }
      }
    } else if (tag == "DATA") {
      const int at = c.line.level;
      c.next();
      while (c.line.level > at) {
        if (c.line.level == at + 1 && c.line.tag == "TEXT") {
          take_text(c.line.value);
          c.next();
        } else if (c.line.level == at + 1 && c.line.tag == "DATE") {
          PosScope scope(ctx, ".DATA.DATE");
          read_date(c, tree.ensure(source, "date"));
        } else {
          ctx.report("Tag %s.DATA.%s omitted", ctx.pos, c.line.tag);
          c.skip(c.line.level);
        }
      }
    } else if (tag == "MEDI") {
      // Held as an attribute until every sub-line is read, since a REPO that follows may name a
      // medium of its own.
      if (!v.empty()) source->set_attr("medi", v);
      c.next();
    } else if (tag == "REPO") {
      PosScope scope(ctx, ".REPO");
      Node* repo = tree.ensure(source, "repo");
      read_repository(c, repo);
      // A REPO line that gave nothing leaves no empty element behind.
      if (repo->empty()) source->remove(repo);
    } else if (tag == "CHAN") {
      skip_silently(c);  // the other program's change date
    } else {
      ctx.omitted(tag);
      c.skip(c.line.level);
    }
  });
  // Now the medium moves to the repository, where one given there takes precedence. The value is
  // copied to a string because the attribute is erased afterwards.
  if (const std::string medi(source->attr_or_empty("medi")); !medi.empty()) {
    Node* media = tree.ensure(tree.ensure(source, "repo"), "media");
    if (media->text.empty()) media->text = medi;
    source->erase_attr("medi");
  }
  const std::string_view title = source->text_of("title");
  const std::string_view citation = source->text_of("citation");
  // A title such as "tree.ftw" with a one-line text starting "Date of Import:" only records an
  // earlier import, so both are dropped. Other fields, such as page or note, stay.
  if (source->child("title") && source->child("citation") && istarts_with(citation, "Date of Import:") &&
      citation.find_first_of("\r\n") == std::string_view::npos && title.size() > 4 &&
      iequals(title.substr(title.size() - 4), ".ftw")) {
    source->remove_all("title");
    source->remove_all("citation");
  }
}

void read_repository(Cursor& c, Node* repo) {
  ImportContext& ctx = c.ctx;
  Tree& tree = ctx.tree;
  if (Node* record = pointed(c, ctx.repos)) copy_into(ctx, record, repo);
  else if (!c.line.value.empty()) tree.ensure(repo, "name")->text = breaks_to_blanks(c.line.value);
  for_each_sub(c, [&]() {
    const std::string tag(c.line.tag);
    const std::string v(c.line.value);
    if (const TagRow* row = find_tag(kRepositoryTags, tag)) {
      take_tag_value(ctx, repo, *row, v);
      c.next();
    } else if (tag == "MEDI") {
      tree.ensure(repo, "media")->text = v;
      c.next();
    } else if (tag == "ADDR") {
      PosScope scope(ctx, ".ADDR");
      read_address(c, repo, tree.ensure(repo, "address"));
    } else if (tag == "CALN") {
      // "Other" says nothing about the call number or the medium, so neither field takes it. The
      // remaining lines below CALN are passed without a report.
      if (!v.empty() && !iequals(v, "Other")) tree.ensure(repo, "caln")->text = v;
      const int at = c.line.level;
      c.next();
      while (c.line.level > at) {
        if (c.line.level == at + 1 && c.line.tag == "MEDI" && !c.line.value.empty() && !iequals(c.line.value, "Other"))
          tree.ensure(repo, "media")->text = std::string(c.line.value);
        c.next();
      }
    } else if (tag == "NOTE") {
      append_value(c, repo, "note");
      skip_silently(c);
    } else if (tag == "DATE") {
      PosScope scope(ctx, ".DATE");
      read_date(c, tree.ensure(repo, "date"));
    } else if (tag == "CHAN") {
      skip_silently(c);  // the other program's change date
    } else {
      ctx.omitted(tag);
      c.skip(c.line.level);
    }
  });
  // Phone and email that read_address() left on the address become fields of the repository,
  // placed before those from its own tags: "111" on the address and "222" from PHON give
  // "111,222".
  if (Node* address = repo->child("address")) {
    for (const char* name : {"phone", "email"}) {
      const std::string from(address->attr_or_empty(name));
      if (from.empty()) continue;
      Node* to = tree.ensure(repo, name);
      to->text = to->text.empty() ? from : from + "," + to->text.str();
      address->erase_attr(name);
    }
  }
}

void read_submitter(Cursor& c, Node* submitter) {
  ImportContext& ctx = c.ctx;
  Tree& tree = ctx.tree;
  if (Node* record = pointed(c, ctx.submitters)) {
    copy_into(ctx, record, submitter);
    // The count of uses is kept on the record, not on the copy. A missing count reads as 0, so the
    // first use makes it 1, and the copy loses any count it brought along.
    Node* freq = tree.ensure(record, "freq");
    freq->text = std::to_string(std::atoi(freq->text.str().c_str()) + 1);
    submitter->remove_all("freq");
  }
  for_each_sub(c, [&]() {
    const std::string tag(c.line.tag);
    if (tag == "NAME") {
      tree.ensure(submitter, "name")->text = std::string(c.line.value);
      skip_silently(c);
    } else if (tag == "ADDR") {
      PosScope scope(ctx, ".ADDR");
      read_address(c, submitter, tree.ensure(submitter, "address"));
    } else if (const TagRow* row = find_tag(kSubmitterTags, tag)) {
      take_tag_value(ctx, submitter, *row, c.line.value);
      c.next();
    } else if (tag == "CHAN") {
      skip_silently(c);  // the other program's change date
    } else {
      ctx.omitted(tag);
      c.skip(c.line.level);
    }
  });
}

}  // namespace gedcom
