// Qt's own dialogs offscreen: they speak the interface language and change
// with it, each window relabels once per change, and file dialogs open wide
// enough for the columns of their file list.
#include <QApplication>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <memory>

#include "shell/ui/language_dlg.h"
#include "shell/ui/standard_dialogs.h"
#include "texts/uitext.h"
#include "tests/shell/ui/ui_test_env.h"

namespace {

// Counts the language changes that reach it.
class Listener : public QWidget {
 public:
  int changes = 0;

 protected:
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::LanguageChange) ++changes;
    QWidget::changeEvent(event);
  }
};

void select_language(int index) {
  uitext::select(index);
  RelocaliseAllWindows();
}

}  // namespace

class StandardDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    uitest::use_private_home(home_.path());
  }

  void cleanup() { select_language(0); }

  void localesOfTheLanguages() {
    const std::pair<int, const char*> cases[] = {
        {1033, ""}, {2057, ""}, {1038, "hu"}, {1031, "de_DE"}, {3079, "de_AT"}, {1049, "ru"}, {1036, "fr_FR"}, {0, ""},
    };
    for (const auto& [id, locale] : cases) QCOMPARE(stddialogs::translation_locale(id), QString::fromLatin1(locale));
  }

  // The buttons of a message box follow the language, also while it is
  // open; English needs no translation.
  void messageBoxButtonsFollowTheLanguage() {
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.show();
    QCOMPARE(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Yes"));
    QVERIFY(stddialogs::loaded_translation().isEmpty());
    const std::pair<int, QString> cases[] = {
        {1, QStringLiteral("&Igen")}, {2, QStringLiteral("&Ja")}, {3, QStringLiteral("&Да")}, {0, QStringLiteral("&Yes")}};
    for (const auto& [index, yes] : cases) {
      select_language(index);
      QCoreApplication::processEvents();
      QCOMPARE(box.button(QMessageBox::Yes)->text(), yes);
      QMessageBox fresh;
      fresh.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      QCOMPARE(fresh.button(QMessageBox::Yes)->text(), yes);
      QCOMPARE(stddialogs::loaded_translation().isEmpty(), index == 0);
    }
  }

  // The dates and numbers Qt's widgets show follow the language; English
  // keeps the system's conventions.
  void datesAndNumbersFollowTheLanguage() {
    const std::pair<int, QLocale> cases[] = {{1, QLocale(QStringLiteral("hu"))},
                                             {2, QLocale(QStringLiteral("de_DE"))},
                                             {3, QLocale(QStringLiteral("ru"))},
                                             {0, QLocale::system()}};
    for (const auto& [index, locale] : cases) {
      select_language(index);
      QCOMPARE(QLocale().name(), locale.name());
      QCOMPARE(QLocale().toString(QDate(2026, 11, 30), QLocale::ShortFormat),
               locale.toString(QDate(2026, 11, 30), QLocale::ShortFormat));
    }
    select_language(3);
    QCOMPARE(QLocale().toString(QDate(2026, 11, 30), QLocale::ShortFormat), QStringLiteral("30.11.2026"));
  }

  // A language change reaches each window once, not a second time from the
  // notices Qt posts when its translation changes.
  void eachWindowRelabelsOnce() {
    Listener window;
    window.show();
    select_language(2);
    QCoreApplication::processEvents();
    QCOMPARE(window.changes, 1);
    select_language(0);
    QCoreApplication::processEvents();
    QCOMPARE(window.changes, 2);
  }

  // The file dialog opens large enough to show every column of its list,
  // once; its labels are in the interface language.
  void fileDialogShowsItsColumns() {
    const std::unique_ptr<QFileDialog> opened = show_file_dialog(1);
    QVERIFY(opened);
    QFileDialog& dialog = *opened;
    const QSize wanted = stddialogs::file_dialog_size(&dialog);
    QVERIFY(dialog.width() >= wanted.width() && dialog.height() >= wanted.height());
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    QVERIFY(list);
    QHeaderView* header = list->header();
    int shown = 0;
    for (int section = 0; section < header->count(); ++section) {
      if (header->isSectionHidden(section)) continue;
      ++shown;
      QVERIFY2(header->sectionViewportPosition(section) + header->sectionSize(section) <= list->viewport()->width(),
               qPrintable(header->model()->headerData(section, Qt::Horizontal).toString()));
    }
    QCOMPARE(shown, 4);  // name, size, type, date
    // The date column reaches the right edge: whole dates show.
    const int last = header->logicalIndex(header->count() - 1);
    QCOMPARE(header->sectionViewportPosition(last) + header->sectionSize(last), list->viewport()->width());
    const QString date_title = header->model()->headerData(last, Qt::Horizontal).toString();
    QVERIFY(header->sectionSize(last) > header->fontMetrics().horizontalAdvance(date_title) + 20);
    QCOMPARE(header->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Név"));
    // The type of a folder too, which Qt's own translation lacks.
    QModelIndex folder;
    QTRY_VERIFY((folder = list->model()->index(0, 0, list->rootIndex())).isValid());
    QTRY_COMPARE(folder.siblingAtColumn(2).data().toString(), QStringLiteral("Mappa"));
    // A size the user gives it stays.
    dialog.resize(500, 300);
    dialog.hide();
    dialog.show();
    QCOMPARE(dialog.size(), QSize(500, 300));
  }

  // A folder's type shows whole in the language with the longest one.
  void fileDialogShowsWholeTypes() {
    const std::unique_ptr<QFileDialog> opened = show_file_dialog(2);
    QVERIFY(opened);
    QFileDialog& dialog = *opened;
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    QVERIFY(list);
    QModelIndex folder;
    QTRY_VERIFY((folder = list->model()->index(0, 0, list->rootIndex())).isValid());
    QString type;
    QTRY_VERIFY(!(type = folder.siblingAtColumn(2).data().toString()).isEmpty());
    const int text_width = list->fontMetrics().horizontalAdvance(type);
    QTRY_VERIFY2(list->columnWidth(2) > text_width, qPrintable(type));
    select_language(0);
  }

 private:
  // The dialog over a folder with a subfolder, in the list's detail view, as
  // the program shows it in the language of the index; null when it does
  // not show.
  std::unique_ptr<QFileDialog> show_file_dialog(int language) {
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!application || !QDir(home_.path()).mkpath(QStringLiteral("folder"))) return nullptr;
    stddialogs::install_file_dialog_sizing(*application);
    select_language(language);
    auto dialog = std::make_unique<QFileDialog>(nullptr, QString(), home_.path(), QStringLiteral("GEDCOM (*.ged)"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setViewMode(QFileDialog::Detail);
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog.get())) return nullptr;
    return dialog;
  }

  QTemporaryDir home_;
};

QTEST_MAIN(StandardDialogsTest)
#include "standard_dialogs_test.moc"
