/*
 * Builds the statistics dialog and fills its two pages from the open database. Each page splits
 * its filling in three: StartFilling reads the widgets, the static Fill does the slow reading on a
 * plain struct, and ShowFilling puts the result back into the widgets. The dialog's OnStart runs
 * both Fill steps side by side while the event loop goes on, then shows both results. Later, a
 * chosen diagram is recomputed from the kept life years, and a changed date reads the
 * anniversaries again, guarded by ready_ against overlapping fills.
 */
#include "publishing/ui/statistics_dlg.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "model/database.h"
#include "model/family.h"
#include "model/host.h"
#include "shell/ui/beside_event_loop.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/qt_text.h"
#include "store/locale.h"
#include "store/slices.h"
#include "store/strutil.h"
#include "texts/command_ids.h"
#include "texts/text_ids.h"
#include "texts/uitext.h"

namespace {

// Same order as labels_ and counts_: the index ties the text to the number ShowFilling writes.
constexpr int kCountTexts[3] = {txt::kNumberOfPersons, txt::kNumberOfFamilies, txt::kNumberOfFiles};
constexpr size_t kMaxCountChars = 16;
constexpr int kPeriodDays = 14;  // before and after today

// The diagram's colours: grid lines and the curve on black.
const QColor kGridColour(0, 128, 0);
const QColor kCurveColour(0, 255, 0);

// The pixel size is fixed, so that the labels fit the 12 pixel high boxes PaintDiagram draws them
// in, whatever the font of the page.
QFont axis_font(const QFont& base) {
  QFont f = base;
  f.setPixelSize(11);
  f.setWeight(QFont::Normal);
  return f;
}

// The diagram with room around it for the axes' labels.
class DiagramArea : public QWidget {
 public:
  DiagramArea(const CStatisticsTab* page, QWidget* parent) : QWidget(parent), page_(page) {
    const QFontMetrics fm(axis_font(font()));
    // The left margin holds a six-digit y label. On the right, half a four-digit label is enough,
    // because x labels are centred on their grid line and the last one sticks out by half its
    // width. The 16 below take the 12 pixel label box, which starts 2 pixels under the diagram.
    margins_ = QMargins(std::max(24, fm.horizontalAdvance(QStringLiteral("000000")) + 6), 8,
                        std::max(12, fm.horizontalAdvance(QStringLiteral("0000")) / 2 + 4), 16);
    setMinimumSize(margins_.left() + margins_.right() + 300, margins_.top() + margins_.bottom() + 140);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  }
  // The diagram itself, in the area's coordinates.
  QRect Inner() const { return rect().marginsRemoved(margins_); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    page_->PaintDiagram(painter, Inner());
  }

 private:
  const CStatisticsTab* page_;
  QMargins margins_;
};

// A label in tenths, whole ones without a fraction.
QString y_label_text(int32_t tenths) {
  // 120 tenths become "12"; 125 become "12", the locale's decimal separator and "5". A point
  // stands in when the locale has no separator.
  if (tenths % 10 == 0) return QString::number(tenths / 10);
  const std::string& point = locale_info::current().decimal_separator;
  return QString::number(tenths / 10) + (point.empty() ? QStringLiteral(".") : QString::fromStdString(point)) +
         QString::number(std::abs(tenths % 10));
}

QString count_text(int n) {
  char buffer[kMaxCountChars + 1] = {};
  // Should the formatting not succeed, the plain digits are shown instead.
  if (!strutil::format_int(n, buffer, sizeof buffer)) return QString::number(n);
  return QString::fromLocal8Bit(buffer);
}

anniversary::Day day_of(const QDate& d) { return {d.year(), d.month(), d.day()}; }

std::u16string number_text(int n) {
  std::u16string text;
  // The digits and the sign are ASCII, so widening each char gives the same character in UTF-16.
  for (char c : std::to_string(n)) text += static_cast<char16_t>(c);
  return text;
}

// The order of the columns is the order in which AnniversaryTable::fill writes its cells: name,
// date, years, event. Change both together.
const grid::LargeGridColumn kAnniversaryColumns[] = {
    {txt::kStatsName, 1, 190, 25, 0},
    {txt::kStatsDate, 1, 110, 25, 1},
    {txt::kStatsAnniversary, 1, 70, 25, 1},
    {txt::kStatsEvent, 1, 160, 25, 1},
};
constexpr size_t kAnniversaryColumnCount = std::size(kAnniversaryColumns);

}  // namespace

// --- CStatisticsTab -------------------------------------------------------------------

