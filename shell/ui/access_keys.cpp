#include "shell/ui/access_keys.h"

#include <QAction>
#include <QMenu>
#include <QSet>

namespace qtext {

namespace {

// The position of the label's access key (the character after a single
// "&"), or -1.
qsizetype key_position(const QString& label) {
  for (qsizetype i = 0; i + 1 < label.size(); ++i) {
    if (label[i] != QLatin1Char('&')) continue;
    if (label[i + 1] != QLatin1Char('&')) return i + 1;
    ++i;
  }
  return -1;
}

// The label without its "&" marks ("&&" stays a shown "&").
QString without_key(const QString& label) {
  QString out;
  for (qsizetype i = 0; i < label.size(); ++i) {
    if (label[i] == QLatin1Char('&') && i + 1 < label.size()) ++i;
    out += label[i];
    if (label[i] == QLatin1Char('&')) out += QLatin1Char('&');
  }
  return out;
}

// The label with its first free letter or digit marked, and that key taken;
// the label unmarked when none is free.
QString with_free_key(const QString& label, QSet<QChar>& taken) {
  const QString plain = without_key(label);
  for (qsizetype i = 0; i < plain.size(); ++i) {
    const QChar c = plain[i];
    if (c == QLatin1Char('&')) {
      ++i;
      continue;
    }
    if (!c.isLetterOrNumber() || taken.contains(c.toLower())) continue;
    taken.insert(c.toLower());
    return plain.left(i) + QLatin1Char('&') + plain.mid(i);
  }
  return plain;
}

}  // namespace

void give_access_keys(QMenu* menu) {
  if (!menu) return;
  QSet<QChar> taken;
  QList<QAction*> pending;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    const QString label = a->text();
    const qsizetype at = key_position(label);
    if (at >= 0 && !taken.contains(label[at].toLower())) {
      taken.insert(label[at].toLower());
    } else {
      pending << a;
    }
    if (a->menu()) give_access_keys(a->menu());
  }
  for (QAction* a : pending) a->setText(with_free_key(a->text(), taken));
}

}  // namespace qtext
