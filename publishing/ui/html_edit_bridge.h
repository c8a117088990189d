// The object the editor's page talks to: the notices of the page's script,
// handed on to the editor as signals. Only the editor's own world can reach
// it; the story's scripts are off.
#pragma once

#include <QObject>
#include <QString>

class HtmlEditBridge : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 public slots:
  // The document is in design mode; elements: its links and pictures
  // (JSON); load: the editor's number of the load it came from; marks: the
  // page's steps of the load with their wall-clock milliseconds (JSON).
  void ready(const QString& elements, int load, const QString& marks) { emit pageReady(elements, load, marks); }
  // The first change of the document since it was last marked clean.
  void changed() { emit pageChanged(); }
  // The command states of the selection (JSON), after it moved or changed.
  void state(const QString& json) { emit pageState(json); }
  // The address under the mouse ("" when it left) and a picture's text.
  void hover(const QString& address, const QString& alt) { emit pageHover(address, alt); }
  void doubleClick(const QString& address, const QString& text, bool picture) {
    emit pageDoubleClick(address, text, picture);
  }
  void drag(bool started) { emit pageDrag(started); }

 signals:
  void pageReady(const QString& elements, int load, const QString& marks);
  void pageChanged();
  void pageState(const QString& json);
  void pageHover(const QString& address, const QString& alt);
  void pageDoubleClick(const QString& address, const QString& text, bool picture);
  void pageDrag(bool started);
};
