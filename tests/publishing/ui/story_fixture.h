// A database with a multimedia store in a temporary folder, for the story
// editor's and the story window's offscreen tests: files put into the store,
// stories written into it, and the store's reference counts.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <map>
#include <string>

#include "model/database.h"
#include "model/mmfiles.h"
#include "shell/ui/qt_text.h"
#include "store/strutil.h"
#include "store/xml.h"
#include "tests/publishing/store_refs.h"
#include "tests/support/fake_host.h"

class StoryFixture {
 public:
  StoryFixture() {
    XmlCursorHandle c = xml::kNoCursor;
    static_cast<void>(db.doc.parse(&c, "<Family version=\"2.5.0\"><mmfiles/></Family>"));
    db.path = qtext::us(dir.filePath(QStringLiteral("family.qvn")));
    db.mmfiles_dir = qtext::us(dir.filePath(QStringLiteral("family.qvn_mmfiles")));
    db.next_inner_id = 100;
    QDir().mkpath(store());
  }
  QString store() const { return qtext::qs(db.mmfiles_dir); }
  // A file outside the store.
  QString outside(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(QStringLiteral("in/") + name);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    return path;
  }
  // A file put into the store by a person's list: its store name ("\").
  std::u16string stored(const QString& name, const QByteArray& bytes, const char* note) {
    std::u16string out(mmfiles::kNameBuffer, u'\0');
    const std::u16string path = qtext::us(outside(name, bytes));
    if (mmfiles::import_file(db, path.c_str(), out.data(), out.size())) return {};
    out.resize(std::char_traits<char16_t>::length(out.c_str()));
    const std::string at = "Family/mmfiles/file[rname=" + strutil::wide_to_utf8(out) + "]/note";
    if (note) static_cast<void>(db.doc.set_text(0, at.c_str(), note));
    ++held[strutil::wide_to_utf8(out)];
    return out;
  }
  std::u16string story(const QString& html) {
    std::u16string out(mmfiles::kNameBuffer, u'\0');
    const std::u16string text = qtext::us(html);
    if (mmfiles::store_text(db, u"Mill.story.html", out.data(), out.size(), text.c_str())) return {};
    out.resize(std::char_traits<char16_t>::length(out.c_str()));
    ++held[strutil::wide_to_utf8(out)];
    return out;
  }
  QString on_disk(const std::u16string& rname) const {
    QString name = qtext::qs(rname);
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return store() + QLatin1Char('/') + name;
  }
  QByteArray bytes(const std::u16string& rname) const {
    QFile f(on_disk(rname));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // rname -> ref of every record.
  std::map<std::string, int> refs() { return storerefs::refs(db); }

  QTemporaryDir dir;
  model::FakeHost host;
  family::Database db;
  // References the fixture holds besides the story's links.
  std::map<std::string, int> held;
};
