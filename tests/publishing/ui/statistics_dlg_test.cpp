// The statistics dialog offscreen over a small family: the pages filled once
// the dialog is shown, the life span curve painted where its series puts it,
// the other diagrams from the list, the anniversaries of a chosen period with
// View person, and the main window's command.
#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "model/accessories.h"
#include "model/family.h"
#include "publishing/ui/statistics_dlg.h"
#include "shell/new_database.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/qt_text.h"
#include "tests/model/family_builder.h"
#include "tests/shell/ui/ui_test_env.h"
#include "tests/support/app_database.h"
#include "tests/support/fake_host.h"
#include "texts/command_ids.h"

namespace {

struct Fixture {
  int janos = 0, mihaly = 0, anna = 0, bela = 0, zsofi = 0;
};

// Janos and Mihaly, born 1800, died at 50 and 70; Bela and Anna, born around
// New Year and married on 27 December 1970; their daughter Zsofi, born at
// Christmas 2023.
Fixture build(FamilyBuilder& b) {
  Fixture f;
  f.janos = b.person("Janos Szabo", "male");
  b.birth(f.janos, u"1800-03-05");
  b.death(f.janos, u"1850-06-01");
  f.mihaly = b.person("Mihaly Szabo", "male");
  b.birth(f.mihaly, u"1800-01-01");
  b.death(f.mihaly, u"1870-12-31");
  f.anna = b.person("Anna Kovacs", "female");
  b.birth(f.anna, u"1950-01-02");
  f.bela = b.person("Bela Kovacs", "male");
  b.birth(f.bela, u"1948-12-28");
  b.couple_event(b.couple(f.bela, f.anna), "MARR", u"1970-12-27");
  f.zsofi = b.person("Zsofi Kovacs", "female");
  b.birth(f.zsofi, u"2023-12-25");
  b.parent(f.zsofi, f.bela);
  b.parent(f.zsofi, f.anna);
  return f;
}

// The derived data and the person index, as opening makes them.
bool finish(family::Database& db) {
  return !person::recompute_all_accessories(db.doc) && !event::compute_display_attributes(db.doc) &&
         !db.graph.build(db.doc);
}

QStringList rows_of(CAnniversaryGridWnd* grid) {
  QStringList rows;
  const QAbstractItemModel* model = grid->model();
  for (int r = 0; r < model->rowCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < model->columnCount(); ++c) cells << model->index(r, c).data().toString();
    rows << cells.join(QStringLiteral(" | "));
  }
  return rows;
}

// Shows the dialog and waits until its pages are filled.
bool show_filled(CStatisticsDlg& dialog) {
  dialog.resize(720, 620);
  dialog.show();
  return QTest::qWaitFor([&] { return dialog.Filled(); }, 10000);
}

void choose_period(CAnniversariesTab* page, QDate from, QDate to) {
  page->StartEdit()->setDate(from);
  page->EndEdit()->setDate(to);
}

constexpr QRgb kCurve = 0xFF00FF00;

}  // namespace

class StatisticsDlgTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    uitest::use_private_home(home_.path());
    RegisterStatisticsCommand(parts_);
  }

  void init() {
    FamilyBuilder b;
    fixture_ = build(b);
    QVERIFY(finish(testdb::app()));
    testdb::app().path = u"/home/anna/genealogy/Kovacs.qvn";
  }

  void cleanup() { family::reset_state(testdb::app()); }

  // Nothing is read until the dialog is shown; then the path, the counts,
  // the list of diagrams and today's period are there.
  void pagesFillOnceShown() {
    // Born on today's day: listed in today's period.
    const QDate today = QDate::currentDate();
    FamilyBuilder b(testdb::app().doc);
    const int today_born = b.person("Ilona Toth", "female");
    const std::u16string born = qtext::us(QDate(1952, today.month(), today.day()).toString(Qt::ISODate));
    b.birth(today_born, born.c_str());
    QVERIFY(finish(testdb::app()));

    CStatisticsDlg dialog(testdb::app());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Statistics, anniversaries"));
    QCOMPARE(dialog.Tabs()->tabText(0), QStringLiteral("Statistics"));
    QCOMPARE(dialog.Tabs()->tabText(1), QStringLiteral("Anniversaries"));
    CStatisticsTab* stats = dialog.StatisticsPage();
    QVERIFY(stats->PathField()->text().isEmpty());
    QVERIFY(!dialog.Filled());
    QVERIFY(show_filled(dialog));

    QCOMPARE(stats->PathField()->text(), QStringLiteral("/home/anna/genealogy/Kovacs.qvn"));
    QCOMPARE(stats->CountField(0)->text(), QStringLiteral("6"));
    QCOMPARE(stats->CountField(1)->text(), QStringLiteral("1"));
    QCOMPARE(stats->CountField(2)->text(), QStringLiteral("0"));
    QComboBox* list = stats->DiagramList();
    QCOMPARE(list->count(), 4);
    QCOMPARE(list->currentText(), QStringLiteral("Life span (age / counter)"));
    QCOMPARE(list->itemText(3), QStringLiteral("Expected number of adult children (birth year / number of children)"));

    CAnniversariesTab* anniversaries = dialog.AnniversariesPage();
    QCOMPARE(anniversaries->StartEdit()->date(), today.addDays(-14));
    QCOMPARE(anniversaries->EndEdit()->date(), today.addDays(14));
    const QString row = QStringLiteral("Toth, Ilona | %1 | %2 | Birthday")
                            .arg(qtext::qs(anniversary::date_text(today.month(), today.day())))
                            .arg(today.year() - 1952);
    QVERIFY2(rows_of(anniversaries->Grid()).contains(row), qPrintable(rows_of(anniversaries->Grid()).join('\n')));
  }

  // Two persons who died at 50 and 70: the curve runs at 2 up to age 50 and
  // at 1 up to 70, on axes from 0 to 70 and from 0 to 3.
  void lifeSpanCurveIsPainted() {
    CStatisticsDlg dialog(testdb::app());
    QVERIFY(show_filled(dialog));
    CStatisticsTab* page = dialog.StatisticsPage();
    const stats::Series& s = page->Series();
    QCOMPARE(s.x_from, 0);
    QCOMPARE(s.x_to, 70);
    QCOMPARE(s.y_from, 0);
    QCOMPARE(s.y_to, 3);

    const QImage image = page->grab().toImage();
    const QRect r = page->DiagramRect();
    QVERIFY(r.width() > 100 && r.height() > 50);
    const int left = r.left(), top = r.top(), right = r.left() + r.width(), bottom = r.top() + r.height();
    const int n = 71;
    const auto x_of = [&](int age) { return left + age * (right - left) / n; };
    const auto y_of = [&](int value) { return bottom - value * (bottom - top) / 300 - 1; };
    struct Sample {
      int age, value;
      bool curve;
    } samples[] = {
        {10, 200, true}, {25, 200, true},  {49, 200, true},  {55, 100, true},
        {69, 100, true}, {25, 100, false}, {60, 200, false}, {10, 250, false},
    };
    for (const Sample& sample : samples) {
      const QRgb pixel = image.pixel(x_of(sample.age), y_of(sample.value));
      QVERIFY2((pixel == kCurve) == sample.curve,
               qPrintable(QStringLiteral("age %1 value %2: %3").arg(sample.age).arg(sample.value).arg(pixel, 8, 16)));
    }
    // Black inside the grid's cells.
    QCOMPARE(image.pixel(left + 3, top + 3), qRgb(0, 0, 0));
  }

  // Choosing another diagram computes it: the mean age at death per birth
  // year, and the children diagrams over the parents' birth years; the adult
  // children (none yet) on the axes of the children.
  void otherDiagramsFromTheList() {
    CStatisticsDlg dialog(testdb::app());
    QVERIFY(show_filled(dialog));
    CStatisticsTab* page = dialog.StatisticsPage();
    QComboBox* list = page->DiagramList();
    struct Case {
      int item;
      int x_from, x_to, y_from, y_to, first_value;
    } cases[] = {
        {1, 1800, 1800, 55, 61, 6000},
        {2, 1948, 1950, 0, 2, 100},
        {3, 1948, 1950, 0, 2, 0},
        {0, 0, 70, 0, 3, 200},
    };
    for (const Case& c : cases) {
      list->setCurrentIndex(c.item);
      emit list->activated(c.item);
      const stats::Series& s = page->Series();
      QVERIFY2(s.exists(), qPrintable(QString::number(c.item)));
      QCOMPARE(s.x_from, c.x_from);
      QCOMPARE(s.x_to, c.x_to);
      QCOMPARE(s.y_from, c.y_from);
      QCOMPARE(s.y_to, c.y_to);
      QCOMPARE(s.values[static_cast<size_t>(s.first)], c.first_value);
    }
  }

  // A period over New Year: births, a death and the wedding listed once for
  // each spouse; the daughter born in the start's year is not. View person
  // and a double click show the row's person; a start after the end empties
  // the list.
  void anniversariesOfAChosenPeriod() {
    std::vector<int> viewed;
    CStatisticsDlg dialog(testdb::app(), nullptr, [&viewed](int id) { viewed.push_back(id); });
    QVERIFY(show_filled(dialog));
    dialog.Tabs()->setCurrentIndex(1);
    CAnniversariesTab* page = dialog.AnniversariesPage();
    choose_period(page, QDate(2023, 12, 20), QDate(2024, 1, 3));
    CAnniversaryGridWnd* grid = page->Grid();
    QCOMPARE(rows_of(grid), (QStringList{
                                "Szabo, Mihaly | January  1 | 224 | Birth anniversary",
                                "Szabo, Mihaly | December 31 | 153 | Death anniversary",
                                "Kovacs, Anna | January  2 | 74 | Birthday",
                                "Kovacs, Anna | December 27 | 53 | Wedding",
                                "Kovacs, Bela | December 28 | 75 | Birthday",
                                "Kovacs, Bela | December 27 | 53 | Wedding",
                            }));

    QVERIFY(!page->ViewButton()->isEnabled());
    grid->setCurrentIndex(grid->model()->index(3, 1));
    QVERIFY(page->ViewButton()->isEnabled());
    QTest::mouseClick(page->ViewButton(), Qt::LeftButton);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(4, 0)).center());
    QCOMPARE(viewed, (std::vector<int>{fixture_.anna, fixture_.bela}));

    // Sorted by the number of years, the sort stays for the next period.
    grid->sortByColumn(2, Qt::DescendingOrder);
    QVERIFY(rows_of(grid).first().startsWith(QStringLiteral("Szabo, Mihaly | January  1 | 224")));
    choose_period(page, QDate(2024, 12, 20), QDate(2025, 1, 3));
    QCOMPARE(rows_of(grid).size(), 7);
    QVERIFY(rows_of(grid).first().startsWith(QStringLiteral("Szabo, Mihaly | January  1 | 225")));
    QVERIFY(rows_of(grid).last().startsWith(QStringLiteral("Kovacs, Zsofi | December 25 | 1 | Birthday")));

    page->StartEdit()->setDate(QDate(2025, 2, 1));
    QVERIFY(rows_of(grid).isEmpty());
    QVERIFY(!page->ViewButton()->isEnabled());
  }

  // A date typed into a field fills the list once, when it is finished
  // (Enter), not at every key on the way; the arrow keys fill at once.
  void typedDateFillsOnceFinished() {
    CStatisticsDlg dialog(testdb::app(), nullptr, [](int) {});
    QVERIFY(show_filled(dialog));
    dialog.Tabs()->setCurrentIndex(1);
    CAnniversariesTab* page = dialog.AnniversariesPage();
    choose_period(page, QDate(2023, 12, 20), QDate(2024, 1, 3));
    QDateEdit* end = page->EndEdit();
    end->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    end->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QSignalSpy fills(page->Grid()->model(), &QAbstractItemModel::modelReset);
    end->setSelectedSection(QDateTimeEdit::YearSection);
    QTest::keyClicks(end, QStringLiteral("2025"));
    QCOMPARE(fills.size(), 0);
    QTest::keyClick(end, Qt::Key_Enter);
    QCOMPARE(end->date(), QDate(2025, 1, 3));
    const qsizetype one_fill = fills.size();  // the list emptied, then filled
    QVERIFY(one_fill > 0);
    QVERIFY(!rows_of(page->Grid()).isEmpty());
    end->setSelectedSection(QDateTimeEdit::DaySection);
    QTest::keyClick(end, Qt::Key_Up);
    QCOMPARE(end->date(), QDate(2025, 1, 4));
    QCOMPARE(fills.size(), 2 * one_fill);
  }

  // The main window's command: disabled without a database, enabled with
  // one; it opens the dialog, whose View person shows the person's
  // information through the main window.
  void frameCommandOpensTheDialog() {
    model::FakeHost host;
    int shown = 0;
    FrameParts parts = parts_;
    parts.info_window = [&shown](CMainFrame&, int id) -> shellwin::RecordWindow* {
      static uitest::FakeRecordWindow window(0);
      window.show_record(id);
      shown = id;
      return &window;
    };
    family::reset_state(testdb::app());
    {
      CMainFrame frame(testdb::app(), parts);
      frame.OnCreate();
      QAction* action = frame.Commands().action(cmd::kStatistics);
      QVERIFY(action);
      QVERIFY(!action->isEnabled());
      const QString path = home_.filePath(QStringLiteral("frame.qvn"));
      QCOMPARE(newdb::create_database(qtext::us(path)).code, 0);
      QVERIFY(frame.OpenDatabase(path));
      QVERIFY(action->isEnabled());
      FamilyBuilder b(testdb::app().doc);
      const Fixture f = build(b);
      QVERIFY(finish(testdb::app()));

      QString persons;
      // The dialog is used once filled; no waiting here, since the pages may
      // be filling beside the event loop right now.
      const auto use = [&](CStatisticsDlg* dialog) {
        persons = dialog->StatisticsPage()->CountField(0)->text();
        CAnniversariesTab* page = dialog->AnniversariesPage();
        choose_period(page, QDate(2023, 12, 20), QDate(2024, 1, 3));
        page->Grid()->setCurrentIndex(page->Grid()->model()->index(4, 0));
        page->OnViewPerson();
        dialog->accept();
      };
      uitest::on_next_modal<CStatisticsDlg>([&](CStatisticsDlg* dialog) {
        if (dialog->Filled()) return use(dialog);
        QObject::connect(
            dialog, &CStatisticsDlg::pagesFilled, dialog, [&use, dialog] { use(dialog); }, Qt::QueuedConnection);
      });
      action->trigger();
      QCOMPARE(persons, QStringLiteral("5"));
      QCOMPARE(shown, f.bela);
      frame.CloseDatabase();
    }
  }

  void cleanupTestCase() {
    if (testdb::app().is_open()) family::close_database(testdb::app());
    family::wait_for_save();
  }

 private:
  QTemporaryDir home_;
  FrameParts parts_;
  Fixture fixture_;
};

QTEST_MAIN(StatisticsDlgTest)
#include "statistics_dlg_test.moc"
