#include "editing/ui/dialog_info_static.h"

#include <QPainter>
#include <QScrollBar>
#include <QTextBrowser>

#include "model/family.h"
#include "shell/persons_table.h"
#include "shell/ui/qt_text.h"
#include "store/last_error.h"
#include "store/xml.h"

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
constexpr int kStep = 13;
const QColor kBackground(244, 243, 238);

}  // namespace

QString person_info_html(int person_id) {
  if (person_id <= 0 || !family::is_open()) return {};
  KeepLastError keep;
  xml& doc = g_family_doc;
  XmlCursorHandle c = xml::kNoCursor;
  if (doc.open_cursor(&c, 0, "Family")) return {};
  if (doc.find_int(c, "Family/persons/person", "id", person_id, false)) {
    doc.release_cursor(c);
    return {};
  }
  QString html = QStringLiteral("<html><body style=\"margin:0\"><p><b>%1</b></p><table cellspacing=\"0\" cellpadding=\"1\">")
                     .arg(qtext::qs(persons::display_name(doc, c)).toHtmlEscaped());
  for (int column : {persons::kBirthDate, persons::kBirthPlace, persons::kDeathDate, persons::kDeathPlace,
                     persons::kFather, persons::kMother, persons::kPartners, persons::kChildren, persons::kProfession}) {
    const std::u16string text = persons::cell_text(doc, c, column);
    if (text.find_first_not_of(u" \u00A0") == std::u16string::npos) continue;
    html += QStringLiteral("<tr><td valign=\"top\"><i>%1:</i>&nbsp;</td><td>%2</td></tr>")
                .arg(qtext::text(column).toHtmlEscaped(), qtext::qs(text).toHtmlEscaped());
  }
  html += QStringLiteral("</table></body></html>");
  doc.release_cursor(c);
  return html;
}

CDialogInfoStatic::CDialogInfoStatic(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::StyledPanel);
  view_ = new QTextBrowser(this);
  view_->setFrameShape(QFrame::NoFrame);
  view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_->setOpenLinks(false);
  view_->hide();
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
  connect(up_, &QToolButton::clicked, this, [this] { ScrollStep(true); });
  connect(down_, &QToolButton::clicked, this, [this] { ScrollStep(false); });
  connect(view_->verticalScrollBar(), &QScrollBar::rangeChanged, this, &CDialogInfoStatic::UpdateButtons);
  PlaceChildren();
}

void CDialogInfoStatic::ShowPerson(int person_id) {
  person_id_ = person_id;
  html_ = person_info_html(person_id);
  view_->setHtml(html_);
  view_->setVisible(!html_.isEmpty());
  UpdateButtons();
}

bool CDialogInfoStatic::HasVerticalScroll() const { return view_->verticalScrollBar()->maximum() > 0; }

void CDialogInfoStatic::ScrollStep(bool up) {
  QScrollBar* bar = view_->verticalScrollBar();
  bar->setValue(bar->value() + (up ? -kStep : kStep));
}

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
