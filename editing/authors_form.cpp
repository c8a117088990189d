/*
 * Reads the authors and the description into a form, tells whether either was edited, and writes
 * back only the edited part. load fills the working copy and the copy it is compared with from the
 * same read. apply relies on that comparison, so it follows load and the edits.
 */
#include "editing/authors_form.h"

#include "editing/form_text.h"
#include "model/database.h"
#include "model/doc_read.h"
#include "model/family.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "store/xml.h"

namespace authors {

namespace {

// A missing element reads as empty text; longer text is cut to the limit.
std::u16string read(xml& doc, const std::string& path, size_t limit) {
  const char* t = model::text_at(doc, 0, path.c_str());
  return std::u16string(editing::first_units(t ? strutil::utf8_to_wide(t) : std::u16string(), limit));
}

}  // namespace

void Form::load(family::Database& db) {
  KeepLastError keep;
  unchanged.clear();
  int n = 0;
  if (db.doc.count(0, "Family/authors/author", &n)) n = 0;
  for (int i = 0; i < n; ++i) {
    const std::string a = xml::format_path("Family/authors/author[%d]/", i);
    unchanged.push_back({read(db.doc, a + "name", kNameChars), read(db.doc, a + "address", kAddressChars),
                         read(db.doc, a + "phone", kPhoneChars), read(db.doc, a + "email", kEmailChars),
                         read(db.doc, a + "webpage", kWebpageChars)});
  }
  // Both copies hold the text already cut, so an overlong stored value does not count as an edit.
  rows = unchanged;
  description_read = read(db.doc, "Family/description", kDescriptionChars);
  description = description_read;
  database_path = db.path;
}

// Compares by position: two rows swapped count as a change.
bool Form::authors_changed() const { return rows != unchanged; }

bool Form::description_changed() const { return description != description_read; }

int Form::apply(family::Database& db, Written* written) const {
  Written local;
  Written& w = written ? *written : local;
  // Reset first, then set part by part: when the description fails after the authors were written,
  // the result is 1 with authors true.
  w = Written{};
  if (authors_changed()) {
    // The list is built in a document of its own, so a failure halfway leaves the database's
    // authors as they were.
    xml doc;
    XmlCursorHandle c = xml::kNoCursor;
    if (doc.create(&c, "authors")) return 1;
    for (const Author& a : rows) {
      if (doc.append(c, "authors/author") || doc.set_text_w(c, "authors/author/name", a.name.c_str()) ||
          doc.set_text_w(c, "authors/author/address", a.address.c_str()) ||
          doc.set_text_w(c, "authors/author/phone", a.phone.c_str()) ||
          doc.set_text_w(c, "authors/author/email", a.email.c_str()) ||
          doc.set_text_w(c, "authors/author/webpage", a.webpage.c_str()))
        return 1;
    }
    if (family::set_authors(db, doc)) return 1;
    w.authors = true;
  }
  if (description_changed()) {
    const std::u16string text(editing::first_units(description, kDescriptionChars));
    if (family::set_description(db, text.c_str())) return 1;
    w.description = true;
  }
  return 0;
}

}  // namespace authors
