// The publishing tests' fixture: English texts, raw dates and the default
// place display, a family built in family::current().doc, and pages as UTF-8.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "publishing/family_group_sheet.h"
#include "publishing/person_html.h"
#include "tests/model/family_builder.h"

class PageTest : public ::testing::Test {
 public:
  // Text, an element's text or an attribute, at a path of family::current().doc.
  void set_text(const std::string& path, const char16_t* text);
  void set_attr(const std::string& path, const char16_t* text);

 protected:
  void SetUp() override;
  void TearDown() override;

  // The derived data, the person index and the record indexes of the
  // family, as opening a database makes them.
  void finish();

  // The page in UTF-8; "" when there is none.
  std::string person_page(int id, int mode);
  std::string group_sheet(int id, int mode = html::kPersonSheet);

  html::PersonHtmlInputs inputs;
  FamilyBuilder* b = nullptr;

 private:
  FamilyBuilder* builder_ = nullptr;
};

// The page between two markers (from the first to just before the second;
// the end when the second is not found).
std::string between(const std::string& page, const std::string& from, const std::string& to);

// Compares the text with the golden file of the name, in a readable form
// (line breaks before the main tags, CR and LF of the text shown as \r and
// \n). With QV_UPDATE_GOLDENS=1 in the environment the file is written
// instead.
void expect_golden(const std::string& name, const std::string& text);
