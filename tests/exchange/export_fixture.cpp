#include "tests/exchange/export_fixture.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>

#include "exchange/export_filter.h"
#include "exchange/gedcom_date.h"
#include "exchange/gedcom_lines.h"
#include "model/date_value.h"
#include "model/family.h"
#include "model/node_read.h"
#include "model/place_value.h"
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
  // Each family with its children: those who name its partners as parents.
  std::map<int, std::set<int>> parents_of;  // person -> his parents of any relation
  noderead::each(child(family, "persons"), "person", [&](const XmlNode* p) {
    std::set<int>& own = parents_of[noderead::attr_int_of(child(p, "id"))];
    for (const char* list : {"fathers", "mothers"})
      noderead::each(child(p, list), list[0] == 'f' ? "father" : "mother",
                     [&](const XmlNode* e) { own.insert(noderead::number(e)); });
  });
  noderead::each(child(family, "couples"), "couple", [&](const XmlNode* c) {
    std::set<int> partners;
    for (const char* p : {"p1", "p2"})
      if (const int id = noderead::number(child(c, p))) partners.insert(id);
    std::vector<std::string> kids;
    for (const auto& [kid, parents] : parents_of)
      if (!partners.empty() && std::includes(parents.begin(), parents.end(), partners.begin(), partners.end()))
        kids.push_back(names[kid]);
    std::sort(kids.begin(), kids.end());
    std::string line = "couple " + couples[noderead::attr_int_of(child(c, "id"))];
    if (!kids.empty()) line += " children";
    for (const std::string& k : kids) line += " " + k + ";";
    out.push_back(line);
  });
  std::sort(out.begin(), out.end());
  return out;
}

