#include "editing/ui/dialog_info_static.h"

#include <QPainter>

#include "editing/info_panel.h"
#include "model/family.h"
#include "publishing/person_html.h"
#include "shell/ui/qt_text.h"

namespace {

// The HTML view's inset in the panel: left, top, right, bottom.
constexpr int kInsetLeft = 12;
constexpr int kInsetTop = 15;
constexpr int kInsetRight = 14;
constexpr int kInsetBottom = 15;
constexpr int kButtonSize = 13;
// The scroll buttons repeat after a first pause.
constexpr int kRepeatDelay = 300;
constexpr int kRepeatInterval = 80;
const QColor kBackground(244, 243, 238);

}  // namespace

QString person_info_html(family::Database& db, int person_id) {
  // An empty slot shows nothing; one too large to show, its text.
  if (person_id <= 0) return QString();
  html::HtmlPaths paths;
  paths.mmfiles_dir = db.mmfiles_dir;
  return QString::fromStdU16String(editing::info_panel_page(db.doc, &db.graph, person_id, paths));
}

CDialogInfoStatic::CDialogInfoStatic(family::Database& db, QWidget* parent) : QFrame(parent), db_(db) {
  setFrameShape(QFrame::StyledPanel);
  view_ = new CHTMLCtrl(this);
  up_ = new QToolButton(this);
  down_ = new QToolButton(this);
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {up_, down_}) {
    b->setAutoRaise(true);
    b->setAutoRepeat(true);
    b->setAutoRepeatDelay(kRepeatDelay);
    b->setAutoRepeatInterval(kRepeatInterval);
    b->setFixedSize(kButtonSize, kButtonSize);
    b->setFocusPolicy(Qt::NoFocus);
    b->hide();
  }
  // A press scrolls at once; held, the button repeats the press.
  connect(up_, &QToolButton::pressed, this, [this] { ScrollStep(true); });
  connect(down_, &QToolButton::pressed, this, [this] { ScrollStep(false); });
  connect(view_, &CHTMLCtrl::verticalScrollChanged, this, &CDialogInfoStatic::UpdateButtons);
  PlaceChildren();
  view_->Navigate();
}

void CDialogInfoStatic::ShowPerson(int person_id) {
  person_id_ = person_id;
  SetPage(person_info_html(db_, person_id));
}

void CDialogInfoStatic::SetPage(const QString& html) {
  // The same page again (a commit of something it does not show) is not
  // laid out anew.
  if (html == html_ && !html.isEmpty()) return;
  html_ = html;
  // Before the pane is ready the page is kept and written when it is.
  static_cast<void>(view_->SetHtml(html_));
  UpdateButtons();
}

bool CDialogInfoStatic::HasVerticalScroll() const { return view_->HasVerticalScroll(); }

void CDialogInfoStatic::ScrollStep(bool up) { view_->ScrollStep(up); }

void CDialogInfoStatic::PlaceChildren() {
  const QRect inner = rect().adjusted(kInsetLeft, kInsetTop, -kInsetRight, -kInsetBottom);
  view_->setGeometry(inner);
  up_->move(inner.right() + 1, inner.top());
  down_->move(inner.right() + 1, inner.bottom() + 1 - kButtonSize);
}

void CDialogInfoStatic::UpdateButtons() {
  const bool shown = !view_->isHidden() && HasVerticalScroll();
  up_->setVisible(shown);
  down_->setVisible(shown);
}

void CDialogInfoStatic::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  PlaceChildren();
  UpdateButtons();
}

void CDialogInfoStatic::paintEvent(QPaintEvent* event) {
  {
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
  }
  QFrame::paintEvent(event);
}
