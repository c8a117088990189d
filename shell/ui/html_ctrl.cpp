#include "shell/ui/html_ctrl.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMetaObject>
#include <QScrollBar>
#include <QTextDocument>

#include "shell/ui/page_pictures.h"
#include "shell/ui/rich_text_page.h"

namespace {

CHTMLCtrl::LinkHandler& default_link_handler() {
  static CHTMLCtrl::LinkHandler handler;
  return handler;
}

bool is_swallowed_key(const QEvent* e) {
  if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease && e->type() != QEvent::ShortcutOverride) {
    return false;
  }
  const auto* key = static_cast<const QKeyEvent*>(e);
  return (key->modifiers() & Qt::ControlModifier) && (key->key() == Qt::Key_N || key->key() == Qt::Key_P);
}

}  // namespace

CHTMLCtrl::CHTMLCtrl(QWidget* parent) : QTextBrowser(parent) {
  setVisible(false);
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setUndoRedoEnabled(false);
  connect(this, &QTextBrowser::anchorClicked, this, &CHTMLCtrl::OnAnchorClicked);
  ApplyHostFlags();
}

void CHTMLCtrl::Navigate(const QString& /*url*/) {
  // Only the blank page is ever navigated to; like a browser, the control
  // reports it complete later, from the event loop.
  document_ready_ = false;
  clear();
  if (complete_pending_) return;
  complete_pending_ = true;
  QMetaObject::invokeMethod(
      this, [this] { OnDocumentComplete(); }, Qt::QueuedConnection);
}

bool CHTMLCtrl::SetHtml(const QString& html) {
  stored_html_ = html;
  return document_ready_ ? WriteStoredHtml() : true;
}

void CHTMLCtrl::SetScrollBars(bool show) {
  if (show) {
    host_flags_ &= ~kHostScrollNo;
  } else {
    host_flags_ |= kHostScrollNo;
  }
  ApplyHostFlags();
}

void CHTMLCtrl::ScrollStep(bool up) {
  QScrollBar* bar = verticalScrollBar();
  bar->setValue(bar->value() + (up ? -kScrollStep : kScrollStep));
}

void CHTMLCtrl::ApplyHostFlags() {
  setVerticalScrollBarPolicy((host_flags_ & kHostScrollNo) ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy((host_flags_ & kHostScrollNo) ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  setFrameShape((host_flags_ & kHostNo3DBorder) ? QFrame::NoFrame : QFrame::StyledPanel);
  Qt::TextInteractionFlags flags = Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard;
  if (!(host_flags_ & kHostDialog)) flags |= Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;
  setTextInteractionFlags(flags);
}

void CHTMLCtrl::OnDocumentComplete() {
  complete_pending_ = false;
  document_ready_ = true;
  const bool written = WriteStoredHtml();
  if (!isHidden()) return;
  // The control stays hidden until its first page is in place.
  setVisible(true);
  if (written) UpdateVerticalScroll();
}

bool CHTMLCtrl::WriteStoredHtml() {
  setHtml(htmlpane::rich_text_page(stored_html_));
  // Another person in the same pane may be taller or shorter.
  UpdateVerticalScroll();
  return true;
}

void CHTMLCtrl::UpdateVerticalScroll() {
  const qreal page = document()->documentLayout()->documentSize().height();
  const bool has = document_ready_ && page > viewport()->height();
  if (has == has_vertical_scroll_) return;
  has_vertical_scroll_ = has;
  // The owner repaints its scroll buttons.
  if (has && parentWidget() && parentWidget()->isVisible()) parentWidget()->update();
  emit verticalScrollChanged(has);
}

void CHTMLCtrl::resizeEvent(QResizeEvent* e) {
  QTextBrowser::resizeEvent(e);
  UpdateVerticalScroll();
}

bool CHTMLCtrl::event(QEvent* e) {
  // Ctrl+N and Ctrl+P would open a window or print: taken here, before any
  // shortcut of the window sees them.
  if (is_swallowed_key(e)) {
    e->accept();
    return true;
  }
  return QTextBrowser::event(e);
}

void CHTMLCtrl::OnAnchorClicked(const QUrl& url) {
  // Only "app:" links do anything; no link ever changes the page.
  if (url.scheme().compare(QLatin1String("app"), Qt::CaseInsensitive) != 0) return;
  const QString target = url.toString(QUrl::FullyEncoded).mid(4);
  if (link_handler_) {
    link_handler_(target);
  } else if (default_link_handler()) {
    default_link_handler()(target);
  }
}

void CHTMLCtrl::SetDefaultLinkHandler(LinkHandler handler) { default_link_handler() = std::move(handler); }

QVariant CHTMLCtrl::loadResource(int type, const QUrl& name) {
  if (type != QTextDocument::ImageResource) return QVariant();
  return htmlpane::load_page_picture(name);
}
