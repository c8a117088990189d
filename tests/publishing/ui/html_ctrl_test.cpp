// The HTML pane offscreen: the page before and after the document is ready,
// "app:" links routed and never navigated, scrolling and the scroll flag,
// Ctrl+N and Ctrl+P kept from the window, pictures of the page.
#include <QImage>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

#include "publishing/ui/report_dlg.h"
#include "shell/ui/html_ctrl.h"
#include "shell/ui/rich_text_page.h"
#include "tests/publishing/ui/sample_pages.h"
#include "tests/shell/ui/ui_test_env.h"

namespace {

using samplepages::page_with;

QString tall_page(int lines) {
  QString body;
  for (int i = 0; i < lines; ++i) body += QStringLiteral("<P>Line %1</P>").arg(i);
  return page_with(body);
}

// Clicks the first anchor of the document whose href is the given one.
void click_anchor(CHTMLCtrl& ctrl, const QString& href) {
  for (QTextBlock block = ctrl.document()->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (fragment.charFormat().anchorHref() != href) continue;
      QTextCursor cursor(ctrl.document());
      cursor.setPosition(fragment.position() + 1);
      const QPoint at = ctrl.cursorRect(cursor).center();
      QTest::mouseClick(ctrl.viewport(), Qt::LeftButton, Qt::NoModifier, at);
      return;
    }
  }
  QFAIL(qPrintable(QStringLiteral("no anchor ") + href));
}

}  // namespace

class HtmlCtrlTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    uitest::use_private_home(home_.path());
  }

  // Before the blank document is complete the text is only kept (a second
  // call replaces it) and the pane stays hidden; then it is written and the
  // pane shows; afterwards every call writes at once.
  void pageBeforeAndAfterReady() {
    QWidget owner;
    owner.resize(300, 200);
    auto* ctrl = new CHTMLCtrl(&owner);
    ctrl->setGeometry(0, 0, 300, 200);
    owner.show();
    ctrl->Navigate();
    QVERIFY(ctrl->SetHtml(page_with(QStringLiteral("first"))));
    QVERIFY(ctrl->SetHtml(page_with(QStringLiteral("second"))));
    QVERIFY(!ctrl->IsDocumentReady());
    QVERIFY(ctrl->isHidden());
    QVERIFY(!ctrl->document()->toPlainText().contains(QStringLiteral("second")));

    QTRY_VERIFY(ctrl->IsDocumentReady());
    QVERIFY(!ctrl->isHidden());
    QCOMPARE(ctrl->document()->toPlainText(), QStringLiteral("second"));

    QVERIFY(ctrl->SetHtml(page_with(QStringLiteral("third"))));
    QCOMPARE(ctrl->document()->toPlainText(), QStringLiteral("third"));
    QCOMPARE(ctrl->StoredHtml(), page_with(QStringLiteral("third")));
  }

  // "app:" and a person id, "app:" and a picture path (percent-encoded as
  // written), in any case of the scheme: the handler gets the target, and the
  // page never changes. Other links do nothing at all.
  void appLinksAreRoutedNeverNavigated() {
    struct Case {
      QString href;
      QString target;  // empty: no call
    };
    const QList<Case> cases = {
        {QStringLiteral("app:123"), QStringLiteral("123")},
        {QStringLiteral("APP:77"), QStringLiteral("77")},
        {QStringLiteral("app:/home/ann/Family files/a/ab/abc photo.jpg"),
         QStringLiteral("/home/ann/Family%20files/a/ab/abc%20photo.jpg")},
        {QStringLiteral("app:/store/p%C3%A9ter.jpg"), QStringLiteral("/store/p%C3%A9ter.jpg")},
        {QStringLiteral("http://example.org/"), QString()},
        {QStringLiteral("I12.html"), QString()},
        {QStringLiteral("javascript:alert(1)"), QString()},
    };
    QWidget owner;
    owner.resize(400, 300);
    auto* ctrl = new CHTMLCtrl(&owner);
    ctrl->setGeometry(0, 0, 400, 300);
    owner.show();
    QStringList received;
    ctrl->SetLinkHandler([&](const QString& target) { received << target; });
    ctrl->Navigate();
    QString body;
    for (const Case& c : cases) body += QStringLiteral("<P><A href=\"%1\">link</A></P>").arg(c.href.toHtmlEscaped());
    QVERIFY(ctrl->SetHtml(page_with(body)));
    QTRY_VERIFY(ctrl->IsDocumentReady());
    const QString before = ctrl->document()->toHtml();
    for (const Case& c : cases) {
      received.clear();
      click_anchor(*ctrl, c.href);
      if (c.target.isEmpty()) {
        QVERIFY2(received.isEmpty(), qPrintable(c.href));
      } else {
        QCOMPARE(received, QStringList{c.target});
      }
      QVERIFY2(ctrl->source().isEmpty(), qPrintable(c.href));
      QCOMPARE(ctrl->document()->toHtml(), before);
    }
  }

  // The flag follows each page (a taller person after a short one and back)
  // and the size of the pane; ScrollStep moves 13 pixels each way.
  void verticalScrollFlagAndSteps() {
    QWidget owner;
    owner.resize(300, 150);
    auto* ctrl = new CHTMLCtrl(&owner);
    ctrl->setGeometry(0, 0, 300, 150);
    owner.show();
    QSignalSpy changes(ctrl, &CHTMLCtrl::verticalScrollChanged);
    ctrl->Navigate();
    QVERIFY(ctrl->SetHtml(page_with(QStringLiteral("short"))));
    QTRY_VERIFY(ctrl->IsDocumentReady());
    QVERIFY(!ctrl->HasVerticalScroll());

    QVERIFY(ctrl->SetHtml(tall_page(60)));
    QVERIFY(ctrl->HasVerticalScroll());
    QCOMPARE(ctrl->verticalScrollBar()->value(), 0);
    ctrl->ScrollStep(false);
    ctrl->ScrollStep(false);
    QCOMPARE(ctrl->verticalScrollBar()->value(), 26);
    ctrl->ScrollStep(true);
    QCOMPARE(ctrl->verticalScrollBar()->value(), 13);
    ctrl->ScrollStep(true);
    ctrl->ScrollStep(true);
    QCOMPARE(ctrl->verticalScrollBar()->value(), 0);

    QVERIFY(ctrl->SetHtml(page_with(QStringLiteral("short again"))));
    QVERIFY(!ctrl->HasVerticalScroll());
    QVERIFY(ctrl->SetHtml(tall_page(12)));
    const bool tall_in_small = ctrl->HasVerticalScroll();
    ctrl->setGeometry(0, 0, 300, 2000);
    owner.resize(300, 2000);
    QTRY_VERIFY(!ctrl->HasVerticalScroll());
    QVERIFY(tall_in_small);
    QCOMPARE(changes.count(), 4);
  }

  // Scroll bars stay off by default (an info pane scrolls with its owner's
  // buttons) and show when the owner asks for them.
  void scrollBarsFollowTheHostFlags() {
    CHTMLCtrl ctrl;
    QCOMPARE(ctrl.HostFlags(), 13u);
    QCOMPARE(ctrl.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(!(ctrl.textInteractionFlags() & Qt::TextSelectableByMouse));
    ctrl.SetScrollBars(true);
    QCOMPARE(ctrl.HostFlags(), 5u);
    QCOMPARE(ctrl.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    ctrl.SetScrollBars(false);
    QCOMPARE(ctrl.HostFlags(), 13u);
  }

  // Ctrl+N and Ctrl+P in the pane reach neither the window's shortcuts nor
  // anything else; other shortcuts still work.
  void ctrlNAndCtrlPAreSwallowed() {
    QWidget window;
    window.resize(300, 200);
    auto* ctrl = new CHTMLCtrl(&window);
    ctrl->setGeometry(0, 0, 300, 200);
    int fired_n = 0, fired_p = 0, fired_o = 0;
    auto* n = new QShortcut(QKeySequence(QStringLiteral("Ctrl+N")), &window);
    auto* p = new QShortcut(QKeySequence(QStringLiteral("Ctrl+P")), &window);
    auto* o = new QShortcut(QKeySequence(QStringLiteral("Ctrl+O")), &window);
    connect(n, &QShortcut::activated, [&] { ++fired_n; });
    connect(p, &QShortcut::activated, [&] { ++fired_p; });
    connect(o, &QShortcut::activated, [&] { ++fired_o; });
    window.show();
    ctrl->Navigate();
    QVERIFY(ctrl->SetHtml(page_with(QStringLiteral("keys"))));
    QTRY_VERIFY(ctrl->IsDocumentReady());
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    ctrl->setFocus();
    QTRY_VERIFY(ctrl->hasFocus());
    QTest::keyClick(ctrl, Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(ctrl, Qt::Key_P, Qt::ControlModifier);
    QTest::keyClick(ctrl, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(ctrl, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(fired_n, 0);
    QCOMPARE(fired_p, 0);
    QCOMPARE(fired_o, 1);
    QCOMPARE(ctrl->document()->toPlainText(), QStringLiteral("keys"));
  }

  // Pictures with absolute paths are shown; a missing file, a file that is
  // no picture and a relative path show nothing and break nothing.
  void picturesOfThePage() {
    const QString picture = home_.path() + QStringLiteral("/photo.png");
    QImage image(20, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(picture));
    const QString text_file = home_.path() + QStringLiteral("/not-a-picture.png");
    QFile f(text_file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<html>not a picture</html>");
    f.close();

    CHTMLCtrl ctrl;
    const auto loaded = [&](const QString& src) {
      const QVariant resource = ctrl.loadResource(QTextDocument::ImageResource, QUrl(src));
      return resource.isValid() ? resource.value<QImage>().size() : QSize();
    };
    QCOMPARE(loaded(picture), QSize(20, 30));
    QCOMPARE(loaded(QUrl::fromLocalFile(picture).toString()), QSize(20, 30));
    QCOMPARE(loaded(home_.path() + QStringLiteral("/missing.png")), QSize());
    QCOMPARE(loaded(text_file), QSize());
    QCOMPARE(loaded(QStringLiteral("photo.png")), QSize());
    QCOMPARE(loaded(QStringLiteral("http://example.org/a.png")), QSize());
    QVERIFY(!ctrl.loadResource(QTextDocument::StyleSheetResource, QUrl(picture)).isValid());
  }

  // Browser forms Qt reads otherwise are given to it in its own forms; the
  // texts of the page, and anything that only looks like such a form inside
  // them, stay as they are.
  void richTextFormsOfThePage() {
    struct Case {
      QString page;
      QString expected;
    };
    const QList<Case> cases = {
        {QStringLiteral("<TABLE border=\"0\" width=\"800px\"><TR><TD width='135px' height=20px>x</TD>"),
         QStringLiteral("<TABLE border=\"0\" width=\"800\"><TR><TD width=\"135\" height=\"20\">x</TD>")},
        {QStringLiteral("<HR size=\"2\" width=\"80%\">"), QStringLiteral("<HR size=\"2\" width=\"80%\">")},
        {QStringLiteral("<DD style=\"padding-left: 150px;\">St. Leonhard"),
         QStringLiteral("<DD style=\"margin-left: 190px;\">St. Leonhard")},
        {QStringLiteral("<P style=\"padding-left:10px\">a"), QStringLiteral("<P style=\"margin-left: 10px\">a")},
        {QStringLiteral("<STYLE type=\"text/css\"> DT { padding-left: 40px; font-style: italic } </STYLE>"
                        "<STYLE type=\"text/css\"> DD { padding-left: 100px } </STYLE>"),
         QStringLiteral("<STYLE type=\"text/css\"> DT { margin-left: 40px; font-style: italic } </STYLE>"
                        "<STYLE type=\"text/css\"> DD { margin-left: 140px } </STYLE>")},
        {QStringLiteral("<P>width=\"800px\" and padding-left: 150px; DD { padding-left: 1px }</P>"),
         QStringLiteral("<P>width=\"800px\" and padding-left: 150px; DD { padding-left: 1px }</P>")},
        {QStringLiteral("<IMG src=\"file:/a/width=&quot;9px&quot;.jpg\" height=\"150\" />"),
         QStringLiteral("<IMG src=\"file:/a/width=&quot;9px&quot;.jpg\" height=\"150\" />")},
        {QStringLiteral("<STYLE> BODY { padding: 0px } "), QStringLiteral("<STYLE> BODY { padding: 0px } ")},
    };
    for (const Case& c : cases) QCOMPARE(htmlpane::rich_text_page(c.page), c.expected);
  }

  // The report window holds the page in its pane with Print and Close in the
  // current language; Close ends it.
  void reportWindowShowsThePage() {
    CReportDlg dialog(nullptr, QStringLiteral("Person Sheet"), page_with(QStringLiteral("Ann Smith")));
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Person Sheet"));
    QCOMPARE(dialog.PrintButton()->text(), QStringLiteral("Print"));
    QCOMPARE(dialog.CloseButton()->text(), QStringLiteral("Close"));
    QVERIFY(dialog.CloseButton()->isDefault());
    QTRY_VERIFY(dialog.Browser()->IsDocumentReady());
    QVERIFY(dialog.Browser()->isVisible());
    QCOMPARE(dialog.Browser()->document()->toPlainText(), QStringLiteral("Ann Smith"));
    QCOMPARE(dialog.Browser()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    dialog.CloseButton()->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
  }

 private:
  QTemporaryDir home_;
};

QTEST_MAIN(HtmlCtrlTest)
#include "html_ctrl_test.moc"
