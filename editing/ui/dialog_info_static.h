// The information panel of a dialog: a person's summary as HTML on the
// panel's background, with two scroll buttons at its right edge while the
// summary is taller than the panel.
#pragma once

#include <QFrame>
#include <QString>
#include <QToolButton>

#include "shell/ui/html_ctrl.h"

namespace family {
class Database;
}

class CDialogInfoStatic : public QFrame {
  Q_OBJECT
 public:
  // The summaries of the database given.
  explicit CDialogInfoStatic(family::Database& db, QWidget* parent = nullptr);

  // Shows the person's summary; 0 shows an empty panel.
  void ShowPerson(int person_id);
  // Shows a page as it is.
  void SetPage(const QString& html);
  int PersonId() const { return person_id_; }
  // The summary does not fit: the scroll buttons are shown.
  bool HasVerticalScroll() const;
  // One step of the scroll buttons.
  void ScrollStep(bool up);

  // For tests.
  QToolButton* UpButton() const { return up_; }
  QToolButton* DownButton() const { return down_; }
  CHTMLCtrl* View() const { return view_; }
  QString Html() const { return html_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PlaceChildren();
  void UpdateButtons();

  family::Database& db_;
  CHTMLCtrl* view_ = nullptr;
  QToolButton* up_ = nullptr;
  QToolButton* down_ = nullptr;
  QString html_;
  int person_id_ = 0;
};

// The HTML of a person's summary in an information panel.
QString person_info_html(family::Database& db, int person_id);
