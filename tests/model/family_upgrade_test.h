// Helpers of the format upgrade tests: an older document put in place of the
// open one, and a canonical text form to compare documents by (attributes in
// name order, empty elements written one way).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "model/family.h"
#include "store/xml.h"

namespace upgrade_test {

// The pretty text of a document with each start tag's attributes sorted by
// name and "<x></x>" written "<x/>".
inline std::string canonical(xml& doc) {
  std::string text;
  if (doc.save_to_string(0, nullptr, &text, xml::kWritePretty)) return "(unwritable)";
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t lt = text.find('<', i);
    if (lt == std::string::npos) {
      out.append(text, i, std::string::npos);
      break;
    }
    out.append(text, i, lt - i);
    if (lt + 1 < text.size() && (text[lt + 1] == '/' || text[lt + 1] == '?')) {
      const size_t gt = text.find('>', lt);
      out.append(text, lt, gt - lt + 1);
      i = gt + 1;
      continue;
    }
    size_t p = lt + 1;
    const size_t name_end = text.find_first_of(" />", p);
    const std::string name = text.substr(p, name_end - p);
    p = name_end;
    std::vector<std::pair<std::string, std::string>> attrs;
    bool closed = false;
    for (;;) {
      while (text[p] == ' ') ++p;
      if (text[p] == '/') {
        closed = true;
        p += 2;
        break;
      }
      if (text[p] == '>') {
        ++p;
        break;
      }
      const size_t eq = text.find('=', p);
      const size_t q = text.find('"', eq + 2);
      attrs.emplace_back(text.substr(p, eq - p), text.substr(eq + 2, q - eq - 2));
      p = q + 1;
    }
    std::sort(attrs.begin(), attrs.end());
    out += "<" + name;
    for (const auto& [k, v] : attrs) out += " " + k + "=\"" + v + "\"";
    const std::string end_tag = "</" + name + ">";
    if (!closed && text.compare(p, end_tag.size(), end_tag) == 0) {
      closed = true;
      p += end_tag.size();
    }
    out += closed ? "/>" : ">";
    i = p;
  }
  return out;
}

inline std::string canonical_text(const std::string& family_body) {
  xml doc;
  XmlCursorHandle c = 0;
  if (doc.parse(&c, ("<Family>" + family_body + "</Family>").c_str())) return "(does not parse)";
  return canonical(doc);
}

// A fresh open database with the document of an older file in memory, as
// opening leaves it before the upgrade; new ids start at next_id.
inline void load(const std::string& family_body, int next_id = 100) {
  family::reset_state(family::current());
  XmlCursorHandle c = 0;
  ASSERT_EQ(family::current().doc.parse(&c, ("<Family>" + family_body + "</Family>").c_str()), 0) << family_body;
  family::current().next_inner_id = next_id;
}

// Runs one conversion on the old shape and compares with the new one.
inline void expect_conversion(int (*convert)(family::Database&), const std::string& before, const std::string& after,
                              int next_id = 100) {
  load(before, next_id);
  EXPECT_EQ(convert(family::current()), 0);
  EXPECT_EQ(canonical(family::current().doc), canonical_text(after));
}

}  // namespace upgrade_test
