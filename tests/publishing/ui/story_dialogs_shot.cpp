// The story title or table properties dialog on screen, for looking at (not
// a test):  story_dialogs_shot LANGUAGE-ID title|table
#include <QApplication>
#include <QStyleFactory>
#include <cstdlib>
#include <cstring>

#include "publishing/ui/story_dialogs.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

// Shows one of the two story dialogs modally with sample data, the table one only when the second
// argument is "table", and returns the dialog's result as the exit code: 1 when accepted, 0 when
// cancelled.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  const int language = argc > 1 ? std::atoi(argv[1]) : 1033;
  uitext::set_user_language_source([language] { return language; });
  uitext::init(g_text_table, g_text_table_count);
  // Keeps the text up to its first line break; without one, find gives npos and substr keeps it
  // all.
  std::u16string title = uitext::get_text(27304).substr(0, uitext::get_text(27304).find(u'\n'));
  if (argc > 2 && std::strcmp(argv[2], "table") == 0) {
    story::TableAttributes stored;
    stored.border = u"1";
    stored.cell_padding = u"3";
    stored.width = u"80%";
    CTableProperties dialog(nullptr, stored);
    return dialog.exec();
  }
  CStoryTitleDlg dialog(nullptr, &title);
  return dialog.exec();
}
