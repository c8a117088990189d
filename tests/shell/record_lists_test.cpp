// The rows of the settlements and files lists.
#include <gtest/gtest.h>

#include "model/database.h"
#include "shell/cities_table.h"
#include "shell/files_table.h"
#include "store/strutil.h"

namespace {

// Fills a database from inline XML and checks what the two list tables make of it, as well as the
// file helpers for paths, notes and the clipboard. load wraps a fragment in the Family root and
// parses it, fill reads the rows out of that document, and row_text joins a row's cells with bars
// so that one string covers them all. For files, fill also writes: it gives ids to records and
// moves the database's id counter, so the order of load, counter and fill matters.
void load(family::Database& db, const std::string& body) {
  XmlCursorHandle c = xml::kNoCursor;
  // ASSERT_EQ needs a void function and on failure leaves only load; the calling test would go on.
  ASSERT_EQ(db.doc.parse(&c, ("<Family>" + body + "</Family>").c_str()), 0);
}

std::string row_text(const rows::TextRows& t, int row, int columns) {
  std::string out;
  for (int c = 0; c < columns; ++c) out += (c ? "|" : "") + strutil::wide_to_utf8(t.cell(row, c));
  return out;
}

}  // namespace

TEST(CitiesTable, RowsOfTheSettlements) {
  family::Database db;
  load(db, R"(<cities>)"
           R"(<city id="7"><names><name city="Pécs" region="Baranya" country="HU"/><name city="Fünfkirchen"/>)"
           R"(<name street="no city"/><name city="Quinque Ecclesiae"/></names><latitude>46.07</latitude>)"
           R"(<longitude>18.23</longitude><refno>3</refno><memo><item type="folder"/><item type="file"/>)"
           R"(<item/></memo></city>)"
           R"(<city id="8"><names><name city="Alone"/></names><refno>0</refno>)"
           R"(<memo><item type="folder"/></memo></city>)"
           R"(</cities>)");
  cities::CitiesTable t;
  t.fill(db.doc);
  ASSERT_EQ(t.row_count(), 2);
  // The nameless entry is skipped among the alternatives. The memo has three items and shows 2,
  // because the folder is not counted.
  EXPECT_EQ(row_text(t, 0, 8), "Pécs|Baranya|HU|Fünfkirchen,Quinque Ecclesiae|46.07|18.23|3|2");
  // Zero references and a memo holding only a folder show as blanks, not as 0.
  EXPECT_EQ(row_text(t, 1, 8), "Alone|||||||");
  EXPECT_EQ(t.id(0), 7);
  t.sort(cities::kName, true);
  EXPECT_EQ(t.id(0), 8);
  // The answer is a row in the present order: Pécs moved to row 1 behind Alone.
  EXPECT_EQ(t.find_text(0, u"Pécs"), 1);
  t.sort(cities::kReferences, false);
  EXPECT_EQ(t.id(0), 7);
}

TEST(CitiesTable, AlternativeNamesHaveACap) {
  // Empty names are dropped together with their comma.
  EXPECT_EQ(cities::join_alternative_names({u"", u"a", u"", u"b"}), u"a,b");
  const std::u16string long_name(8150, u'x');
  // 8150 + "," leaves 41 characters: one more name fits, cut to the room.
  EXPECT_EQ(cities::join_alternative_names({long_name, std::u16string(100, u'y')}).size(), 8192u);
  // With 40 left, nothing more is added.
  const std::u16string fuller(8152, u'x');
  EXPECT_EQ(cities::join_alternative_names({fuller, u"z"}), fuller);
  // The cap also cuts a first name that is too long by itself.
  EXPECT_EQ(cities::join_alternative_names({std::u16string(9000, u'x')}).size(), 8192u);
}

TEST(FilesTable, RowsGetIdsAndShowTheirParts) {
  family::Database db;
  load(db, R"(<mmfiles>)"
           R"(<file id="4"><rname>p\ph\pho\photo.JPG</rname><size>1234</size><ref>2</ref>)"
           R"(<note>  First line  )" "\n" R"(second</note></file>)"
           R"(<file><rname>s\st\sto\tale.story.html</rname><size>10</size><ref>0</ref></file>)"
           R"(<file id="0"><rname>noext</rname></file>)"
           R"(</mmfiles>)");
  // Set after the load and before fill, so that the first id given out is known.
  db.next_inner_id = 20;
  files::FilesTable t;
  t.fill(db);
  ASSERT_EQ(t.row_count(), 3);
  EXPECT_EQ(row_text(t, 0, 5), "photo.JPG|1234||2|First line");
  EXPECT_EQ(row_text(t, 1, 5), "tale.story.html|10|||");
  EXPECT_EQ(strutil::wide_to_utf8(t.cell(0, files::kTypeKey)), "JPG");
  // The ending .story.html has a type of its own and is not sorted under html.
  EXPECT_EQ(strutil::wide_to_utf8(t.cell(1, files::kTypeKey)), "*story*");
  EXPECT_EQ(t.cell(2, files::kTypeKey), u"");
  EXPECT_EQ(t.id(1), 20);
  // An id of 0 counts as missing: the second record took 20, this one 21, and the counter stands
  // at 22.
  EXPECT_EQ(t.id(2), 21);
  // The ids stay with the records.
  files::FilesTable again;
  again.fill(db);
  EXPECT_EQ(again.id(1), 20);
  EXPECT_EQ(again.id(2), 21);
  EXPECT_EQ(db.next_inner_id, 22);
}

TEST(FilesTable, PathsStayInTheStore) {
  family::Database db;
  db.mmfiles_dir = u"/home/u/family.qvn_mmfiles";
  const struct {
    const char16_t* rname;
    const char16_t* path;
  } cases[] = {
      {u"p\\ph\\pho\\photo.jpg", u"/home/u/family.qvn_mmfiles/p/ph/pho/photo.jpg"},
      {u"..\\..\\.bashrc", u""},
      {u"p\\..\\..\\x", u""},
      {u"/etc/passwd", u""},
      {u"", u""},
  };
  // Backslashes become slashes below the store's folder. A name that climbs out, is absolute or is
  // empty gives an empty path.
  for (const auto& c : cases) EXPECT_EQ(files::stored_path(db, c.rname), c.path) << strutil::wide_to_utf8(c.rname);
}

TEST(FilesTable, ClipboardForms) {
  const std::u16string path = u"/home/u/a b/Éva#1.jpg";
  // Escapes are made from UTF-8 bytes, so É becomes %C3%89, and # must be escaped or it would
  // start a fragment.
  EXPECT_EQ(files::uri_list(path), "file:///home/u/a%20b/%C3%89va%231.jpg\r\n");
  EXPECT_EQ(files::gnome_copied_files(path), "copy\nfile:///home/u/a%20b/%C3%89va%231.jpg");
}

TEST(FilesTable, NotesAreWrittenWhole) {
  family::Database db;
  load(db, R"(<mmfiles><file id="4"><rname>a</rname></file></mmfiles>)");
  const std::u16string note = std::u16string(9000, u'n') + u"\nend";
  ASSERT_EQ(files::write_note(db, 4, note), 0);
  EXPECT_EQ(files::read_note(db, 4), note);
  // No file has id 5, which is answered with 1.
  EXPECT_EQ(files::write_note(db, 5, note), 1);
  EXPECT_EQ(files::note_line(u" \t one \r\n two"), u"one");
}