CStatisticsTab::CStatisticsTab(family::Database& db, CTabDlg* parent)
    : CTabPage(txt::kStatsPage, parent), db_(db), path_(new QLineEdit(this)), list_(new QComboBox(this)) {
  auto* outer = new QVBoxLayout(this);
  auto* frame = new QGroupBox(this);
  auto* box = new QVBoxLayout(frame);
  path_->setReadOnly(true);
  box->addWidget(path_);
  auto* counts = new QGridLayout;
  for (int i = 0; i < 3; ++i) {
    labels_[i] = new QLabel(frame);
    counts_[i] = new QLineEdit(frame);
    counts_[i]->setReadOnly(true);
    counts_[i]->setAlignment(Qt::AlignRight);
    // Wide enough for the largest int with separators, 2,147,483,647, plus 16 pixels for the
    // field's frame and padding.
    counts_[i]->setFixedWidth(counts_[i]->fontMetrics().horizontalAdvance(QStringLiteral("0,000,000,000")) + 16);
    counts->addWidget(labels_[i], i, 0);
    counts->addWidget(counts_[i], i, 1);
  }
  counts->setColumnStretch(0, 1);
  box->addLayout(counts);
  // The items start without text and carry the diagram's enum value as data. That value is also
  // the id of the diagram's text, which is how Relocalise names the items, and StartFilling and
  // Compute cast it back to the enum.
  for (const stats::Diagram d : stats::kDiagrams) list_->addItem(QString(), static_cast<int>(d));
  box->addWidget(list_);
  area_ = new DiagramArea(this, frame);
  box->addWidget(area_, 1);
  outer->addWidget(frame);
  Relocalise();
  list_->setCurrentIndex(0);
  // QComboBox::activated comes from the user's choice and not from setCurrentIndex, so the
  // selection made above starts no computing.
  connect(list_, &QComboBox::activated, this, &CStatisticsTab::OnDiagramChosen);
}

CStatisticsTab::~CStatisticsTab() = default;

void CStatisticsTab::Relocalise() {
  for (int i = 0; i < 3; ++i) labels_[i]->setText(qtext::text(kCountTexts[i]));
  for (int i = 0; i < list_->count(); ++i) list_->setItemText(i, qtext::text(list_->itemData(i).toInt()));
}

void CStatisticsTab::changeEvent(QEvent* event) {
  CTabPage::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) Relocalise();
}

// The area is nested in the group box, so its inner rectangle is mapped up to the page. The width
// is what the series is computed for.
QRect CStatisticsTab::DiagramRect() const {
  const QRect inner = static_cast<const DiagramArea*>(area_)->Inner();
  return inner.translated(area_->mapTo(this, QPoint(0, 0)));
}

void CStatisticsTab::OnStart() {
  model::BusyScope busy;
  Filling filling = StartFilling();
  run_beside_event_loop([&] { Fill(filling); });
  ShowFilling(filling);
}

// Must run on the page's thread, since it reads the combo box and the layout. Copying the width
// and the diagram here leaves Fill with no need of a widget.
CStatisticsTab::Filling CStatisticsTab::StartFilling() const {
  Filling f;
  f.db = &db_;
  f.diagram = static_cast<stats::Diagram>(list_->currentData().toInt());
  f.width = DiagramRect().width();
  return f;
}

// Static on purpose of its thread: it touches the Filling and the database but no member of the
// page. The estimator has to be fetched before the series, which is computed from its life years.
void CStatisticsTab::Fill(Filling& f) {
  family::Database& db = *f.db;
  f.counts = stats::count_records(db);
  // The life years the opening made ahead, while the database is unchanged.
  f.estimator = KeptLifespans::instance().get(db.doc, db.graph, LifespanEstimator::current_utc_year());
  f.series = stats::compute(f.diagram, stats::life_years(*f.estimator), db.graph, f.width);
}

void CStatisticsTab::ShowFilling(Filling& f) {
  path_->setText(qtext::qs(db_.path));
  counts_[0]->setText(count_text(f.counts.persons));
  counts_[1]->setText(count_text(f.counts.families));
  counts_[2]->setText(count_text(f.counts.files));
  // The life years are kept, so that Compute can draw another diagram without fetching them again.
  estimator_ = std::move(f.estimator);
  series_ = std::move(f.series);
  area_->update();
}

void CStatisticsTab::OnDiagramChosen() {
  model::BusyScope busy;
  Compute();
  // Compute returns before its own update when there is no estimator yet; this one then still
  // repaints the emptied diagram.
  area_->update();
}

