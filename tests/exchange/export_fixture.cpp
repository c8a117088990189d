#include "tests/exchange/export_fixture.h"

#include <algorithm>
#include <map>
#include <set>

#include "exchange/export_filter.h"
#include "exchange/gedcom_lines.h"
#include "model/date_value.h"
#include "model/family.h"
#include "model/place_value.h"
#include "model/node_read.h"
#include "store/datetime.h"
#include "store/last_error.h"
#include "store/strutil.h"

namespace exptest {

namespace {

void must(int rc) { ASSERT_EQ(rc, 0) << g_last_error; }

void set_text(xml& doc, const std::string& path, const char* text) { must(doc.set_text(0, path.c_str(), text)); }
void set_attr(xml& doc, const std::string& path, const char* text) { must(doc.set_attr(0, path.c_str(), text)); }

}  // namespace

FileTime fixed_now() {
  DateTimeFields f;
  f.year = 2026;
  f.month = 12;
  f.day = 13;
  f.hour = 9;
  return datetime::from_fields(f);
}

Fixture build_fixture() {
  FamilyBuilder b;
  xml& doc = b.doc();
  Fixture x;
  family::current().mmfiles_dir = u"/store";
  set_text(doc, "Family/description", "Research of the Kov\xC3\xA1" "cs family.");
  must(doc.append(0, "Family/authors/author"));
  set_text(doc, "Family/authors/author/name", "Kata Szab\xC3\xB3");
  set_text(doc, "Family/authors/author/email", "kata@example.org");
  set_text(doc, "Family/authors/author/phone", "+36 1 234,+36 30 567");

  x.anna = b.person("Anna Kov\xC3\xA1" "cs", "female");
  x.bela = b.person("B\xC3\xA9la Kov\xC3\xA1" "cs", "male");
  x.cili = b.person("Cili Kov\xC3\xA1" "cs", "female");
  x.denes = b.person("D\xC3\xA9nes Kov\xC3\xA1" "cs", "male");
  x.erik = b.person("Erik \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2", "unknown");
  x.ferenc = b.person("Ferenc Nagy", "male");
  x.gabor = b.person("G\xC3\xA1" "bor T\xC3\xB3th", "male");
  x.hanna = b.person("Hanna Nagy", "female");
  x.ivan = b.person("Iv\xC3\xA1n Nagy", "male");
  x.jozsef = b.person("J\xC3\xB3zsef Kov\xC3\xA1" "cs", "male");
  x.klara = b.person("Kl\xC3\xA1ra Kiss", "female");

  b.birth(x.anna, u"1870-03-02", {.placename = u"Sz\u00e9chenyi t\u00e9r", .city = u"P\u00e9cs", .country = u"Hungary"});
  b.birth(x.bela, u"..1868", {.city = u"Szeged"});
  b.birth(x.cili, u"1900-05-01", {.city = u"P\u00e9cs"});
  b.parent(x.cili, x.bela);
  b.parent(x.cili, x.anna);
  b.parent(x.denes, x.bela, "adopted");
  b.parent(x.denes, x.anna, "adopted");
  x.kovacs = b.couple(x.bela, x.anna);
  b.couple_event(x.kovacs, "MARR", u"1899", {.city = u"P\u00e9cs"});
  x.men = b.couple(x.ferenc, x.gabor);
  b.parent(x.hanna, x.ferenc);
  b.parent(x.hanna, x.klara);
  b.parent(x.ivan, x.ferenc);
  b.parent(x.ivan, x.klara);
  x.death = b.death(x.jozsef, u"\u2020");
  b.death(x.anna, u"1950-01-01");
  x.residence = b.event(x.bela, "RESI", u"1900", {.placename = u"Kossuth utca 1", .street = u"Kossuth u. 1",
                                                  .city = u"P\u00e9cs", .zip = u"7621", .country = u"Hungary"});
  char16_t julian[64];
  date::build_from_numbers(julian, 64, date::kPeriod, date::kJulian, 1700, 3, 0, 1710, 0, 0);
  b.birth(x.klara, julian, {.city = u"Wien", .country = u"\u00d6sterreich"});
  x.school = b.event(x.cili, "EDUC", u"1915");
  set_text(doc, b.event_path(x.school) + "/qualification", "Teacher");
  x.job = b.event(x.cili, "OCCU", u"1920");
  set_text(doc, b.event_path(x.job) + "/occupation", "Teacher at the school");
  x.illness = b.event(x.bela, "ILLN", u"1930");
  set_text(doc, b.event_path(x.illness) + "/illness", "Influenza");

  // Notes: an "@", a text that begins and ends with "@", empty lines, scripts.
  set_text(doc, b.person_path(x.anna) + "/note",
           "Mail: anna@example.org\n\nSecond paragraph \xCE\x93\xCE\xB5\xCE\xB9\xCE\xAC \xE5\xAE\xB6\xE6\x97\x8F "
           "\xF0\x9F\x8C\xB3 e\xCC\x81");
  set_text(doc, b.person_path(x.bela) + "/note", "@not a pointer@");
  std::string long_note;
  for (int i = 0; i < 30; ++i) long_note += " \xC3\xA1rv\xC3\xADzt\xC5\xB1r\xC5\x91";
  long_note.erase(0, 1);
  set_text(doc, b.event_path(x.residence) + "/note", long_note.c_str());

  // A citation in place and one that becomes a source record.
  const std::string birth = b.event_path(noderead::number(doc.find_node(0, (b.person_path(x.cili) + "/born").c_str())));
  must(doc.append(0, (birth + "/sources/source").c_str()));
  set_text(doc, birth + "/sources/source/page", "p. 12");
  set_text(doc, birth + "/sources/source/citation", "Born at home.");
  must(doc.append(0, (birth + "/sources/source").c_str()));
  set_text(doc, birth + "/sources/source[1]/title", "Parish register of P\xC3\xA9" "cs");
  set_text(doc, birth + "/sources/source[1]/page", "f. 3");
  set_text(doc, birth + "/sources/source[1]/repo/name", "Diocesan archive");

  // A stored picture: the default picture of Anna and a file of Bela.
  must(doc.append(0, "Family/mmfiles/file"));
  set_attr(doc, "Family/mmfiles/file/id", "500");
  set_text(doc, "Family/mmfiles/file/rname", "a\\anna.jpg");
  set_text(doc, "Family/mmfiles/file/ref", "2");
  set_text(doc, "Family/mmfiles/file/title", "Anna in 1890");
  set_text(doc, "Family/mmfiles/file/datetime", "2026-01-02T00:00:00Z");
  set_text(doc, b.person_path(x.anna) + "/defpic/rname", "a\\anna.jpg");
  must(doc.append(0, (b.person_path(x.bela) + "/files/file").c_str()));
  set_text(doc, b.person_path(x.bela) + "/files/file/rname", "a\\anna.jpg");
  set_text(doc, b.person_path(x.bela) + "/files/file/title", "His wife");
  set_attr(doc, b.person_path(x.bela) + "/lastmod", "2026-12-01T00:00:00Z");
  set_attr(doc, b.person_path(x.anna) + "/lastmod", "2026-12-01T10:20:30Z");
  must(doc.append(0, (b.person_path(x.anna) + "/attrs/attr").c_str()));
  set_text(doc, b.person_path(x.anna) + "/attrs/attr", "Hungarian");
  set_attr(doc, b.person_path(x.anna) + "/attrs/attr/type", "NATI");
  must(family::current().graph.build(doc));
  return x;
}

std::string export_text(family::Database& db, int flags) {
  family::Database copy;
  dbexchange::FilterOptions filter;
  filter.flags = flags;
  EXPECT_EQ(dbexchange::filter_document(db, copy, filter), 0);
  gedcom::ExportOptions options;
  options.path = u"/out/family.ged";
  options.now = fixed_now();
  options.label = [](int id) { return "label " + std::to_string(id); };
  std::string text;
  EXPECT_EQ(gedcom::write_gedcom(copy, options, [&](std::string_view bytes) {
              text += bytes;
              return 0;
            }),
            0);
  return text;
}

namespace {

using noderead::child;
using noderead::view;

// The place's name, city, region and country, the empty ones left out: the
// import may put the same texts into other parts.
std::string place_text(const XmlNode* place) {
  const gedcom::Place parts = gedcom::read_place(place);
  std::string out;
  for (const int i : {PlaceValue::kPlaceName, PlaceValue::kCity, PlaceValue::kRegion, PlaceValue::kCountry}) {
    if (parts.parts[i].empty()) continue;
    if (!out.empty()) out += ", ";
    out += parts.parts[i];
  }
  return out;
}

}  // namespace

std::vector<std::string> summary(xml& doc) {
  const XmlNode* family = doc.find_node(0, "Family");
  // A person by his first name's parts: our import writes the name's whole
  // text again from them, given names first.
  const auto name_of = [](const XmlNode* n) {
    const std::string_view given = view(child(n, "givn")), surname = view(child(n, "surn"));
    if (given.empty() && surname.empty()) return std::string(view(n));
    return std::string(given) + " /" + std::string(surname) + "/" + std::string(view(child(n, "suff")));
  };
  std::map<int, std::string> names;  // person id -> first name
  noderead::each(child(family, "persons"), "person", [&](const XmlNode* p) {
    names[noderead::attr_int_of(child(p, "id"))] = name_of(child(child(p, "names"), "name"));
  });
  std::map<int, std::string> couples;  // couple id -> partners
  noderead::each(child(family, "couples"), "couple", [&](const XmlNode* c) {
    std::vector<std::string> partners;
    for (const char* p : {"p1", "p2"})
      if (const int id = noderead::number(child(c, p))) partners.push_back(names[id]);
    std::sort(partners.begin(), partners.end());
    std::string text;
    for (const std::string& p : partners) text += (text.empty() ? "" : " & ") + p;
    couples[noderead::attr_int_of(child(c, "id"))] = text;
  });
  std::vector<std::string> out;
  noderead::each(child(family, "persons"), "person", [&](const XmlNode* p) {
    const std::string who = "person " + names[noderead::attr_int_of(child(p, "id"))];
    out.push_back(who + " sex=" + std::string(view(child(p, "sex"))));
    noderead::each(child(p, "names"), "name",
                   [&](const XmlNode* n) { out.push_back(who + " name=" + name_of(n)); });
    for (const char* list : {"fathers", "mothers"}) {
      noderead::each(child(p, list), list[0] == 'f' ? "father" : "mother", [&](const XmlNode* e) {
        out.push_back(who + " " + list + "=" + names[noderead::number(e)] + " " + std::string(view(child(e, "type"))));
      });
    }
    if (!view(child(p, "note")).empty()) out.push_back(who + " note=" + std::string(view(child(p, "note"))));
  });
  noderead::each(child(family, "events"), "event", [&](const XmlNode* e) {
    const int owner = noderead::attr_int_of(child(e, "pid"));
    const std::string who = owner ? "person " + names[owner] : "couple " + couples[noderead::attr_int_of(child(e, "cid"))];
    const XmlNode* date = child(e, "date");
    const std::string text = who + " event " + std::string(view(child(e, "type"))) + " date=" + std::string(view(date)) +
                             " datenote=" + std::string(view(child(date, "note"))) + " place=" + place_text(child(e, "place")) +
                             " note=" + std::string(view(child(e, "note")));
    out.push_back(text);
    noderead::each(child(e, "sources"), "source", [&](const XmlNode* s) {
      out.push_back(text + " source title=" + std::string(view(child(s, "title"))) +
                    " page=" + std::string(view(child(s, "page"))) + " citation=" + std::string(view(child(s, "citation"))));
    });
  });
  for (const auto& [id, partners] : couples) out.push_back("couple " + partners);
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> differences(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::multiset<std::string> in_b(b.begin(), b.end());
  std::vector<std::string> out;
  for (const std::string& line : a) {
    const auto found = in_b.find(line);
    if (found == in_b.end()) out.push_back("- " + line);
    else in_b.erase(found);
  }
  for (const std::string& line : in_b) out.push_back("+ " + line);
  return out;
}

}  // namespace exptest
