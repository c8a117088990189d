// The story window offscreen over a store: a story opened, typed into and
// saved with Ctrl+S (the stored file changes, its addresses in the saved
// form); the question at close (Yes, No, Cancel) and a write that fails; the
// commands following the selection, the font and colour boxes, the address
// under the mouse, a change of language; through the main frame one window
// per story, closed with its database; and the close without a question once
// the program is ending.
#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "model/family.h"
#include "platform/host.h"
#include "publishing/ui/html_edit_view.h"
#include "publishing/ui/story_dlg.h"
#include "shell/ui/commands.h"
#include "shell/ui/kept_work.h"
#include "shell/ui/main_frame.h"
#include "tests/editing/ui/frame_family.h"
#include "tests/publishing/ui/story_fixture.h"
#include "tests/shell/ui/ui_test_env.h"
#include "tests/support/app_database.h"
#include "texts/text_ids.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace {

// A story with a stored picture, a table and a heading.
std::u16string mill_story(StoryFixture& f) {
  const std::u16string photo = f.stored(QStringLiteral("Mill.jpg"), "jpeg", "The mill");
  QString saved = QStringLiteral("../../../") + qtext::qs(photo).replace(QLatin1Char('\\'), QLatin1Char('/'));
  return f.story(QStringLiteral("<html><head><title>Mill</title></head><body><h1 id=\"head\">The mill</h1>"
                                "<div id=\"text\">Built in 1868.</div><table border=\"1\"><tbody><tr><td><div>a</div>"
                                "</td><td><div>b</div></td></tr></tbody></table><img src=\"%1\" alt=\"The mill\">"
                                "</body></html>")
                     .arg(saved));
}

bool wait_loaded(CStoryDlg& w) {
  if (w.IsLoaded()) return true;
  QSignalSpy loaded(&w, &CStoryDlg::storyLoaded);
  return loaded.wait(20000);
}

// The window on the story, loaded and active.
bool open(CStoryDlg& w) {
  QSignalSpy loaded(&w, &CStoryDlg::storyLoaded);
  w.show();
  if (!w.Load() || !loaded.wait(20000)) return false;
  w.activateWindow();
  return QTest::qWaitForWindowActive(&w);
}

// The selection set as a click would leave it (the page tells its state
// when the mouse button goes up).
void caret_in(CHtmlEditor& editor, const QString& selector, bool at_end) {
  editor.Evaluate(QStringLiteral("(function () { var e = document.querySelector('%1');"
                                 " var r = document.createRange(); r.selectNodeContents(e); r.collapse(%2);"
                                 " var s = document.getSelection(); s.removeAllRanges(); s.addRange(r);"
                                 " document.dispatchEvent(new MouseEvent('mouseup')); })()")
                      .arg(selector, at_end ? QStringLiteral("false") : QStringLiteral("true")));
}

void select_all_of(CHtmlEditor& editor, const QString& selector) {
  editor.Evaluate(QStringLiteral("(function () { var r = document.createRange();"
                                 " r.selectNodeContents(document.querySelector('%1'));"
                                 " var s = document.getSelection(); s.removeAllRanges(); s.addRange(r);"
                                 " document.dispatchEvent(new MouseEvent('mouseup')); })()")
                      .arg(selector));
}

// Types at the end of the text line, as a user does.
bool type(CStoryDlg& w, const QString& text) {
  CHtmlEditor& editor = *w.Editor();
  editor.FocusDocument();
  caret_in(editor, QStringLiteral("#text"), true);
  QWidget* target = editor.focusProxy();
  if (!target) return false;
  QTest::keyClicks(target, text);
  return QTest::qWaitFor([&] { return editor.IsModified(); }, 5000);
}

QString page_value(CHtmlEditor& editor, const char* command) {
  return editor.Evaluate(QStringLiteral("document.queryCommandValue('%1')").arg(QLatin1String(command))).toString();
}

// Answers the next question with the button.
void answer(QMessageBox::StandardButton button) {
  uitest::on_next_modal<QMessageBox>([button](QMessageBox* box) { box->button(button)->click(); });
}

}  // namespace

class StoryDlgTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { uitext::init(g_text_table, g_text_table_count); }

  // Save does nothing while the story is unchanged; typed and saved with
  // Ctrl+S the stored file holds the text, its picture still in the saved
  // form; an unchanged story closes without a question.
  void typeSaveAndClose() {
    StoryFixture f;
    const std::u16string rname = mill_story(f);
    const QByteArray before = f.bytes(rname);
    QPointer<CStoryDlg> w = new CStoryDlg(f.db, u"The mill", rname, nullptr);
    QVERIFY(open(*w));
    QCOMPARE(w->windowTitle(), QStringLiteral("The mill"));
    QAction* save = w->Commands().find(txt::kStorySave);
    QVERIFY(save && !save->isEnabled());
    w->RunCommand(txt::kStorySave);
    QCOMPARE(f.bytes(rname), before);

    QVERIFY(type(*w, QStringLiteral(" Rebuilt in 1901.")));
    QTRY_VERIFY(save->isEnabled());
    QTest::keyClick(w->Editor()->focusProxy(), Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!w->Editor()->IsModified(), 10000);
    const QByteArray saved = f.bytes(rname);
    QVERIFY2(saved.contains("Rebuilt in 1901."), saved.constData());
    QVERIFY2(saved.contains("src=\"../../../m/mi/mil/Mill.jpg\""), saved.constData());
    QVERIFY(!saved.contains("file:"));
    QVERIFY(!save->isEnabled());
    QCOMPARE(f.host.messages.size(), size_t(0));

    // Unchanged now: no question (none is answered), the window goes.
    QVERIFY(w->OnClose());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!w);
  }

  // Closing a changed story asks: Cancel keeps the window with its changes,
  // No drops them, Yes writes them; the window's close button asks alike.
  void closeQuestion() {
    struct Case {
      QMessageBox::StandardButton button;
      bool stays;
      bool written;
    };
    const Case cases[] = {
        {QMessageBox::Cancel, true, false},
        {QMessageBox::No, false, false},
        {QMessageBox::Yes, false, true},
    };
    for (const Case& c : cases) {
      StoryFixture f;
      const std::u16string rname = mill_story(f);
      const QByteArray before = f.bytes(rname);
      QPointer<CStoryDlg> w = new CStoryDlg(f.db, u"The mill", rname, nullptr);
      QVERIFY(open(*w));
      QVERIFY(type(*w, QStringLiteral("X")));
      answer(c.button);
      w->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QCOMPARE(!w.isNull(), c.stays);
      QCOMPARE(f.bytes(rname).contains("1868.X"), c.written);
      if (!c.written) QCOMPARE(f.bytes(rname), before);
      if (w) {
        QVERIFY(w->isVisible());
        QVERIFY(w->Editor()->IsModified());
        answer(QMessageBox::No);
        QVERIFY(w->OnClose());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w);
      }
    }
  }

  // A story file that cannot be written: Yes at close tells the failure and
  // the window stays, still changed, the store as before.
  void failedWriteKeepsTheWindow() {
    StoryFixture f;
    const std::u16string rname = mill_story(f);
    const auto refs = f.refs();
    QPointer<CStoryDlg> w = new CStoryDlg(f.db, u"The mill", rname, nullptr);
    QVERIFY(open(*w));
    QVERIFY(type(*w, QStringLiteral("X")));
    // A folder where the file was: no write can replace it.
    QVERIFY(QFile::remove(f.on_disk(rname)));
    QVERIFY(QDir().mkdir(f.on_disk(rname)));
    answer(QMessageBox::Yes);
    QVERIFY(!w->OnClose());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w);
    QVERIFY(w->Editor()->IsModified());
    QVERIFY(w->Commands().find(txt::kStorySave)->isEnabled());
    QCOMPARE(f.host.messages.size(), size_t(1));
    QVERIFY(f.host.messages[0] ==
            uitext::format_text(txt::kErrorWritingFile, qtext::us(f.on_disk(rname)).c_str(), nullptr));
    QVERIFY(f.refs() == refs);
    answer(QMessageBox::No);
    QVERIFY(w->OnClose());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!w);
  }

  // The table commands need a cell, bold ticks, the size box and the colour
  // buttons reach the page; a change of language relabels the window.
  void commandsFollowTheSelection() {
    StoryFixture f;
    const std::u16string rname = mill_story(f);
    QPointer<CStoryDlg> w = new CStoryDlg(f.db, std::u16string(), rname, nullptr);
    QVERIFY(open(*w));
    CHtmlEditor& editor = *w->Editor();
    QCOMPARE(w->windowTitle(), qtext::plain(txt::kStory));
    QAction* row = w->Commands().find(txt::kInsertRow);
    QAction* table = w->Commands().find(txt::kInsertTable);
    caret_in(editor, QStringLiteral("#text"), false);
    QTRY_VERIFY(!row->isEnabled());
    QVERIFY(table->isEnabled());
    // A change told while the editor waits for its page (here 50 ms) greys
    // the commands for the wait only: its end asks again.
    QAction* font = w->Commands().find(txt::kFont);
    QTRY_VERIFY(font->isEnabled());
    bool greyed = false;
    QTimer::singleShot(0, &editor, [&] {
      emit editor.stateChanged();
      greyed = !font->isEnabled();
    });
    editor.Evaluate(QStringLiteral("(function () { var t = Date.now(); while (Date.now() - t < 50) {} return 1; })()"));
    QVERIFY(greyed);
    QTRY_VERIFY(font->isEnabled());
    caret_in(editor, QStringLiteral("td"), false);
    QTRY_VERIFY(row->isEnabled());
    w->RunCommand(txt::kInsertRow);
    QCOMPARE(editor.Evaluate(QStringLiteral("document.querySelectorAll('tr').length")).toInt(), 2);

    select_all_of(editor, QStringLiteral("#text"));
    QAction* bold = w->Commands().find(txt::kBold);
    QTRY_VERIFY(bold->isEnabled() && !bold->isChecked());
    w->RunCommand(txt::kBold);
    QTRY_VERIFY(bold->isChecked());

    // The size box: "7" is the page's size 7.
    select_all_of(editor, QStringLiteral("#text"));
    QTRY_VERIFY(w->FontSizeBox()->isEnabled());
    w->FontSizeBox()->setCurrentIndex(6);
    emit w->FontSizeBox()->activated(6);
    select_all_of(editor, QStringLiteral("#text"));
    QCOMPARE(page_value(editor, "fontSize"), QStringLiteral("7"));
    QTRY_COMPARE(w->FontSizeBox()->currentText(), QStringLiteral("7"));

    // A colour, then the button's default colour (black); the background
    // colour goes to the BODY as six lower-case digits.
    select_all_of(editor, QStringLiteral("#text"));
    w->OnColorChosen(txt::kFontColor, QColor(0xCC, 0x33, 0x00));
    select_all_of(editor, QStringLiteral("#text"));
    QCOMPARE(page_value(editor, "foreColor"), QStringLiteral("rgb(204, 51, 0)"));
    w->OnColorChosen(txt::kFontColor, std::nullopt);
    select_all_of(editor, QStringLiteral("#text"));
    QCOMPARE(page_value(editor, "foreColor"), QStringLiteral("rgb(0, 0, 0)"));
    w->OnColorChosen(txt::kStoryBackgroundColor, QColor(0x33, 0x66, 0x99));
    QCOMPARE(editor.Evaluate(QStringLiteral("document.body.getAttribute('bgcolor')")).toString(),
             QStringLiteral("#336699"));
    QTRY_COMPARE(w->SelectedColor(txt::kStoryBackgroundColor), QColor(0x33, 0x66, 0x99));
    QVERIFY(editor.IsModified());

    // Hovering over the picture shows its address in the status bar.
    editor.Evaluate(
        QStringLiteral("document.querySelector('img').dispatchEvent(new MouseEvent('mouseover', {bubbles: true})), 1"));
    QTRY_VERIFY(w->statusBar()->currentMessage().endsWith(QStringLiteral("m/mi/mil/Mill.jpg")));

    // Russian, then English again.
    uitext::select(3);
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(w, &change);
    const QString file_menu = w->menuBar()->actions().value(0)->text();
    QCOMPARE(file_menu, qtext::text(txt::kFileMenu));
    QCOMPARE(w->windowTitle(), qtext::plain(txt::kStory));
    QCOMPARE(bold->text(), qtext::menu_label(txt::kBold));
    uitext::select(0);
    QApplication::sendEvent(w, &change);
    QVERIFY(w->menuBar()->actions().value(0)->text() != file_menu);
    QCOMPARE(w->windowTitle(), QStringLiteral("Story"));

    answer(QMessageBox::No);
    QVERIFY(w->OnClose());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!w);
  }

  // Through the main frame: a story opened twice has one window; a story
  // file that is missing opens none; closing the database asks for the
  // changed story, and Cancel keeps both the database and the window.
  void oneWindowPerStoryClosedWithTheDatabase() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    uitest::use_private_home(home.path());
    model::FakeHost host;
    FrameParts parts;
    RegisterStoryWindow(parts);
    auto frame = std::make_unique<CMainFrame>(testdb::app(), parts);
    frame->OnCreate();
    QVERIFY(frametest::open_family(*frame, home.path() + QStringLiteral("/family.qvn")));
    std::u16string rname(mmfiles::kNameBuffer, u'\0');
    QCOMPARE(mmfiles::store_text(testdb::app(), u"Mill.story.html", rname.data(), rname.size(),
                                 u"<html><body><div id=\"text\">The mill</div></body></html>"),
             0);
    rname.resize(std::char_traits<char16_t>::length(rname.c_str()));

    frame->OpenDocument(qtext::qs(rname), QStringLiteral("The mill"), false);
    QPointer<CStoryDlg> w = dynamic_cast<CStoryDlg*>(frame->Registry().story_window(0));
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("The mill"));
    QString slashed = qtext::qs(rname);
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QCOMPARE(frame->OpenStoryWindow(qtext::us(slashed), u"Other"), static_cast<shellwin::RecordWindow*>(w.data()));
    QCOMPARE(frame->Registry().open_count(), 1);
    const size_t told = host.messages.size();
    QVERIFY(frame->OpenStoryWindow(u"n\\no\\non\\None.story.html", u"None") == nullptr);
    QCOMPARE(frame->Registry().open_count(), 1);
    QCOMPARE(host.messages.size(), told + 1);

    QVERIFY(wait_loaded(*w));
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    QVERIFY(type(*w, QStringLiteral("X")));
    answer(QMessageBox::Cancel);
    QVERIFY(!frame->CloseDatabase(0));
    QVERIFY(testdb::app().is_open());
    QVERIFY(w);
    answer(QMessageBox::No);
    QVERIFY(frame->CloseDatabase(0));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!w);
    QCOMPARE(frame->Registry().open_count(), 0);
    frame.reset();
  }

  // Once questions stop (the program is ending): a changed story closes
  // without a question, saved as Save saves it; one whose file cannot be
  // written goes all the same, so that the end is not held up, its text
  // kept as a copy for the next start. Questions are asked again after it.
  void closesWithoutAQuestionOnceQuestionsStopped() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    uitest::use_private_home(home.path());
    struct Stopped {
      Stopped() { core::stop_asking(); }
      ~Stopped() { core::resume_asking(); }
    } stopped;
    for (const bool writable : {true, false}) {
      StoryFixture f;
      const std::u16string rname = mill_story(f);
      QPointer<CStoryDlg> w = new CStoryDlg(f.db, u"The mill", rname, nullptr);
      QVERIFY(open(*w));
      QVERIFY(type(*w, QStringLiteral("X")));
      if (!writable) {
        QVERIFY(QFile::remove(f.on_disk(rname)));
        QVERIFY(QDir().mkdir(f.on_disk(rname)));
      }
      bool asked = false;
      QTimer watch;
      connect(&watch, &QTimer::timeout, [&asked] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
          asked = true;
          box->reject();
        }
      });
      watch.start(10);
      w->close();
      watch.stop();
      QVERIFY(!asked);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QVERIFY(!w);
      QCOMPARE(f.bytes(rname).contains("1868.X"), writable);
      const QStringList kept = keptwork::kept();
      QCOMPARE(kept.size(), writable ? 0 : 1);
      if (!writable) {
        QFile copy(kept[0]);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QVERIFY(copy.readAll().contains("1868.X"));
      }
    }
  }
};

QTEST_MAIN(StoryDlgTest)
#include "story_dlg_test.moc"