void CStatisticsTab::Compute() {
  // Emptied first, so that a repaint during the computing does not show the old curve under the
  // newly chosen name.
  series_ = stats::Series{};
  if (!estimator_) return;
  const auto diagram = static_cast<stats::Diagram>(list_->currentData().toInt());
  const int width = DiagramRect().width();
  const LifespanEstimator& estimator = *estimator_;
  stats::Series computed;
  // The work writes into a local. series_ is what PaintDiagram reads on the page's thread, so it
  // changes hands only after the work is done.
  run_beside_event_loop([&] { computed = stats::compute(diagram, stats::life_years(estimator), db_.graph, width); });
  series_ = std::move(computed);
  area_->update();
}

// Draws the black ground, 21 vertical and 6 horizontal grid lines with their labels, and the curve
// last, on top. Without a series the grid still appears, bare of labels.
void CStatisticsTab::PaintDiagram(QPainter& p, const QRect& area) const {
  // Right and bottom lie just outside the area, as the grid's last lines.
  const int left = area.left(), top = area.top();
  const int right = left + area.width(), bottom = top + area.height();
  const stats::Series& s = series_;
  const bool drawn = s.exists();
  p.fillRect(area, Qt::black);
  p.setFont(axis_font(font()));
  // A pen of width 0 is cosmetic in Qt: one pixel wide under any scaling of the painter.
  const QPen grid(kGridColour, 0);
  const QPen text(palette().color(QPalette::WindowText));
  for (int i = 0; i <= 20; ++i) {
    const int x = left + (right - left) * i / 20;
    p.setPen(grid);
    p.drawLine(x, bottom + 1, x, top);
    // An empty range has no values to label; stats::x_label_shown may leave out further lines.
    if (drawn && s.x_from < s.x_to && stats::x_label_shown(s, i)) {
      p.setPen(text);
      p.drawText(QRect(x - 40, bottom + 2, 80, 12), Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip,
                 QString::number(stats::x_label(s, i)));
    }
  }
  for (int j = 0; j <= 5; ++j) {
    // Counted from the bottom upwards: with a height of 140, j = 1 lies 28 pixels above the bottom
    // line and j = 5 on the top.
    const int y = bottom - j * (bottom - top) / 5;
    p.setPen(grid);
    p.drawLine(left - 1, y, right + 1, y);
    if (drawn && s.y_from < s.y_to) {
      p.setPen(text);
      p.drawText(QRect(left - 104, y - 7, 100, 12), Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip,
                 y_label_text(stats::y_label_tenths(s, j)));
    }
  }
  const std::vector<stats::Point> points = stats::curve(s, left, top, right, bottom);
  // A single point makes no line.
  if (points.size() < 2) return;
  QPolygon line;
  line.reserve(static_cast<int>(points.size()));
  for (const stats::Point& pt : points) line << QPoint(pt.x, pt.y);
  p.setPen(QPen(kCurveColour, 0));
  p.drawPolyline(line);
}

// --- The anniversaries list ---------------------------------------------------------------

AnniversaryTable::AnniversaryTable()
    : TextRows(kAnniversaryColumns, kAnniversaryColumnCount, {txt::kStatsAnniversary}) {}

void AnniversaryTable::fill(const std::vector<anniversary::Row>& found) {
  clear();
  for (const anniversary::Row& r : found) {
    // The person's id becomes the row's record id, which a double click later hands to the viewer.
    std::vector<std::u16string>& cells = append(r.person_id);
    cells[0] = r.name;
    // Month and day without a year; the number of years has a cell of its own.
    cells[1] = anniversary::date_text(r.month, r.day);
    cells[2] = number_text(r.years);
    cells[3] = uitext::get_text(r.event);
  }
  filled();
}

CAnniversaryGridWnd::CAnniversaryGridWnd(QWidget* parent)
    : CRecordListWnd(std::make_unique<AnniversaryTable>(), kAnniversaryColumns, kAnniversaryColumnCount,
                     QStringLiteral("AnniversaryGrid"), {txt::kStatsAnniversary}, Qt::AlignRight, parent),
      table_(static_cast<AnniversaryTable&>(rows_)) {
  // The base class holds the table as rows_. table_ refers to that same object under its real
  // type, which the cast may assume because the table was created in the base initialiser just
  // above.
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  verticalHeader()->hide();
  horizontalHeader()->setStretchLastSection(true);
}

void CAnniversaryGridWnd::Show(const std::vector<anniversary::Row>& found) {
  Refill([&] { table_.fill(found); });
  // Reported once more after the refill, so that the view button matches the row that is current
  // now, even if the refill itself brought no currentChanged.
  emit focusChanging(currentIndex().isValid());
}

