// The story the shot programs of the story editor and the story window show:
// a heading, a few words, a table, a stored picture and a link to a stored
// letter, written in English, Hungarian or Russian into a store in a
// temporary folder.
#pragma once

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <string>

#include "model/database.h"
#include "model/mmfiles.h"
#include "shell/ui/qt_text.h"
#include "store/xml.h"

namespace storyshot {

struct Words {
  const char* title;
  const char* text;
  const char* head[2];
  const char* rows[2][2];
  const char* link;
  const char* alt;
};

inline const Words kEnglish = {
    "The old mill",        "The mill on the Tisza was built by <b>János Kovács</b> in 1868 and ground corn until 1952.",
    {"Year", "Miller"},    {{"1868", "János Kovács"}, {"1901", "Péter Kovács"}},
    "The miller's letter", "The mill in 1920"};
inline const Words kHungarian = {
    "A régi malom",    "A tiszai malmot <b>Kovács János</b> építette 1868-ban, és 1952-ig őrölt.",
    {"Év", "Molnár"},  {{"1868", "Kovács János"}, {"1901", "Kovács Péter"}},
    "A molnár levele", "A malom 1920-ban"};
inline const Words kRussian = {
    "Старая мельница",  "Мельницу на Тисе построил <b>Янош Ковач</b> в 1868 году; она молола зерно до 1952 года.",
    {"Год", "Мельник"}, {{"1868", "Янош Ковач"}, {"1901", "Петер Ковач"}},
    "Письмо мельника",  "Мельница в 1920 году"};

inline const Words& words(int language) {
  return language == 1038 ? kHungarian : language == 1049 ? kRussian : kEnglish;
}

// A picture of a mill, drawn.
inline QByteArray mill_picture() {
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

// A database whose store holds the story, its picture and the letter.
// Writes the bytes to the path and imports that file into the database's
// store; its store name, "" when either step fails.
inline std::u16string import_file(family::Database& db, const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) < 0) return {};
  file.close();
  std::u16string out(mmfiles::kNameBuffer, u'\0');
  const std::u16string source = qtext::us(path);
  if (mmfiles::import_file(db, source.c_str(), out.data(), out.size())) return {};
  out.resize(std::char_traits<char16_t>::length(out.c_str()));
  return out;
}

// A store name as a story three folders deep links it.
inline QString saved(const std::u16string& rname) {
  return QStringLiteral("../../../") + qtext::qs(rname).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

class ShotStore {
 public:
  // False when the store could not be made.
  bool make(const Words& w) {
    XmlCursorHandle c = xml::kNoCursor;
    if (!dir.isValid() || db.doc.parse(&c, "<Family version=\"2.5.0\"><mmfiles/></Family>")) return false;
    db.path = qtext::us(dir.filePath(QStringLiteral("family.qvn")));
    db.mmfiles_dir = qtext::us(dir.filePath(QStringLiteral("family.qvn_mmfiles")));
    db.next_inner_id = 100;
    QDir().mkpath(qtext::qs(db.mmfiles_dir));
    const std::u16string mill = store_file(QStringLiteral("Mill.png"), mill_picture());
    const std::u16string letter = store_file(QStringLiteral("Letter.txt"), "Dear son,\n");
    if (mill.empty() || letter.empty()) return false;
    const QString html =
        QStringLiteral(
            "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head>"
            "<body><div style=\"font-size: 18pt; font-family: Georgia\">%1</div><div>%2</div><div>&nbsp;</div>"
            "<table border=\"1\" cellpadding=\"3\" style=\"width: 60%\"><tbody>"
            "<tr><td bgcolor=\"#eeeeee\"><div><b>%3</b></div></td><td bgcolor=\"#eeeeee\"><div><b>%4</b></div></td>"
            "</tr><tr><td><div>%5</div></td><td><div>%6</div></td></tr><tr><td><div>%7</div></td><td><div>%8</div>"
            "</td></tr></tbody></table><div>&nbsp;</div><div><img src=\"%9\" alt=\"%10\"></div>"
            "<div><a href=\"%11\">%12</a></div></body></html>")
            .arg(QString::fromUtf8(w.title), QString::fromUtf8(w.text), QString::fromUtf8(w.head[0]),
                 QString::fromUtf8(w.head[1]), QString::fromUtf8(w.rows[0][0]), QString::fromUtf8(w.rows[0][1]),
                 QString::fromUtf8(w.rows[1][0]), QString::fromUtf8(w.rows[1][1]), saved(mill))
            .arg(QString::fromUtf8(w.alt), saved(letter), QString::fromUtf8(w.link));
    story.assign(mmfiles::kNameBuffer, u'\0');
    const std::u16string text = qtext::us(html);
    if (mmfiles::store_text(db, u"Mill.story.html", story.data(), story.size(), text.c_str())) return false;
    story.resize(std::char_traits<char16_t>::length(story.c_str()));
    return true;
  }

  QTemporaryDir dir;
  family::Database db;
  std::u16string story;  // the story's store name

 private:
  std::u16string store_file(const QString& name, const QByteArray& bytes) {
    return import_file(db, dir.filePath(name), bytes);
  }
};

}  // namespace storyshot
