// Cost of the settlements and files lists' rows over 100,000 records each:
// fills the rows from a generated document and sorts them by every column.
//
//   record_lists [records]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/database.h"
#include "shell/cities_table.h"
#include "shell/files_table.h"

namespace {

// Runs the work once and returns its wall-clock time; the steady clock keeps a change of the
// system time out of the figure.
template <typename F>
double seconds(F&& work) {
  const auto t0 = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The factor 7919 scatters the names, so that the sorts do not meet them in order: with n =
// 100000, records 1, 2 and 13 get 7919, 15838 and 2947. With n = 0 neither loop body runs, so % n
// is never reached.
std::string document(int n) {
  std::string s = "<Family><cities>";
  for (int i = 1; i <= n; ++i) {
    // The remainders by 40 and 13 repeat, which gives the sorts many equal values.
    s += "<city id=\"" + std::to_string(i) + "\"><names><name city=\"Város " + std::to_string(i * 7919 % n) +
         "\" region=\"R" + std::to_string(i % 40) + "\"/><name city=\"Alt " + std::to_string(i) +
         "\"/></names><refno>" + std::to_string(i % 13) + "</refno></city>";
  }
  s += "</cities><mmfiles>";
  for (int i = 1; i <= n; ++i) {
    // File ids go on from n + 1, so no file shares an id with a settlement.
    s += "<file id=\"" + std::to_string(n + i) + "\"><rname>a\\ab\\abc\\file" + std::to_string(i * 7919 % n) +
         ".jpg</rname><size>" + std::to_string(i * 31) + "</size><datetime>2020-01-02T03:04:05Z</datetime><ref>" +
         std::to_string(i % 5) + "</ref><note>Note " + std::to_string(i) + "\nmore</note></file>";
  }
  return s + "</mmfiles></Family>";
}

// The table is not refilled between columns, so a column's time may depend on the sorts before it.
template <typename Table>
void sort_all(const char* what, Table& table, const grid::LargeGridColumn* columns, size_t count) {
  for (size_t c = 0; c < count; ++c) {
    const double t = seconds([&] { table.sort(columns[c].id, true); });
    std::printf("  sort %s by %d: %.3f s\n", what, columns[c].id, t);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
  family::Database db;
  XmlCursorHandle c = xml::kNoCursor;
  const std::string text = document(n);
  if (db.doc.parse(&c, text.c_str())) return 1;
  cities::CitiesTable cities;
  files::FilesTable files;
  std::printf("%d records\n", n);
  // The fill runs while printf's arguments are evaluated, before the sorts that need its rows.
  std::printf("  fill settlements: %.3f s\n", seconds([&] { cities.fill(db.doc); }));
  sort_all("settlements", cities, cities::kColumns, cities::kColumnCount);
  std::printf("  fill files: %.3f s\n", seconds([&] { files.fill(db); }));
  sort_all("files", files, files::kColumns, files::kColumnCount);
  return 0;
}
