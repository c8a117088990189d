/*
 * Keeps copies of unsaved work in one folder below the user's data folder and later offers to open
 * that folder. keep() makes the folder when needed and writes under a name still free there;
 * offer() asks kept() what lies in it and stays silent when that is nothing. They share no state
 * but the folder itself, and nothing here deletes a copy, so copies are offered again until they
 * are gone from the folder.
 */
#include "shell/ui/kept_work.h"

#include <QDesktopServices>
#include <QDir>
#include <QSaveFile>
#include <QUrl>

#include "platform/host.h"
#include "shell/ui/qt_text.h"
#include "store/trace.h"
#include "texts/data_folders.h"
#include "texts/text_ids.h"
#include "texts/uitext.h"

namespace keptwork {

namespace {

// A title as a file name: no folder separators, nothing hidden, not too long.
QString file_name_of(const QString& title) {
  QString name = title.simplified();
  for (QChar& c : name) {
    if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control) c = u'_';
  }
  while (name.startsWith(u'.')) name.remove(0, 1);
  if (name.size() > 80) name.truncate(80);
  // A title of nothing but dots, such as "..", is empty by now and becomes "work".
  return name.isEmpty() ? QStringLiteral("work") : name;
}

}  // namespace

QString folder() {
  const QString user = qtext::qs(datafolder::user());
  return user.isEmpty() ? QString() : user + QStringLiteral("/Kept at the end");
}

QString keep(const QString& title, const QString& suffix, const QByteArray& content) {
  const QString where = folder();
  if (where.isEmpty() || !QDir().mkpath(where)) return QString();
  QFile::setPermissions(where, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QString base = file_name_of(title);
  // The first copy of "Tom/Ann" is "Tom_Ann" plus the suffix, the next "Tom_Ann (2)"; after 999
  // taken names it gives up.
  for (int n = 1; n < 1000; ++n) {
    const QString path = where + u'/' + base + (n == 1 ? QString() : QStringLiteral(" (%1)").arg(n)) + suffix;
    if (QFile::exists(path)) continue;
    QSaveFile file(path);
    // QSaveFile puts the file in place only at commit(), so a failed write leaves no partial copy
    // for kept() to find.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) return QString();
    return path;
  }
  return QString();
}

QStringList kept() {
  const QString where = folder();
  if (where.isEmpty()) return {};
  QStringList paths;
  for (const QFileInfo& info : QDir(where).entryInfoList(QDir::Files, QDir::Name)) paths << info.absoluteFilePath();
  return paths;
}

void offer() {
  const QStringList copies = kept();
  if (copies.isEmpty()) return;
  const std::u16string where = qtext::us(QDir::toNativeSeparators(folder()));
  const std::u16string text = uitext::format_text(txt::kKeptAtTheEnd, where.c_str(), nullptr);
  if (core::host().message(text, core::Buttons::YesNo) != core::Answer::Yes) return;
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder())))
    trace::error("program", "cannot open the folder of the work kept at the end");
}

}  // namespace keptwork
