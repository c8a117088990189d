// The story editor on screen with a story holding a table, a picture and a
// link, for looking at (not a test):  html_edit_shot LANGUAGE-ID [table]
// With "table" the table properties dialog opens for the story's table.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <cstring>

#include "model/database.h"
#include "model/mmfiles.h"
#include "publishing/ui/html_edit_view.h"
#include "publishing/ui/story_dialogs.h"
#include "shell/ui/qt_text.h"
#include "store/xml.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace {

struct Words {
  const char* title;
  const char* text;
  const char* head[2];
  const char* rows[2][2];
  const char* link;
  const char* alt;
};

const Words kEnglishStory = {
    "The old mill",        "The mill on the Tisza was built by <b>János Kovács</b> in 1868 and ground corn until 1952.",
    {"Year", "Miller"},    {{"1868", "János Kovács"}, {"1901", "Péter Kovács"}},
    "The miller's letter", "The mill in 1920"};
const Words kHungarianStory = {
    "A régi malom",    "A tiszai malmot <b>Kovács János</b> építette 1868-ban, és 1952-ig őrölt.",
    {"Év", "Molnár"},  {{"1868", "Kovács János"}, {"1901", "Kovács Péter"}},
    "A molnár levele", "A malom 1920-ban"};

// A picture of a mill, drawn.
QByteArray picture() {
  QImage image(260, 170, QImage::Format_RGB32);
  image.fill(QColor(0xdd, 0xe8, 0xf0));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(0, 120, 260, 50, QColor(0x6a, 0x9a, 0x4a));
  p.fillRect(90, 60, 80, 70, QColor(0xb0, 0x80, 0x50));
  p.setBrush(QColor(0x8a, 0x3a, 0x2a));
  p.drawPolygon(QPolygon({QPoint(80, 62), QPoint(130, 25), QPoint(180, 62)}));
  p.setPen(QPen(QColor(0x40, 0x30, 0x20), 5));
  p.drawLine(130, 45, 80, 5);
  p.drawLine(130, 45, 185, 10);
  p.drawLine(130, 45, 95, 95);
  p.drawLine(130, 45, 170, 90);
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

std::u16string store_file(family::Database& db, const QString& path) {
  std::u16string out(mmfiles::kNameBuffer, u'\0');
  const std::u16string source = qtext::us(path);
  if (mmfiles::import_file(db, source.c_str(), out.data(), out.size())) return {};
  out.resize(std::char_traits<char16_t>::length(out.c_str()));
  return out;
}

QString saved(const std::u16string& rname) {
  return QStringLiteral("../../../") + qtext::qs(rname).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  const int language = argc > 1 ? std::atoi(argv[1]) : 1033;
  const bool table = argc > 2 && std::strcmp(argv[2], "table") == 0;
  uitext::set_user_language_source([language] { return language; });
  uitext::init(g_text_table, g_text_table_count);
  const Words& w = language == 1038 ? kHungarianStory : kEnglishStory;

  QTemporaryDir dir;
  family::Database db;
  XmlCursorHandle c = xml::kNoCursor;
  if (!dir.isValid() || db.doc.parse(&c, "<Family version=\"2.5.0\"><mmfiles/></Family>")) return 1;
  db.path = qtext::us(dir.filePath(QStringLiteral("family.qvn")));
  db.mmfiles_dir = qtext::us(dir.filePath(QStringLiteral("family.qvn_mmfiles")));
  db.next_inner_id = 100;
  QDir().mkpath(qtext::qs(db.mmfiles_dir));
  const QString source = dir.filePath(QStringLiteral("Mill.png"));
  QFile file(source);
  if (!file.open(QIODevice::WriteOnly) || file.write(picture()) < 0) return 1;
  file.close();
  const QString letter = dir.filePath(QStringLiteral("Letter.txt"));
  QFile letter_file(letter);
  if (!letter_file.open(QIODevice::WriteOnly) || letter_file.write("Dear son,\n") < 0) return 1;
  letter_file.close();
  const std::u16string mill = store_file(db, source);
  const std::u16string letter_name = store_file(db, letter);
  const QString html =
      QStringLiteral(
          "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head>"
          "<body><div style=\"font-size: 18pt; font-family: Georgia\">%1</div><div>%2</div><div>&nbsp;</div>"
          "<table border=\"1\" cellpadding=\"3\" style=\"width: 60%\"><tbody>"
          "<tr><td bgcolor=\"#eeeeee\"><div><b>%3</b></div></td><td bgcolor=\"#eeeeee\"><div><b>%4</b></div></td></tr>"
          "<tr><td><div>%5</div></td><td><div>%6</div></td></tr><tr><td><div>%7</div></td><td><div>%8</div></td></tr>"
          "</tbody></table><div>&nbsp;</div><div><img src=\"%9\" alt=\"%10\"></div>"
          "<div><a href=\"%11\">%12</a></div></body></html>")
          .arg(QString::fromUtf8(w.title), QString::fromUtf8(w.text), QString::fromUtf8(w.head[0]),
               QString::fromUtf8(w.head[1]), QString::fromUtf8(w.rows[0][0]), QString::fromUtf8(w.rows[0][1]),
               QString::fromUtf8(w.rows[1][0]), QString::fromUtf8(w.rows[1][1]), saved(mill))
          .arg(QString::fromUtf8(w.alt), saved(letter_name), QString::fromUtf8(w.link));
  std::u16string story(mmfiles::kNameBuffer, u'\0');
  const std::u16string text = qtext::us(html);
  if (mmfiles::store_text(db, u"Mill.story.html", story.data(), story.size(), text.c_str())) return 1;
  story.resize(std::char_traits<char16_t>::length(story.c_str()));

  CHtmlEditor editor(nullptr, &db);
  editor.setWindowTitle(QString::fromUtf8(w.title));
  editor.resize(800, 550);
  editor.show();
  QObject::connect(&editor, &CHtmlEditor::documentReady, &editor, [&editor, table] {
    if (!table) return;
    editor.Evaluate(
        QStringLiteral("(function () { var r = document.createRange();"
                       " r.selectNodeContents(document.querySelectorAll('td')[2]); r.collapse(true);"
                       " getSelection().removeAllRanges(); getSelection().addRange(r); })()"));
    const auto attributes = editor.TableAttributes();
    if (!attributes) return;
    QTimer::singleShot(0, &editor, [&editor, stored = *attributes] {
      CTableProperties dialog(&editor, stored);
      if (dialog.exec() == QDialog::Accepted) static_cast<void>(editor.SetTableAttributes(dialog.Change()));
    });
  });
  if (!editor.OpenStory(story)) return 1;
  return app.exec();
}
