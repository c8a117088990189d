// The HTML pane of the person info panels and the report window: shows
// generated HTML, hands "app:" links to its owner (by default to the handler
// the main window installs) and never navigates anywhere itself.
#pragma once

#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <QVariant>
#include <functional>

class CHTMLCtrl : public QTextBrowser {
  Q_OBJECT
 public:
  // Host flags: no text selection (a dialog's pane), no border, no scroll bars.
  static constexpr unsigned kHostDialog = 1;
  static constexpr unsigned kHostNo3DBorder = 4;
  static constexpr unsigned kHostScrollNo = 8;
  // Pixels per ScrollStep.
  static constexpr int kScrollStep = 13;

  // Created hidden; it shows itself when its first page is in place.
  explicit CHTMLCtrl(QWidget* parent = nullptr);

  // Starts the empty document ("about:blank"); it is ready from the event
  // loop on, and the stored HTML is written into it then.
  void Navigate(const QString& url = QStringLiteral("about:blank"));
  // Keeps the text; writes it at once when the document is ready, else when
  // it becomes ready (a later call before that replaces the text).
  [[nodiscard]] bool SetHtml(const QString& html);
  // Shows the vertical scroll bar as needed, or never (the default).
  void SetScrollBars(bool show);
  // Scrolls the page by 13 pixels, up or down.
  void ScrollStep(bool up);

  // The page is taller than the pane (owners show their scroll buttons);
  // computed after every write and resize.
  bool HasVerticalScroll() const { return has_vertical_scroll_; }
  bool IsDocumentReady() const { return document_ready_; }
  const QString& StoredHtml() const { return stored_html_; }
  unsigned HostFlags() const { return host_flags_; }

  // Receives the target of an "app:" link (the text after "app:", still
  // percent-encoded). Without one, the default handler does: the main
  // window installs its OpenLink there while it exists (none: ignored).
  using LinkHandler = std::function<void(const QString& target)>;
  void SetLinkHandler(LinkHandler handler) { link_handler_ = std::move(handler); }
  static void SetDefaultLinkHandler(LinkHandler handler);

  // Only pictures, only from local files: no style sheets, pages or network.
  QVariant loadResource(int type, const QUrl& name) override;

 signals:
  // The page became taller than the pane, or no longer is.
  void verticalScrollChanged(bool has_vertical_scroll);

 protected:
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void OnDocumentComplete();
  bool WriteStoredHtml();
  void UpdateVerticalScroll();
  void OnAnchorClicked(const QUrl& url);
  void ApplyHostFlags();

  QString stored_html_;
  bool document_ready_ = false;
  bool complete_pending_ = false;
  bool has_vertical_scroll_ = false;
  unsigned host_flags_ = kHostDialog | kHostNo3DBorder | kHostScrollNo;
  LinkHandler link_handler_;
};