namespace {

std::string lf(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

std::string field(const XmlNode* node, std::string_view name) { return lf(view(child(node, name))); }

// The texts of the fields of a node, "|" between.
std::string fields(const XmlNode* node, std::initializer_list<const char*> names) {
  std::string out;
  bool first = true;
  for (const char* name : names) {
    out += (first ? "" : "|") + field(node, name);
    first = false;
  }
  return out;
}

std::string all_place_parts(const XmlNode* place) {
  return fields(place, {"placename", "street", "city", "region", "ZIP", "country", "note", "latitude", "longitude",
                        "phone", "email"});
}

}  // namespace

std::vector<std::string> records(xml& doc) {
  const XmlNode* family = doc.find_node(0, "Family");
  std::map<int, std::string> who;  // person id -> first name and sex
  noderead::each(child(family, "persons"), "person", [&](const XmlNode* p) {
    const XmlNode* first = child(child(p, "names"), "name");
    const std::string name = first ? fields(first, {"givn", "surn", "suff"}) + "|" + lf(view(first)) : "(unnamed)";
    who[noderead::attr_int_of(child(p, "id"))] = name + " " + field(p, "sex");
  });
  std::map<int, std::string> partners;  // couple id -> partners
  noderead::each(child(family, "couples"), "couple", [&](const XmlNode* c) {
    std::vector<std::string> both;
    for (const char* p : {"p1", "p2"})
      if (const int id = noderead::number(child(c, p))) both.push_back(who[id]);
    std::sort(both.begin(), both.end());
    std::string text;
    for (const std::string& p : both) text += (text.empty() ? "" : " & ") + p;
    partners[noderead::attr_int_of(child(c, "id"))] = text;
  });
  std::map<int, std::string> event_key;  // event id -> owner, type, date and place
  noderead::each(child(family, "events"), "event", [&](const XmlNode* e) {
    const int owner = noderead::attr_int_of(child(e, "pid"));
    const std::string whose = owner ? who[owner] : "couple " + partners[noderead::attr_int_of(child(e, "cid"))];
    event_key[noderead::attr_int_of(child(e, "id"))] =
        whose + " " + field(e, "type") + " " + field(e, "date") + " " + all_place_parts(child(e, "place"));
  });
  const auto event_of = [&](const XmlNode* record, const char* name) {
    const int id = noderead::number(child(record, name));
    return id ? event_key[id] : std::string();
  };
  std::vector<std::string> out;
  out.push_back("description " + field(family, "description"));
  noderead::each(child(family, "persons"), "person", [&](const XmlNode* p) {
    const std::string w = "P " + who[noderead::attr_int_of(child(p, "id"))] + " ";
    out.push_back(w + "person " + fields(p, {"note", "titl", "afn", "rfn", "refn"}) + " born=" + event_of(p, "born") +
                  " dead=" + event_of(p, "dead"));
    int i = 0;
    noderead::each(child(p, "names"), "name", [&](const XmlNode* n) {
      out.push_back(w + "name" + std::to_string(i++) + "=" + lf(view(n)) + "|" +
                    fields(n, {"givn", "surn", "suff", "titl", "note"}));
    });
    for (const auto& [list, entry] : {std::pair{"fathers", "father"}, {"mothers", "mother"}, {"children", "child"}}) {
      const std::string tag = entry;
      noderead::each(child(p, list), entry, [&](const XmlNode* e) {
        out.push_back(w + tag + "=" + who[noderead::number(e)] + " " + field(e, "type"));
      });
    }
    noderead::each(child(p, "couples"), "couple",
                   [&](const XmlNode* c) { out.push_back(w + "couple=" + partners[noderead::number(c)]); });
    noderead::each(child(p, "files"), "file", [&](const XmlNode* f) {
      out.push_back(w + "file=" + fields(f, {"rname", "title"}) + "|" + field(child(f, "rname"), "virtual"));
    });
    if (const XmlNode* d = child(p, "defpic")) out.push_back(w + "defpic=" + fields(d, {"rname", "title"}));
    for (const auto& [list, entry] : {std::pair{"attrs", "attr"}, {"physds", "physd"}}) {
      const std::string tag = entry;
      noderead::each(child(p, list), entry, [&](const XmlNode* a) {
        out.push_back(w + tag + "=" + fields(a, {"type", "title", "note"}) + "|" + lf(view(a)));
      });
    }
  });
  noderead::each(child(family, "events"), "event", [&](const XmlNode* e) {
    std::vector<std::string> links;
    noderead::each(child(e, "plinks"), "plink", [&](const XmlNode* l) { links.push_back(who[noderead::number(l)]); });
    std::sort(links.begin(), links.end());
    std::string linked;
    for (const std::string& l : links) linked += l + ";";
    const XmlNode* date = child(e, "date");
    const std::string text = "E " + event_key[noderead::attr_int_of(child(e, "id"))] + " title=" + field(e, "title") +
                             " datenote=" + field(date, "note") + " " +
                             fields(e, {"cause", "note", "value", "qualification", "occupation", "illness", "age",
                                        "agnc", "stat", "quay", "temp"}) +
                             " links=" + linked;
    out.push_back(text);
    noderead::each(child(e, "docs"), "doc", [&](const XmlNode* d) {
      out.push_back(text + " doc=" + fields(d, {"title", "rname", "note"}) + "|" + field(child(d, "rname"), "virtual") +
                    "|" + field(child(d, "rname"), gedcom::kLongNoteMark));
    });
    noderead::each(child(e, "sources"), "source", [&](const XmlNode* s) {
      const XmlNode* repo = child(s, "repo");
      out.push_back(
          text + " source=" +
          fields(s, {"title", "author", "abbr", "publ", "page", "citation", "date", "quay", "note", "rname"}) + "|" +
          field(child(s, "date"), "note") +
          " repo=" + fields(repo, {"name", "phone", "email", "www", "caln", "media", "note"}) + "|" +
          all_place_parts(child(repo, "address")));
    });
  });
  noderead::each(child(family, "authors"), "author", [&](const XmlNode* a) {
    out.push_back("author " + fields(a, {"name", "address", "phone", "email", "webpage"}));
  });
  noderead::each(child(family, "couples"), "couple", [&](const XmlNode* c) {
    out.push_back("C " + partners[noderead::attr_int_of(child(c, "id"))] + " " + fields(c, {"note", "refn"}) +
                  " wedding=" + event_of(c, "wedding") + " divorce=" + event_of(c, "divorce") +
                  " cohabit=" + event_of(c, "cohabit"));
  });
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> syntax_problems(const std::string& text) {
  // Tags whose lines GEDCOM 5.5 gives a value that is not optional.
  static const std::set<std::string> kValued = {
      "DATE", "NAME", "SSN",  "NATI", "RELI", "CAST", "DSCR", "EDUC", "IDNO", "NCHI", "NMR",  "OCCU", "PROP", "TITL",
      "PLAC", "FILE", "FORM", "PEDI", "HUSB", "WIFE", "CHIL", "FAMC", "FAMS", "SUBM", "TYPE", "PAGE", "CAUS", "AGE",
      "AGNC", "PHON", "SEX",  "ADR1", "CITY", "STAE", "POST", "CTRY", "CALN", "MEDI", "REFN", "VERS", "CHAR", "LONG",
      "LATI", "TIME", "QUAY", "TEMP", "STAT", "ABBR", "AFN",  "RFN",  "NPFX", "GIVN", "SURN", "NSFX"};
  // The tags GEDCOM 5.5 gives the structures of a person and of a family.
  static const std::set<std::string> kPersonTags = {
      "RESN", "NAME", "SEX",  "BIRT", "CHR",  "DEAT", "BURI", "CREM", "ADOP", "BAPM", "BARM", "BASM",
      "BLES", "CHRA", "CONF", "FCOM", "ORDN", "NATU", "EMIG", "IMMI", "CENS", "PROB", "WILL", "GRAD",
      "RETI", "EVEN", "CAST", "DSCR", "EDUC", "IDNO", "NATI", "NCHI", "NMR",  "OCCU", "PROP", "RELI",
      "RESI", "SSN",  "TITL", "BAPL", "CONL", "ENDL", "SLGC", "FAMC", "FAMS", "SUBM", "ASSO", "ALIA",
      "ANCI", "DESI", "SOUR", "OBJE", "NOTE", "RFN",  "AFN",  "REFN", "RIN",  "CHAN"};
  static const std::set<std::string> kFamilyTags = {"RESN", "ANUL", "CENS", "DIV",  "DIVF", "ENGA", "MARR", "MARB",
                                                    "MARC", "MARL", "MARS", "EVEN", "HUSB", "WIFE", "CHIL", "NCHI",
                                                    "SUBM", "SLGS", "REFN", "RIN",  "CHAN", "NOTE", "SOUR", "OBJE"};
  std::vector<std::string> out;
  std::set<std::string> records, pointers;
  bool submitter = false;
  int previous_level = -1;
  std::string previous_value, last_tag;
  std::vector<std::string> tags;  // the tag of each level above the line
  // The EVEN structure being read: its level (-1: none) and TYPE.
  int even_level = -1;
  std::string even_type;
  size_t at = 0;
  int number = 0;
  // The PLAC values, each with its line and the levels its own FORM names.
  struct Place {
    std::string where, value;
    int level = 0;
    size_t levels = 0;
    std::string form;  // its own FORM
  };
  std::vector<Place> places;
  const auto positions = [](const std::string& list) {
    return static_cast<size_t>(std::count(list.begin(), list.end(), ',')) + 1;
  };
  size_t header_levels = 0;
  bool open_place = false;             // the last PLAC's lines are being read
  bool previous_place_header = false;  // within HEAD.PLAC
  while (at < text.size()) {
    ++number;
    const size_t end = text.find("\r\n", at);
    const std::string where = "line " + std::to_string(number) + ": ";
    if (end == std::string::npos) {
      out.push_back(where + "not ended by CR LF");
      break;
    }
    const std::string line = text.substr(at, end - at);
    at = end + 2;
    if (line.find_first_of("\r\n") != std::string::npos) out.push_back(where + "a lone CR or LF");
    if (line.size() + 2 > 255) out.push_back(where + std::to_string(line.size() + 2) + " bytes with CR LF");
    const size_t blank = line.find(' ');
    const int level = std::atoi(line.substr(0, blank).c_str());
    if (level > previous_level + 1) out.push_back(where + "level jumps");
    previous_level = level;
    std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    std::string xref;
    if (!rest.empty() && rest[0] == '@') {
      const size_t close = rest.find("@ ");
      xref = rest.substr(0, close + 1);
      rest = close == std::string::npos ? std::string() : rest.substr(close + 2);
      records.insert(xref);
    }
    const size_t space = rest.find(' ');
    const std::string tag = rest.substr(0, space);
    const std::string value = space == std::string::npos ? std::string() : rest.substr(space + 1);
    if (tag == "CONC" &&
        (value.empty() || value.front() == ' ' || (!previous_value.empty() && previous_value.back() == ' ')))
      out.push_back(where + "CONC at a blank");
    // A value that begins on a CONT line (a date phrase of several lines).
    const std::string next = text.substr(at, text.find("\r\n", at) - at);
    const bool continued = next.find(" CONT") != std::string::npos && next.find(" CONT") == next.find(' ');
    const bool header_place = level == 1 && tag == "PLAC" && last_tag == "HEAD";  // its FORM follows
    if (xref.empty() && kValued.count(tag) && value.empty() && !continued && !header_place)
      out.push_back(where + "empty " + tag);
    if (open_place && level <= places.back().level) open_place = false;
    if (tag == "PLAC" && !header_place) {
      places.push_back({where, value, level, 0, {}});
      open_place = true;
    } else if (tag == "FORM" && open_place && level == places.back().level + 1) {
      places.back().levels = positions(value);
      places.back().form = value;
    } else if (tag == "FORM" && level == 2 && last_tag == "HEAD" && previous_place_header) {
      header_levels = positions(value);
    }
    previous_place_header = header_place || (previous_place_header && level > 1);
    // GEDCOM 5.5 has nothing under DATE but the TIME of a change date (no
    // NOTE), and a date value of its own grammar or a date phrase.
    tags.resize(std::max(level, 0));
    if (level > 0 && tags[level - 1] == "DATE" && tag != "TIME" && tag != "CONT" && tag != "CONC")
      out.push_back(where + tag + " under DATE");
    const bool phrase = value.size() >= 2 && value.front() == '(' && value.back() == ')';
    const bool concatenated = next.find(" CONC") != std::string::npos && next.find(" CONC") == next.find(' ');
    if (tag == "DATE" && !value.empty() && !continued && !concatenated && !phrase && !gedcom::is_date_value(value))
      out.push_back(where + "DATE value not of GEDCOM 5.5: " + value);
    tags.push_back(tag);
    // Citations of a name or title, or a long note, made an event of
    // their own instead of going under their structure.
    if (level <= even_level) even_level = -1;
    if (tag == "EVEN" && xref.empty()) even_level = level, even_type.clear();
    if (even_level >= 0 && level == even_level + 1 && tag == "TYPE") {
      even_type = value;
      if (value.rfind("Name: ", 0) == 0 || value.rfind("Title ", 0) == 0)
        out.push_back(where + "an event carries a name's or title's citations: " + value);
    }
    if (even_level >= 0 && level == even_level + 1 && tag == "OBJE" && even_type == "Note")
      out.push_back(where + "an event carries a note");
    if (level == 1 && tag == "SUBM" && last_tag == "HEAD") submitter = true;
    // A tag of its own begins with "_"; any other is the standard's.
    const std::set<std::string>* known = last_tag == "INDI" ? &kPersonTags : last_tag == "FAM" ? &kFamilyTags : nullptr;
    if (level == 1 && known && tag.rfind('_', 0) != 0 && !known->count(tag))
      out.push_back(where + "a tag GEDCOM 5.5 has not under " + last_tag + ": " + tag);
    if (level == 0) last_tag = tag;
    if (value.size() > 2 && value.front() == '@' && value.back() == '@' && value[1] != '@' && value[1] != '#')
      pointers.insert(value);
    previous_value = value;
  }
  for (const Place& p : places) {
    if (p.value.empty()) continue;
    const size_t first_comma = p.value.find(',');
    if (first_comma != std::string::npos && p.value.substr(0, first_comma).find_first_not_of(' ') == std::string::npos)
      out.push_back(p.where + "PLAC with an empty leading position: " + p.value);
    const size_t levels = p.levels ? p.levels : header_levels;
    if (levels && positions(p.value) > levels)
      out.push_back(p.where + "PLAC with more positions than its form names: " + p.value);
    // Its own FORM names each of its positions once: readers match the two
    // from the first position on.
    if (p.levels && p.levels > positions(p.value))
      out.push_back(p.where + "FORM with more positions than its PLAC: " + p.form);
    std::set<std::string> words;
    for (size_t from = 0; p.levels && from <= p.form.size();) {
      size_t comma = p.form.find(',', from);
      if (comma == std::string::npos) comma = p.form.size();
      std::string word = p.form.substr(from, comma - from);
      word.erase(0, word.find_first_not_of(' '));
      word.erase(word.find_last_not_of(' ') + 1);
      for (char& ch : word) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (!words.insert(word).second) out.push_back(p.where + "FORM names a position twice: " + p.form);
      from = comma + 1;
    }
  }
  if (!submitter) out.push_back("no HEAD.SUBM");
  for (const std::string& p : pointers)
    if (!records.count(p)) out.push_back("pointer to no record: " + p);
  if (text.size() < 8 || text.compare(text.size() - 8, 8, "0 TRLR\r\n") != 0) out.push_back("no trailer");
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
