// The story title and table properties dialogs offscreen.
#include <QLineEdit>
#include <QtTest>

#include "publishing/ui/story_dialogs.h"
#include "tests/support/fake_host.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

// Drives both dialogs without showing them, by setting their fields and calling accept or reject
// directly. The title comes back through the caller's string, the table properties through
// Change(). The text table is loaded once, before either test.
class StoryDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { uitext::init(g_text_table, g_text_table_count); }

  // A blank title is refused and the dialog stays; a typed one is trimmed;
  // at most 80 characters can be typed; Cancel leaves the title alone.
  void titleDialog() {
    model::FakeHost host;
    std::u16string title = u"New story";
    CStoryTitleDlg dialog(nullptr, &title);
    QCOMPARE(dialog.Edit()->text(), QStringLiteral("New story"));
    QCOMPARE(dialog.Edit()->maxLength(), 80);
    dialog.Edit()->setText(QStringLiteral("   "));
    dialog.accept();
    // A QDialog's result starts as Rejected, so this shows that accept did not finish the dialog,
    // not that it was rejected.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(host.messages.size(), size_t(1));
    QCOMPARE(title, std::u16string(u"New story"));
    dialog.Edit()->setText(QStringLiteral("  The old mill "));
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(title, std::u16string(u"The old mill"));

    std::u16string kept = u"Kept";
    CStoryTitleDlg cancelled(nullptr, &kept);
    cancelled.Edit()->setText(QStringLiteral("Other"));
    cancelled.reject();
    QCOMPARE(kept, std::u16string(u"Kept"));
  }

  void tablePropertiesDialog() {
    story::TableAttributes stored;
    stored.width = u"120px";
    CTableProperties dialog(nullptr, stored);
    // Only the width was stored: 0, 1 and 2 are what these fields show for missing attributes,
    // while "120px" appears without its unit.
    QCOMPARE(dialog.Field(0)->text(), QStringLiteral("0"));
    QCOMPARE(dialog.Field(2)->text(), QStringLiteral("1"));
    QCOMPARE(dialog.Field(3)->text(), QStringLiteral("2"));
    QCOMPARE(dialog.Field(4)->text(), QStringLiteral("120"));
    dialog.Field(4)->setText(QStringLiteral("50%"));
    dialog.Field(6)->setText(QStringLiteral("#ffeecc"));
    dialog.accept();
    QCOMPARE(dialog.Change().width, std::optional<std::u16string>(u"50%"));
    // The height was not touched, so it comes back as an empty optional, not as an empty string.
    QCOMPARE(dialog.Change().height, std::optional<std::u16string>());
    QVERIFY(dialog.Change().attributes.front() == std::make_pair(std::string("bgColor"), std::u16string(u"#ffeecc")));
  }
};

QTEST_MAIN(StoryDialogsTest)
#include "story_dialogs_test.moc"
