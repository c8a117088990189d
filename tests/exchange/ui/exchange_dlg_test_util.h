// Shared by the offscreen tests of the exchange dialogs: whole files written
// and read, and the user's answer to the next modal window.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <initializer_list>

#include "model/chart_graph.h"
#include "model/database.h"
#include "tests/shell/ui/ui_test_env.h"

namespace exchangetest {

// The path, or an empty one when the file could not be written.
inline QString write_file(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return QString();
  f.write(bytes);
  return path;
}

inline QByteArray read_file(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using uitest::on_next_modal;

// Marks the persons on the chart of selected genera of the database, and
// only them.
inline void select_genera(family::Database& db, std::initializer_list<int> ids) {
  QCOMPARE(db.graph.build(db.doc), 0);
  for (const int id : ids) {
    const int row = db.graph.id_map.find(id);
    QVERIFY(row >= 0);
    db.graph.nodes[static_cast<size_t>(row)].flags |= ChartNode::kSelectedGenera;
  }
}

}  // namespace exchangetest
