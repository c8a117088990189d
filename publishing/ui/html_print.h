// Printing of generated HTML pages (person sheets, family group sheets) on a
// printer or into a PDF file, each page with our own header and footer.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace family {
class Database;
}

class QPrinter;
class QWidget;

namespace htmlprint {

// What is painted around every page: the header at the top left and the page
// number at the top right; the footer lines at the bottom left and the date
// at the bottom right.
struct PageFrame {
  QString header;
  QStringList footer;
  QString date;
};

// The database file's name ("family.qvn"), with " -- " and the title when
// one is given; the product and its version, then the maker's notice.
PageFrame page_frame(const QString& database_path, const QString& title, const QDate& date);

enum class Result {
  kPrinted,
  kPrinterFailed,  // the printer refused a page, or could not be started
  kFileFailed,     // the PDF file could not be written; the old file is kept
};

// Lays the page out for the printer's paper and prints every page inside its
// frame. A PDF is printed into a temporary file that replaces the target
// only when it is complete.
[[nodiscard]] Result print(QPrinter& printer, const QString& html, const PageFrame& frame);

// The print dialog for the HTML, then the printing under the wait cursor; a
// failure is told to the user. The title follows the name of the database
// (the one the page was made from) above each page.
void print_with_dialog(QWidget* parent, const family::Database& db, const QString& html,
                       const QString& title = QString());

}  // namespace htmlprint
