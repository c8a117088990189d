// Small Family documents in a few calls, for the model's tests, and the
// checker of the invariants that every stored Family document keeps.
//
//   FamilyBuilder b;                       // fresh family::current().doc, ids from family::new_id
//   int anna = b.person("Anna Kovacs", "female");
//   int bela = b.person("Bela Kovacs", "male");
//   int kid = b.person("Cili Kovacs", "female");
//   b.birth(kid, u"1900-05-01", {.city = u"Pecs"});
//   b.parent(kid, bela);                   // biological: mirrored, linked to the BIRT
//   b.parent(kid, anna);
//   int c = b.couple(bela, anna);
//   b.couple_event(c, "MARR", u"1899");
//   EXPECT_THAT(check_family_invariants(family::current().doc), testing::IsEmpty());
//
// A step that fails (a relative that does not exist, a document without
// cursors) fails the test and ends it: a half-made fixture proves nothing.
#pragma once

#include <string>
#include <vector>

#include "store/xml.h"

struct PlaceParts {
  const char16_t* placename = nullptr;
  const char16_t* street = nullptr;
  const char16_t* city = nullptr;
  const char16_t* region = nullptr;
  const char16_t* zip = nullptr;
  const char16_t* country = nullptr;
  const char16_t* note = nullptr;
};

class FamilyBuilder {
 public:
  // Resets the model's state (family::reset_state) and creates an empty
  // Family document with version "2.5.0" in family::current().doc.
  FamilyBuilder();
  // Builds into another document (its root Family is created when missing);
  // ids still come from family::new_id.
  explicit FamilyBuilder(xml& doc);

  xml& doc() { return doc_; }

  // A person with one name (given names and surname split at the last blank
  // into @givn and @surn) and a sex ("male", "female", "unknown" or "" for
  // none). Returns the id.
  int person(const char* name, const char* sex = "unknown");
  // Adds a further name.
  void add_name(int person, const char* name);
  // Parent entry on the child and mirrored child entry on the parent; the
  // parent's sex decides fathers or mothers ("female": mothers). type "" or
  // "biological" is stored without @type; a biological parent is linked to
  // the child's BIRT event when it exists (and when it is created later).
  void parent(int child, int parent, const char* type = "");
  // A couple of two persons (0 for an unknown partner), listed by both.
  int couple(int p1, int p2);

  // A person event; BIRT, DEAT, EDUC, OCCU, RESI and ILLN are listed by the
  // person (born, dead, schools, occupations, residences, illnesses). The
  // owner is linked; a BIRT links the biological parents. Returns the id.
  int event(int person, const char* type, const char16_t* date = nullptr, PlaceParts place = {});
  int birth(int person, const char16_t* date = nullptr, PlaceParts place = {}) {
    return event(person, "BIRT", date, place);
  }
  int death(int person, const char16_t* date = nullptr, PlaceParts place = {}) {
    return event(person, "DEAT", date, place);
  }
  // A couple event; MARR, DIV and COHB are listed by the couple (wedding,
  // divorce, cohabit). Both partners are linked. Returns the id.
  int couple_event(int couple, const char* type, const char16_t* date = nullptr, PlaceParts place = {});
  // A further person linked to an event (a witness).
  void link(int event, int person);

  // A settlement with one name. Returns the id.
  int city(PlaceParts name);

  // Cursor 0 moved to the record; returns the path ("Family/persons/person[id=7]").
  std::string person_path(int id) const;
  std::string couple_path(int id) const;
  std::string event_path(int id) const;

 private:
  void create_root();
  void write_place(const std::string& path, const PlaceParts& place);
  // Appends an event of the type owned through the attribute ("pid" or
  // "cid"), with its date and place; its new id.
  int append_event(const char* type, const char* owner_attr, int owner, const char16_t* date,
                   const PlaceParts& place);
  void link_birth(int child, int parent);
  xml& doc_;
};

// The broken invariants of a Family document, one readable line each; empty
// when it is sound. Checked: @ids positive and unique over all records;
// parent and child entries mirrored with the same type where both persons
// exist, no @type "biological" stored; couples listed by both partners and
// partners listed by their couples; born, dead and the person lists name
// events of the right type owned by the person; wedding, divorce and cohabit
// name events of the couple; every event's owner among its plinks; a child's
// BIRT linked to each biological parent and to no parent of another type; no
// @sort and no change markers left.
std::vector<std::string> check_family_invariants(xml& doc);
