// The settings dialog offscreen: what a fresh installation shows, OK storing
// and applying only what changed, Cancel leaving the store and the live
// option words alone.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "model/date_value.h"
#include "model/place_value.h"
#include "platform/regstore.h"
#include "shell/ui/settings_dlg.h"
#include "tests/shell/ui/ui_test_env.h"

namespace {

// The marker keeps a file that cannot be opened apart from one that is empty.
QByteArray file_bytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Reads the stored settings into a document of its own when it is constructed. It has to be made
// after OK was clicked, and an object made earlier does not follow later writes.
struct StoredSettings {
  xml doc;
  // A failed lookup and a null text both give "", so a comparison with an expected value fails
  // instead of reading through a null pointer.
  std::string text(const char* path) {
    const char* t = nullptr;
    return doc.get_text_ptr(0, path, &t) == 0 && t ? t : "";
  }
  StoredSettings() {
    // A non-zero return means that reading failed. The document is then cleared, so that the
    // lookups find nothing.
    if (regstore::read_xml(u"Settings", doc, "Settings")) doc.clear();
  }
};

}  // namespace

// The dialog works between two places: the registry file in the test's home and the global option
// words the program runs on. Each case resets both in init(), operates the dialog, then compares
// the words, the file and the change flags.
class SettingsDlgTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    uitest::use_private_home(home_.path());
  }

  void init() {
    // Every case starts from a fresh installation with the start values.
    QFile::remove(StorePath());
    Registry::current_user().reload();
    // The option words are globals that OK writes to, so they need a reset of their own besides
    // the store.
    g_chart_options.set(ChartOptions::kInitial, 0xFFFFFFFF);
    g_place_options = place::kDefaultOptions;
    g_date_format_options = date::kShowRaw;
  }

  void freshInstallationShowsTheDefaults() {
    CSettingsDlg dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Settings"));
    QCOMPARE(dialog.Tabs()->tabText(0), QStringLiteral("Chart Options"));
    QCOMPARE(dialog.Tabs()->tabText(1), QStringLiteral("Field formatting"));
    QCOMPARE(dialog.Tabs()->currentIndex(), 0);
    for (int k = 0; k < 5; ++k) QCOMPARE(dialog.ChartPage()->List(k)->currentIndex(), 0);
    // The first entry of this list sets no limit on the generations.
    QCOMPARE(dialog.ChartPage()->List(3)->currentText(), QStringLiteral("All"));
    CPlaceOptionsTab* page = dialog.FormattingPage();
    for (int r = 0; r < settingsdlg::kRows; ++r) {
      for (int c = 0; c < settingsdlg::kColumns; ++c) {
        // A zero in the grid marks a cell without an option: its box is disabled and unchecked.
        // Each cell with a bit starts checked, so the default word must contain all bits of the
        // grid.
        const bool has_bit = settingsdlg::kPlaceGrid[r][c] != 0;
        QCOMPARE(page->Box(r, c)->isEnabled(), has_bit);
        QCOMPARE(page->Box(r, c)->isChecked(), has_bit);
      }
    }
    QCOMPARE(page->DateList()->currentText(), QStringLiteral("ISO-8601 format"));
  }

  void okStoresAndAppliesThePlaceChange() {
    CSettingsDlg dialog;
    dialog.Tabs()->setCurrentIndex(1);
    dialog.FormattingPage()->Box(2, 1)->setChecked(false);  // the address's city
    dialog.OkButton()->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The default is 0xB5BE; unchecking this one box clears the bit 0x4 and leaves 0xB5BA.
    QCOMPARE(g_place_options.value, 0xB5BAu);
    QCOMPARE(g_date_format_options.value, 1u);
    QCOMPARE(g_chart_options.value(), 73u);
    // A place option affects the texts on display and in the charts, so both flags are expected.
    QVERIFY(dialog.Change().display);
    QVERIFY(dialog.Change().charts);
    StoredSettings stored;
    QCOMPARE(stored.text("Settings/place_options"), std::to_string(0xB5BA));
    // The chart word is in the store too, with its start value, although only a place box was
    // touched.
    QCOMPARE(stored.text("Settings/chart_options"), std::string("73"));
  }

  void okWithOnlyALimitRebuildsTheChartsOnly() {
    CSettingsDlg dialog;
    // Entry 0 is "All" and entry 4 stands for five generations, which is the number stored, not
    // the index.
    dialog.ChartPage()->List(3)->setCurrentIndex(4);  // 5 generations
    dialog.OkButton()->click();
    QVERIFY(dialog.Change().charts);
    QVERIFY(!dialog.Change().display);
    // Neither option word moves, as the limit has a stored value of its own.
    QCOMPARE(g_place_options.value, 0xB5BEu);
    QCOMPARE(g_chart_options.value(), 73u);
    StoredSettings stored;
    QCOMPARE(stored.text("Settings/atree_maxgen"), std::string("5"));
    QVERIFY(!stored.doc.exists(0, "Settings/atree_maxgen/mod"));
    // The other limit was not touched and gets no entry.
    QVERIFY(!stored.doc.exists(0, "Settings/dtree_maxgen"));
  }

  void okAppliesTheChartGroups() {
    CSettingsDlg dialog;
    dialog.ChartPage()->List(0)->setCurrentIndex(3);
    dialog.ChartPage()->List(1)->setCurrentIndex(1);
    dialog.ChartPage()->List(2)->setCurrentIndex(1);
    dialog.OkButton()->click();
    // The start word 73 is 64 + 8 + 1 and the new one 176 is 128 + 32 + 16. They share no bit, so
    // the old choices must be cleared and not just added to.
    QCOMPARE(g_chart_options.value(), 176u);
    // OK also has to bring the chart measures in line with the chosen box style, not only the
    // option word.
    QCOMPARE(g_chart_metrics, ChartOptions::metrics_for(ChartOptions::kPhotoBoxes));
    QVERIFY(dialog.Change().display);  // large boxes keep date lines
    QCOMPARE(StoredSettings().text("Settings/chart_options"), std::string("176"));
    // Opened again, the dialog shows what was stored.
    CSettingsDlg again;
    QCOMPARE(again.ChartPage()->List(0)->currentIndex(), 3);
    QCOMPARE(again.ChartPage()->List(1)->currentIndex(), 1);
    QCOMPARE(again.ChartPage()->List(2)->currentIndex(), 1);
  }

  void cancelWritesNothingAndChangesNoLiveWord() {
    {
      // Something stored first, so that an unchanged file can be compared.
      CSettingsDlg dialog;
      dialog.Tabs()->setCurrentIndex(1);
      dialog.FormattingPage()->DateList()->setCurrentIndex(1);
      dialog.OkButton()->click();
    }
    const QByteArray before = file_bytes(StorePath());
    // Without this check a missing file would equal a missing file below, and the comparison would
    // prove nothing.
    QVERIFY(before != "<missing>");
    // Taken after the first OK, so these are the applied values and not the start values from
    // init().
    const uint32_t chart = g_chart_options.value(), place = g_place_options.value, date = g_date_format_options.value;
    CSettingsDlg dialog;
    dialog.ChartPage()->List(0)->setCurrentIndex(2);
    dialog.ChartPage()->List(4)->setCurrentIndex(3);
    dialog.Tabs()->setCurrentIndex(1);  // the chart page stores itself into the copy
    dialog.FormattingPage()->Box(0, 4)->setChecked(false);
    dialog.FormattingPage()->DateList()->setCurrentIndex(3);
    // Now both pages have been left with changes on them before Cancel is clicked.
    dialog.Tabs()->setCurrentIndex(0);
    dialog.CancelButton()->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // Compared byte for byte, so even a rewrite with other formatting would be noticed.
    QCOMPARE(file_bytes(StorePath()), before);
    QCOMPARE(g_chart_options.value(), chart);
    QCOMPARE(g_place_options.value, place);
    QCOMPARE(g_date_format_options.value, date);
  }

 private:
  // This has to name the file the registry uses under the private home. With another path init()
  // would remove nothing, and the Cancel case would stop at its "<missing>" check.
  QString StorePath() const { return home_.path() + "/config/Merrowby/Quorvane/registry.xml"; }
  QTemporaryDir home_;
};

QTEST_MAIN(SettingsDlgTest)
#include "settings_dlg_test.moc"