void CAnniversaryGridWnd::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  CRecordListWnd::currentChanged(current, previous);
  emit focusChanging(current.isValid());
}

void CAnniversaryGridWnd::mouseDoubleClickEvent(QMouseEvent* event) {
  CRecordListWnd::mouseDoubleClickEvent(event);
  if (event->button() != Qt::LeftButton) return;
  // A double click below the last row gives an invalid index and chooses nobody.
  const QModelIndex index = indexAt(event->position().toPoint());
  if (index.isValid()) emit personChosen(rows_.id(index.row()));
}

// --- CAnniversariesTab ----------------------------------------------------------------------

CAnniversariesTab::CAnniversariesTab(family::Database& db, CTabDlg* parent, PersonViewer viewer)
    : CTabPage(txt::kAnniversaries, parent), db_(db), viewer_(std::move(viewer)), start_label_(new QLabel(this)),
      start_(new QDateEdit(this)), end_label_(new QLabel(this)), end_(new QDateEdit(this)),
      grid_(new CAnniversaryGridWnd(this)), view_(new QPushButton(this)) {
  auto* outer = new QVBoxLayout(this);
  auto* dates = new QHBoxLayout;
  for (QDateEdit* edit : {start_, end_}) {
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    // A typed date is finished with Enter or when the field is left; the
    // calendar and the arrows finish theirs at once.
    edit->setKeyboardTracking(false);
  }
  dates->addWidget(start_label_);
  dates->addWidget(start_);
  dates->addSpacing(16);
  dates->addWidget(end_label_);
  dates->addWidget(end_);
  dates->addStretch(1);
  outer->addLayout(dates);
  outer->addWidget(grid_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(view_);
  outer->addLayout(buttons);
  // No row has the focus yet; from here on the grid's focusChanging switches the button.
  view_->setEnabled(false);
  Relocalise();
  connect(start_, &QDateEdit::dateChanged, this, &CAnniversariesTab::OnDateChanged);
  connect(end_, &QDateEdit::dateChanged, this, &CAnniversariesTab::OnDateChanged);
  connect(view_, &QPushButton::clicked, this, &CAnniversariesTab::OnViewPerson);
  connect(grid_, &CAnniversaryGridWnd::focusChanging, view_, &QPushButton::setEnabled);
  connect(grid_, &CAnniversaryGridWnd::personChosen, this, [this](int id) {
    // The viewer may be an empty std::function, and calling one throws, hence the test. Ids of 0
    // or less stand for no person to show.
    if (viewer_ && id > 0) viewer_(id);
  });
  grid_->setFocus();
}

void CAnniversariesTab::Relocalise() {
  start_label_->setText(qtext::text(txt::kStatsStart));
  end_label_->setText(qtext::text(txt::kStatsEnd));
  view_->setText(qtext::text(txt::kStatsViewPerson));
  grid_->RelabelHeaders();
}

void CAnniversariesTab::changeEvent(QEvent* event) {
  CTabPage::changeEvent(event);
  if (event->type() != QEvent::LanguageChange) return;
  Relocalise();
  // The month names and events of the rows are texts of the language.
  OnDateChanged();
}

void CAnniversariesTab::OnStart() {
  model::BusyScope busy;
  Filling filling = StartFilling();
  run_beside_event_loop([&] { Fill(filling); });
  ShowFilling(filling);
}

CAnniversariesTab::Filling CAnniversariesTab::StartFilling() {
  // Setting the dates fills nothing yet: the rows come with ShowFilling.
  ready_ = false;
  // With today at 20 March, the period runs from 6 March to 3 April. Each setDate may emit
  // dateChanged, which OnDateChanged ignores as long as ready_ is false.
  const QDate today = QDate::currentDate();
  start_->setDate(today.addDays(-kPeriodDays));
  end_->setDate(today.addDays(kPeriodDays));
  grid_->Clear();
  view_->setEnabled(false);
  Filling f;
  f.db = &db_;
  // Read back from the fields, so that the rows belong to the period the user sees.
  const QDate from = start_->date(), to = end_->date();
  f.valid = from.isValid() && to.isValid() && from <= to;
  if (f.valid) {
    f.from = day_of(from);
    f.to = day_of(to);
  }
  return f;
}

void CAnniversariesTab::Fill(Filling& f) {
  // An invalid period leaves the rows empty, and ShowFilling then shows an empty list.
  if (f.valid) f.rows = anniversary::rows(*f.db, f.from, f.to);
}

void CAnniversariesTab::ShowFilling(Filling& f) {
  grid_->Show(f.rows);
  f.rows.clear();
  // From here on a changed date fills the list by itself.
  ready_ = true;
  grid_->setFocus();
}

void CAnniversariesTab::OnDateChanged() {
  if (!ready_) return;
  // The event loop goes on during the reading, so another dateChanged can arrive before this call
  // is done. Lowering ready_ turns it away at the line above and keeps two fills from
  // interleaving.
  ready_ = false;
  model::BusyScope busy;
  grid_->Clear();
  view_->setEnabled(false);
  const QDate from = start_->date(), to = end_->date();
  Filling f;
  f.db = &db_;
  // A start after the end is no error: nothing is read and the list stays empty.
  f.valid = from.isValid() && to.isValid() && from <= to;
  if (f.valid) {
    f.from = day_of(from);
    f.to = day_of(to);
    run_beside_event_loop([&] { Fill(f); });
  }
  grid_->Show(f.rows);
  ready_ = true;
}

void CAnniversariesTab::OnViewPerson() {
  // The same test as for a double click: an id of 0 or less shows nobody.
  const int id = grid_->GetFocusedRowId();
  if (viewer_ && id > 0) viewer_(id);
}

std::u16string CAnniversariesTab::FormatName(std::u16string_view full, std::u16string_view title,
                                             std::u16string_view given, std::u16string_view surname,
                                             std::u16string_view suffix, bool surname_first) {
  return anniversary::format_name(full, title, given, surname, suffix, surname_first);
}

// --- CStatisticsDlg --------------------------------------------------------------------------

CStatisticsDlg::CStatisticsDlg(family::Database& db, QWidget* parent, CAnniversariesTab::PersonViewer viewer)
    : CTabDlg(parent), statistics_(new CStatisticsTab(db, this)),
      anniversaries_(new CAnniversariesTab(db, this, std::move(viewer))) {
  AddPage(statistics_, txt::kStatsPage);
  AddPage(anniversaries_, txt::kAnniversaries);
  Tabs()->setCurrentIndex(0);
  // Named with its class because virtual dispatch in a constructor does not reach a derived class
  // anyway.
  CStatisticsDlg::Relocalise();
  // Room for the diagram and the list's four columns.
  resize(QSize(680, 580).expandedTo(sizeHint()));
}

CStatisticsDlg::~CStatisticsDlg() = default;

void CStatisticsDlg::Relocalise() {
  CTabDlg::Relocalise();
  setWindowTitle(qtext::text(txt::kStatisticsAnniversaries));
}

void CStatisticsDlg::showEvent(QShowEvent* event) {
  CTabDlg::showEvent(event);
  // A dialog gets a show event each time it is shown again; the pages are filled on the first one.
  if (started_) return;
  started_ = true;
  // The pages fill themselves once the dialog is on screen.
  QTimer::singleShot(0, this, &CStatisticsDlg::OnStart);
}

void CStatisticsDlg::OnStart() {
  // Both pages read the database at once: the life years and the counts
  // beside the anniversaries' rows, all of it only reading.
  model::BusyScope busy;
  // Both start steps run before the reading, here on the dialog's thread. Each Fill then works on
  // its own struct, so the two share nothing but the database. The lambdas hold these locals by
  // reference, which requires that the reading has ended before this function goes on.
  CStatisticsTab::Filling statistics = statistics_->StartFilling();
  CAnniversariesTab::Filling anniversaries = anniversaries_->StartFilling();
  run_beside_event_loop([&] {
    slices::side_by_side([&] { CAnniversariesTab::Fill(anniversaries); }, [&] { CStatisticsTab::Fill(statistics); });
  });
  statistics_->ShowFilling(statistics);
  anniversaries_->ShowFilling(anniversaries);
  // Set before the signal, so that a receiver asking Filled() gets true.
  filled_ = true;
  emit pagesFilled();
}

void RegisterStatisticsCommand(FrameParts& parts) {
  parts.add_command(cmd::kStatistics, [](CMainFrame& frame) {
    if (!frame.Db().is_open()) return;
    // The viewer keeps a QPointer and not the reference, so that a main window destroyed in the
    // meantime turns the call into nothing.
    const QPointer<CMainFrame> owner(&frame);
    CStatisticsDlg dialog(frame.Db(), &frame, [owner](int person_id) {
      if (owner) owner->ShowPersonInfo(person_id);
    });
    dialog.exec();
  });
}
