// The main frame over a small generated family, shared by the offscreen
// tests of the person commands and of the person window: the family opened
// through the frame (so that the persons list and the person index are
// filled), and what the tests read of it.
#pragma once

#include <QString>
#include <QtTest>
#include <string>
#include <vector>

#include "bench/synthetic_family.h"
#include "model/chart_graph.h"
#include "model/database.h"
#include "model/family.h"
#include "shell/ui/child_view.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/persons_grid.h"
#include "shell/ui/qt_text.h"
#include "tests/support/app_database.h"

namespace frametest {

// Writes a generated family of 40 persons to the path and opens it.
inline bool open_family(CMainFrame& frame, const QString& path) {
  bench::SyntheticOptions options;
  options.persons = 40;
  if (bench::write_synthetic_family(qtext::us(path).c_str(), options) != 0) return false;
  return frame.OpenDatabase(path);
}

// The ids of the stored persons, in the document's order.
inline std::vector<int> persons() {
  std::vector<int> ids;
  xml& doc = testdb::app().doc;
  XmlCursorHandle c = xml::kNoCursor;
  if (doc.open_cursor(&c, 0, "Family")) return ids;
  if (doc.select(c, "Family/persons/person") == 0) {
    do {
      int id = 0;
      if (doc.get_attr_int(c, "Family/persons/person/id", &id) == 0) ids.push_back(id);
    } while (doc.next(c, "Family/persons/person") == 0);
  }
  doc.release_cursor(c);
  return ids;
}

// A stored value of the person ("" when missing).
inline std::string read(int person, const char* path) {
  const char* text = nullptr;
  const std::string full = xml::format_path("Family/persons/person[id=%d]/", person) + path;
  if (testdb::app().doc.get_text_ptr(0, full.c_str(), &text) || !text) return {};
  return text;
}

inline int person_without_parents() {
  for (const ChartNode& node : testdb::app().graph.nodes) {
    if (node.person_id > 0 && node.father < 0 && node.mother < 0) return node.person_id;
  }
  return 0;
}

// The person becomes the current one of the persons list.
inline void focus(CMainFrame& frame, int person) {
  frame.ChildView()->setCurrentIndex(0);
  frame.ChildView()->Persons()->SelectPerson(person);
}

}  // namespace frametest
