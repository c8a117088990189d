// The story editor on Qt WebEngine, offscreen: ready in design mode with the
// story's scripts off, the keys the engine never gets, the table commands
// applied from the table model, saving in the store's relative form with the
// references counted, the round trip of untouched markup, the refusal of bad
// files, printing with the page frame, and where links lead.
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <map>

#include "model/database.h"
#include "model/mmfiles.h"
#include "publishing/ui/html_edit_view.h"
#include "shell/ui/qt_text.h"
#include "store/strutil.h"
#include "store/xml.h"
#include "tests/publishing/ui/story_fixture.h"
#include "tests/support/fake_host.h"
#include "texts/text_ids.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace {

// Every element below the root with its attributes (sorted) and text: what
// a round trip must keep.
const char* const kDomDump = R"(
(function () {
  var out = [];
  (function walk(n, depth) {
    if (n.nodeType === 3) { if (n.data.trim()) out.push(depth + '#' + n.data.trim()); return; }
    if (n.nodeType !== 1) return;
    var attrs = Array.prototype.map.call(n.attributes, function (a) { return a.name + '=' + a.value; }).sort();
    out.push(depth + n.tagName + ' ' + attrs.join(' '));
    Array.prototype.forEach.call(n.childNodes, function (c) { walk(c, depth + ' '); });
  })(document.documentElement, '');
  return out.join('\n');
})())";

// Waits for the editor to report its document ready.
bool wait_ready(CHtmlEditor& editor) {
  QSignalSpy ready(&editor, &CHtmlEditor::documentReady);
  return editor.IsReady() || ready.wait(15000);
}

bool open_story(CHtmlEditor& editor, const std::u16string& rname) {
  QSignalSpy ready(&editor, &CHtmlEditor::documentReady);
  return editor.OpenStory(rname) && ready.wait(15000);
}

void place_caret(CHtmlEditor& editor, const QString& selector, int index) {
  editor.Evaluate(QStringLiteral("(function () { var e = document.querySelectorAll('%1')[%2];"
                                 " var r = document.createRange(); r.selectNodeContents(e); r.collapse(true);"
                                 " var s = document.getSelection(); s.removeAllRanges(); s.addRange(r); })()")
                      .arg(selector)
                      .arg(index));
}

int count(CHtmlEditor& editor, const QString& selector) {
  return editor.Evaluate(QStringLiteral("document.querySelectorAll('%1').length").arg(selector)).toInt();
}

}  // namespace

class HtmlEditViewTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { uitext::init(g_text_table, g_text_table_count); }

  // The document opens in design mode, unchanged; the story's scripts and
  // event handlers never ran.
  void readyInDesignModeWithoutScripts() {
    StoryFixture f;
    const std::u16string rname =
        f.story(QStringLiteral("<html><head><title>Mill</title><script>document.title = 'ran';</script></head>"
                               "<body onload=\"document.title = 'loaded'\"><div>The mill</div>"
                               "<img src=\"missing.png\" onerror=\"document.title = 'error'\"></body></html>"));
    CHtmlEditor editor(f.db, nullptr);
    editor.resize(600, 400);
    editor.show();
    QVERIFY(open_story(editor, rname));
    QVERIFY(editor.IsReady());
    QVERIFY(editor.IsDesignMode());
    QVERIFY(!editor.IsModified());
    QCOMPARE(editor.Evaluate(QStringLiteral("document.title")).toString(), QStringLiteral("Mill"));
    // The script is kept as written, only not run.
    QVERIFY(f.bytes(rname).contains("<script>document.title = 'ran';</script>"));
    QVERIFY(editor.DocumentHtml().contains(QStringLiteral("<script>document.title = 'ran';</script>")));
  }

  // What the page makes of a document as it loads: a body of blanks gets an
  // empty line to type in (any other body stays as written); a story whose
  // links are all in the saved form is ready as loaded, one with the legacy
  // form shows absolute addresses; neither is modified by that, and a later
  // edit is. The load's steps, the editor's and the page's, come in order,
  // and every story opens in the page process the empty document started.
  void loadsAsWritten() {
    StoryFixture f;
    const std::u16string letter = f.stored(QStringLiteral("Letter.pdf"), "pdf", nullptr);
    const QString letter_name = qtext::qs(letter).replace(QLatin1Char('\\'), QLatin1Char('/'));
    struct Case {
      QString body;
      QString dom;   // the body's markup once ready, addresses decoded
      bool written;  // addresses written back after the load
    };
    const Case cases[] = {
        {QStringLiteral(" \n\t "), QStringLiteral("<div></div>"), false},
        {QStringLiteral("<!-- kept -->"), QStringLiteral("<!-- kept -->"), false},
        {QStringLiteral("&nbsp;"), QStringLiteral("&nbsp;"), false},
        {QStringLiteral("<a href=\"../../../%1\">saved</a>").arg(letter_name),
         QStringLiteral("<a href=\"../../../%1\">saved</a>").arg(letter_name), false},
        {QStringLiteral("<a href=\"*/%1\">legacy</a><a href=\"../../../%1\">saved</a><a href=\"*/%1\">again</a>")
             .arg(letter_name),
         QStringLiteral("<a href=\"file://%1/%2\">legacy</a><a href=\"../../../%2\">saved</a>"
                        "<a href=\"file://%1/%2\">again</a>")
             .arg(f.store(), letter_name),
         true},
    };
    CHtmlEditor editor(f.db, nullptr);
    editor.show();
    QVERIFY(wait_ready(editor));
    const qint64 process = editor.page()->renderProcessPid();
    QVERIFY(process > 0);
    for (const Case& c : cases) {
      const std::u16string rname = f.story(QStringLiteral("<html><body>%1</body></html>").arg(c.body));
      QVERIFY(open_story(editor, rname));
      const QString dom = editor.Evaluate(QStringLiteral("document.body.innerHTML")).toString();
      QCOMPARE(QUrl::fromPercentEncoding(dom.toUtf8()), c.dom);
      QVERIFY(!editor.IsModified());
      QVERIFY(!editor.Evaluate(QStringLiteral("qvEditor.isDirty()")).toBool());
      QStringList names;
      double last = 0;
      for (const CHtmlEditor::LoadStep& step : editor.LoadSteps()) {
        names << step.name;
        QVERIFY2(step.ms >= last - 1, qPrintable(step.name));  // the page's clock may differ by a rounding
        last = step.ms;
      }
      QCOMPARE(names.contains(QStringLiteral("addresses written back")), c.written);
      for (const char* step : {"file read and checked", "document created", "channel", "parsed", "ready"})
        QVERIFY2(names.contains(QLatin1String(step)), qPrintable(names.join(QLatin1Char(','))));
      QCOMPARE(names.last(), QStringLiteral("ready"));
      QCOMPARE(editor.page()->renderProcessPid(), process);
      editor.Evaluate(QStringLiteral("document.body.insertAdjacentHTML('beforeend', '<div>more</div>'), 1"));
      QTRY_VERIFY_WITH_TIMEOUT(editor.IsModified(), 5000);
    }
  }

  // Enter starts a DIV, as the stories were always written, also after text
  // lying in the body itself.
  void enterStartsDiv() {
    StoryFixture f;
    const std::u16string rname = f.story(QStringLiteral("<html><body>plain text</body></html>"));
    CHtmlEditor editor(f.db, nullptr);
    editor.resize(600, 400);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QVERIFY(open_story(editor, rname));
    editor.activateWindow();
    editor.FocusDocument();
    editor.Evaluate(
        QStringLiteral("(function () { var r = document.createRange();"
                       " r.setStart(document.body.firstChild, 5); r.collapse(true);"
                       " var s = document.getSelection(); s.removeAllRanges(); s.addRange(r); })()"));
    QWidget* target = editor.focusProxy();
    QVERIFY(target);
    QTest::keyClick(target, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(count(editor, QStringLiteral("div")) > 0, 5000);
    QCOMPARE(count(editor, QStringLiteral("p")), 0);
    QCOMPARE(editor.Evaluate(QStringLiteral("document.body.innerText")).toString().simplified(),
             QStringLiteral("plain text"));
  }

  // Ctrl+S, Ctrl+N, F5 and Esc never reach the page; typing does, and makes
  // the document modified.
  void swallowedKeys() {
    StoryFixture f;
    CHtmlEditor editor(f.db, nullptr);
    editor.resize(600, 400);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QVERIFY(wait_ready(editor));
    editor.Evaluate(
        QStringLiteral("window.keys = []; document.addEventListener('keydown', function (e) {"
                       " keys.push((e.ctrlKey ? 'C-' : '') + e.key); }, true); 1"));
    editor.activateWindow();
    editor.FocusDocument();
    place_caret(editor, QStringLiteral("div"), 0);
    QWidget* target = editor.focusProxy();
    QVERIFY(target);
    QSignalSpy modified(&editor, &CHtmlEditor::modifiedChanged);
    QTest::keyClick(target, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(target, Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(target, Qt::Key_F5);
    QTest::keyClick(target, Qt::Key_Escape);
    QTest::keyClick(target, Qt::Key_X);
    QTRY_VERIFY_WITH_TIMEOUT(editor.Evaluate(QStringLiteral("keys.join(',')")).toString().contains(QLatin1Char('x')),
                             5000);
    // Ctrl itself reaches the page; the letters pressed with it do not.
    QCOMPARE(
        editor.Evaluate(QStringLiteral("keys.filter(function (k) { return k !== 'C-Control'; }).join(',')")).toString(),
        QStringLiteral("x"));
    QTRY_VERIFY_WITH_TIMEOUT(editor.IsModified(), 5000);
    QVERIFY(editor.Evaluate(QStringLiteral("document.body.innerText")).toString().contains(QLatin1Char('x')));
  }

  // The table commands go through the table model; cells the command does
  // not touch keep their markup.
  void tableCommands() {
    StoryFixture f;
    const std::u16string rname = f.story(QStringLiteral(
        "<html><body><table border=\"1\"><tbody>"
        "<tr><td class=\"keep\" style=\"color: red\"><div>a&nbsp;</div></td><td><div>&nbsp;b</div></td></tr>"
        "<tr><td><div>c</div></td><td><div>d</div></td></tr></tbody></table></body></html>"));
    CHtmlEditor editor(f.db, nullptr);
    editor.show();
    QVERIFY(open_story(editor, rname));
    place_caret(editor, QStringLiteral("td"), 3);
    QVERIFY(editor.RunTableCommand(CHtmlEditor::TableCommand::kNewRow));
    QCOMPARE(count(editor, QStringLiteral("tr")), 3);
    QCOMPARE(editor.Evaluate(QStringLiteral("document.querySelector('tr:last-child').innerHTML")).toString(),
             QStringLiteral("<td><div>&nbsp;</div></td><td><div>&nbsp;</div></td>"));
    QVERIFY(editor.IsModified());

    place_caret(editor, QStringLiteral("td"), 0);
    QVERIFY(editor.RunTableCommand(CHtmlEditor::TableCommand::kCombineCells));
    QCOMPARE(editor.Evaluate(QStringLiteral("document.querySelector('td').outerHTML")).toString(),
             QStringLiteral("<td class=\"keep\" style=\"color: red\" colspan=\"2\"><div>a&nbsp;b</div></td>"));

    place_caret(editor, QStringLiteral("td"), 0);
    QVERIFY(editor.RunTableCommand(CHtmlEditor::TableCommand::kSplitCell));
    QCOMPARE(count(editor, QStringLiteral("tr:first-child td")), 2);

    // Outside the table the cell commands do nothing.
    editor.Evaluate(QStringLiteral("document.body.insertAdjacentHTML('beforeend', '<div id=\"out\">x</div>'), 1"));
    place_caret(editor, QStringLiteral("#out"), 0);
    QVERIFY(!editor.RunTableCommand(CHtmlEditor::TableCommand::kDeleteRow));
    QCOMPARE(count(editor, QStringLiteral("tr")), 3);

    // Deleting the only column's rows one by one removes the table at last.
    for (int i = 0; i < 3; ++i) {
      place_caret(editor, QStringLiteral("td"), 0);
      QVERIFY(editor.RunTableCommand(CHtmlEditor::TableCommand::kDeleteRow));
    }
    QCOMPARE(count(editor, QStringLiteral("table")), 0);
  }

  // New Table below a table already there: two rows of two cells, the caret
  // in the first cell of the new table, where typing goes.
  void newTableTakesTheCaretToItsFirstCell() {
    StoryFixture f;
    const std::u16string rname =
        f.story(QStringLiteral("<html><body><table border=\"1\"><tbody><tr><td><div>old</div></td></tr></tbody></table>"
                               "<div id=\"text\">Below</div></body></html>"));
    CHtmlEditor editor(f.db, nullptr);
    editor.show();
    QVERIFY(open_story(editor, rname));
    editor.FocusDocument();
    editor.Evaluate(
        QStringLiteral("(function () { var r = document.createRange();"
                       " r.selectNodeContents(document.querySelector('#text')); r.collapse(false);"
                       " var s = document.getSelection(); s.removeAllRanges(); s.addRange(r); })()"));
    QVERIFY(editor.InsertTable(2, 2));
    QCOMPARE(count(editor, QStringLiteral("table")), 2);
    QCOMPARE(count(editor, QStringLiteral("table:last-of-type td")), 4);
    QCOMPARE(editor
                 .Evaluate(QStringLiteral("(function () { var n = document.getSelection().anchorNode;"
                                          " var e = n.nodeType === 1 ? n : n.parentElement; var td = e.closest('td');"
                                          " return Array.prototype.indexOf.call(document.querySelectorAll('td'), td);"
                                          " })()"))
                 .toInt(),
             1);
  }

  // A story with tables, nested lists, pictures with texts, links and inline
  // styles: saved, it is written in the store's relative form, every
  // element and attribute kept; a picture from outside goes into the store
  // and takes its text as the stored file's note; saving again changes
  // nothing; the references agree with the links.
  void saveKeepsMarkupAndWritesSavedForm() {
    StoryFixture f;
    const std::u16string photo = f.stored(QStringLiteral("Photo 1.jpg"), "jpeg", "Grandmother in 1920");
    const std::u16string letter = f.stored(QStringLiteral("Letter.pdf"), "pdf", nullptr);
    // A stored picture without a note keeps the text the story gives it.
    const std::u16string door = f.stored(QStringLiteral("Door.jpg"), "door", nullptr);
    QVERIFY(!photo.empty() && !letter.empty() && !door.empty());
    const QString door_saved =
        QStringLiteral("../../../") + qtext::qs(door).replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString photo_saved = QStringLiteral("../../../") + qtext::qs(photo).replace(QLatin1Char('\\'), QLatin1Char('/'));
    photo_saved.replace(QLatin1Char('_'), QStringLiteral("%5f"));
    QString letter_saved = QStringLiteral("../../../") + qtext::qs(letter).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString html =
        QStringLiteral(
            "<!DOCTYPE html>\n<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
            "<meta http-equiv=\"MSThemeCompatible\" content=\"yes\"><title>The mill</title><style>p { margin: 0 "
            "}</style></head>"
            "<body bgcolor=\"#ffeecc\"><div style=\"font-family: Georgia; color: #336699\">The <b>old</b> mill "
            "<span lang=\"hu\" style=\"font-size: 14pt\">malom</span></div>"
            "<table border=\"1\" cellpadding=\"3\" style=\"width: 80%\"><tbody><tr><td colspan=\"2\" "
            "bgcolor=\"#eeeeee\">"
            "<div>1920</div></td></tr><tr><td>a</td><td valign=\"top\">b</td></tr></tbody></table>"
            "<ul><li>One<ol type=\"a\"><li>inner</li><li>two</li></ol></li><li>Two</li></ul>"
            "<p><img src=\"%1\" alt=\"Grandmother in 1920\" style=\"width: 260px\" title=\"photo\">"
            "<a href=\"%2\" target=\"_blank\">the letter</a> <a href=\"http://example.com/a%20b?q=1&amp;r=2\">web</a>"
            "<a href=\"../../../../outside.txt\">leaving</a> <a name=\"top\"></a><img src=\"%3\" alt=\"The door\"></p>"
            "<script>window.x = 1;</script></body></html>")
            .arg(photo_saved, letter_saved, door_saved);
    const std::u16string rname = f.story(html);
    // The story's links hold their references.
    QCOMPARE(mmfiles::add_ref(f.db, photo.c_str()), 0);
    QCOMPARE(mmfiles::add_ref(f.db, letter.c_str()), 0);
    QCOMPARE(mmfiles::add_ref(f.db, door.c_str()), 0);
    CHtmlEditor editor(f.db, nullptr);
    int store_saves = 0;
    editor.SetStoreChangedHook([&store_saves] { ++store_saves; });
    editor.show();
    QVERIFY(open_story(editor, rname));
    QCOMPARE(f.host.messages.size(), size_t(0));
    const QString loaded = editor.Evaluate(QString::fromLatin1(kDomDump)).toString();
    QVERIFY2(loaded.contains(QStringLiteral("IMG alt=Grandmother in 1920 src=%1").arg(photo_saved)),
             qPrintable(loaded));

    // Saved without a change: the same markup, addresses in the saved form.
    QVERIFY(editor.Save());
    const QByteArray saved = f.bytes(rname);
    for (const QString& part :
         {QStringLiteral("src=\"%1\"").arg(photo_saved), QStringLiteral("href=\"%1\"").arg(letter_saved),
          QStringLiteral("href=\"http://example.com/a%20b?q=1&amp;r=2\""),
          QStringLiteral("href=\"../../../../outside.txt\""), QStringLiteral("<!DOCTYPE html>"),
          QStringLiteral("<ol type=\"a\">"), QStringLiteral("<script>window.x = 1;</script>"),
          QStringLiteral("src=\"%1\" alt=\"The door\"").arg(door_saved)}) {
      QVERIFY2(saved.contains(part.toUtf8()), qPrintable(part + QStringLiteral(" in ") + QString::fromUtf8(saved)));
    }
    QVERIFY(!saved.contains("file:"));
    QCOMPARE(store_saves, 0);
    {
      CHtmlEditor reopened(f.db, nullptr);
      reopened.show();
      QVERIFY(open_story(reopened, rname));
      QCOMPARE(reopened.Evaluate(QString::fromLatin1(kDomDump)).toString(), loaded);
    }

    // A picture from outside, inserted with a text: stored, its address
    // rewritten, its text the stored file's note.
    const QString outside = f.outside(QStringLiteral("Barn.jpg"), "barn");
    place_caret(editor, QStringLiteral("span"), 0);
    QVERIFY(editor.InsertPicture(outside));
    editor.Evaluate(QStringLiteral("document.querySelector('img[src*=\"Barn\"]').setAttribute('alt', 'The barn'), 1"));
    QVERIFY(editor.IsModified());
    QVERIFY(editor.Save());
    QVERIFY(!editor.IsModified());
    QCOMPARE(store_saves, 1);
    const QByteArray with_barn = f.bytes(rname);
    QVERIFY2(with_barn.contains("src=\"../../../b/ba/bar/Barn.jpg\""), with_barn.constData());
    const QString shown =
        editor.Evaluate(QStringLiteral("document.querySelector('img[src*=\"Barn\"]').getAttribute('src')")).toString();
    QCOMPARE(QUrl::fromPercentEncoding(shown.toUtf8()),
             QStringLiteral("file://") + f.store() + QStringLiteral("/b/ba/bar/Barn.jpg"));
    const char* note = nullptr;
    QCOMPARE(f.db.doc.get_text_ptr(0, "Family/mmfiles/file[rname=b\\ba\\bar\\Barn.jpg]/note", &note), 0);
    QCOMPARE(QString::fromUtf8(note), QStringLiteral("The barn"));

    // Saved twice: the same bytes, no store change.
    QVERIFY(editor.Save());
    QCOMPARE(f.bytes(rname), with_barn);
    QCOMPARE(store_saves, 1);

    // Every reference accounted for: the fixture's, the story's tree item,
    // and one per link or picture of the story naming a stored file.
    std::map<std::string, int> expected = f.held;
    expected["b\\ba\\bar\\Barn.jpg"] += 1;
    expected[strutil::wide_to_utf8(photo)] += 1;
    expected[strutil::wide_to_utf8(letter)] += 1;
    expected[strutil::wide_to_utf8(door)] += 1;
    QVERIFY(f.refs() == expected);

    // The picture deleted and saved: its stored copy released.
    editor.Evaluate(QStringLiteral("document.querySelector('img[src*=\"Barn\"]').remove(), 1"));
    QVERIFY(editor.Save());
    expected.erase("b\\ba\\bar\\Barn.jpg");
    QVERIFY(f.refs() == expected);
  }

  // Files the editor refuses are told and left as they were; a picture that
  // vanished from the store opens with a message.
  void badFiles() {
    StoryFixture f;
    CHtmlEditor editor(f.db, nullptr);
    editor.show();
    QVERIFY(wait_ready(editor));
    struct Case {
      const char* name;
      QByteArray bytes;
      int text;
    };
    const Case cases[] = {
        {"b/bi/bin/Binary.story.html", QByteArray("\x89PNG\r\n\x1a\n\0\0<html>", 16), txt::kStoryNotHtml},
        {"t/te/tex/Text.story.html", QByteArray("Only words, no markup."), txt::kStoryNotHtml},
        {"h/hu/hug/Huge.story.html", QByteArray("<html><body>") + QByteArray(20 << 20, 'a'), txt::kStoryTooLarge},
    };
    for (const Case& c : cases) {
      const QString path = f.store() + QLatin1Char('/') + QLatin1String(c.name);
      QDir().mkpath(QFileInfo(path).path());
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(c.bytes);
      file.close();
      f.host.messages.clear();
      QVERIFY(!editor.OpenStory(qtext::us(QLatin1String(c.name))));
      QCOMPARE(f.host.messages.size(), size_t(1));
      QVERIFY(f.host.messages[0] == uitext::format_text(c.text, qtext::us(path).c_str(), nullptr));
      QVERIFY(!editor.Save());
      QVERIFY(file.open(QIODevice::ReadOnly));
      QCOMPARE(file.readAll(), c.bytes);
    }
    f.host.messages.clear();
    QVERIFY(!editor.OpenStory(u"n/no/non/None.story.html"));
    QVERIFY(!editor.OpenStory(u"../outside.story.html"));
    QCOMPARE(f.host.messages.size(), size_t(2));

    f.host.messages.clear();
    const std::u16string rname =
        f.story(QStringLiteral("<html><body><img src=\"../../../g/go/gon/Gone.jpg\" alt=\"gone\"></body></html>"));
    const QByteArray before = f.bytes(rname);
    QVERIFY(open_story(editor, rname));
    QCOMPARE(f.host.messages.size(), size_t(1));
    QVERIFY(qtext::qs(f.host.messages[0]).contains(QStringLiteral("g/go/gon/Gone.jpg")));
    QCOMPARE(f.bytes(rname), before);
  }

  // Printed into a PDF through the report window's printing: the database's
  // name and the story's title above the page, the product below, the
  // story's text between.
  void printsWithHeaderAndFooter() {
    StoryFixture f;
    const std::u16string rname = f.story(QStringLiteral("<html><body><div>The mill on the Tisza</div></body></html>"));
    CHtmlEditor editor(f.db, nullptr);
    editor.show();
    QVERIFY(open_story(editor, rname));
    const QString pdf = f.dir.filePath(QStringLiteral("story.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    QCOMPARE(editor.PrintTo(printer, QStringLiteral("The mill")), htmlprint::Result::kPrinted);
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY2(text.waitForFinished(30000) && text.exitCode() == 0, "pdftotext: scripts/setup installs poppler-utils");
    const QString page = QString::fromUtf8(text.readAllStandardOutput());
    const QString first = page.split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0).simplified();
    QVERIFY2(first.startsWith(QStringLiteral("family.qvn -- The mill")) && first.endsWith(QStringLiteral(" 1")),
             qPrintable(page));
    QVERIFY2(page.contains(QStringLiteral("The mill on the Tisza")), qPrintable(page));
    QVERIFY2(page.contains(QStringLiteral("Quorvane 2.5.0")), qPrintable(page));
  }

  // A web address leaves for the browser and the story stays; a double
  // click on a stored story opens it with the link's text as its title,
  // on a web address nothing.
  void linksLeadOut() {
    StoryFixture f;
    const std::u16string other = f.story(QStringLiteral("<html><body>other</body></html>"));
    QString other_saved = QStringLiteral("../../../") + qtext::qs(other).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const std::u16string rname = f.story(QStringLiteral("<html><body><a id=\"story\" href=\"%1\">The <b>other</b> "
                                                        "story</a> <a id=\"web\" href=\"http://example.com/\">web</a>"
                                                        "</body></html>")
                                             .arg(other_saved));
    CHtmlEditor editor(f.db, nullptr);
    QList<QUrl> browsed;
    QStringList opened;
    editor.SetWebHook([&browsed](const QUrl& url) { browsed << url; });
    editor.SetOpenHook([&opened](const QString& path, const QString& title) { opened << path << title; });
    editor.show();
    // The empty document first, then the story: after either, only the
    // editor's own loads replace the document.
    QVERIFY(wait_ready(editor));
    editor.page()->load(QUrl(QStringLiteral("https://example.com/first")));
    QTRY_COMPARE_WITH_TIMEOUT(browsed.size(), 1, 5000);
    QVERIFY(editor.IsReady());
    QVERIFY(open_story(editor, rname));

    const char* const dblclick =
        "document.querySelector('%1').dispatchEvent(new MouseEvent('dblclick', {bubbles: true})), 1";
    editor.Evaluate(QString::fromLatin1(dblclick).arg(QStringLiteral("#web")));
    editor.Evaluate(QString::fromLatin1(dblclick).arg(QStringLiteral("#story b")));
    QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 2, 5000);
    QCOMPARE(opened[0], f.on_disk(other));
    QCOMPARE(opened[1], QStringLiteral("The other story"));

    editor.page()->load(QUrl(QStringLiteral("http://example.com/elsewhere")));
    QTRY_COMPARE_WITH_TIMEOUT(browsed.size(), 2, 5000);
    QCOMPARE(browsed[1], QUrl(QStringLiteral("http://example.com/elsewhere")));
    editor.page()->load(QUrl::fromLocalFile(f.on_disk(other)));
    editor.page()->triggerAction(QWebEnginePage::Reload);
    QTest::qWait(300);
    QCOMPARE(browsed.size(), 2);
    QVERIFY(editor.IsReady());
    QCOMPARE(count(editor, QStringLiteral("#story")), 1);
  }
};

QTEST_MAIN(HtmlEditViewTest)
#include "html_edit_view_test.moc"
