// The rows and the text file of the import error list.
#include <gtest/gtest.h>

#include "exchange/gedcom_errors.h"
#include "store/xml.h"

namespace {

TEST(GedcomErrorList, RowsAndTextFile) {
  xml errors;
  ASSERT_EQ(errors.create(nullptr, "errors"), 0);
  ASSERT_EQ(errors.set_text(0, "errors/pos", ""), 0);
  const std::string long_text = std::string(254, 'x') + "\xC3\xA9\xC3\xA9";
  for (const std::string& text : {std::string("Tag HEAD.SOUR omitted"), std::string(), long_text}) {
    ASSERT_EQ(errors.append(0, "errors/error"), 0);
    ASSERT_EQ(errors.set_text(0, "errors/error", text.c_str()), 0);
  }
  const std::vector<std::string> rows = gedcom::error_list_rows(errors);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], "Tag HEAD.SOUR omitted");
  EXPECT_EQ(rows[1], "");
  EXPECT_EQ(rows[2], std::string(254, 'x') + "\xC3\xA9") << "255 characters, never half of one";
  EXPECT_EQ(gedcom::error_list_text(errors), "Tag HEAD.SOUR omitted\r\n" + long_text + "\r\n");

  // With a label, the messages that name a line say which.
  ASSERT_EQ(errors.set_attr_int(0, "errors/error/line", 7), 0);  // the last one
  const gedcom::LineLabel label = [](int line) { return "Line " + std::to_string(line); };
  EXPECT_EQ(gedcom::error_list_rows(errors, label)[0], "Tag HEAD.SOUR omitted");
  EXPECT_EQ(gedcom::error_list_rows(errors, label)[2], "Line 7: " + std::string(254, 'x') + "\xC3\xA9");
  EXPECT_EQ(gedcom::error_list_text(errors, label), "Tag HEAD.SOUR omitted\r\nLine 7: " + long_text + "\r\n");

  xml empty;
  ASSERT_EQ(empty.create(nullptr, "errors"), 0);
  EXPECT_TRUE(gedcom::error_list_rows(empty).empty());
  EXPECT_EQ(gedcom::error_list_text(empty), "");
}

}  // namespace
