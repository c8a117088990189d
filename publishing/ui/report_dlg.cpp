/*
 * Shows a finished HTML page in a window of fixed size, scaled to the font and limited by the
 * screen. The constructor builds the pane and buttons, then loads the page. The window keeps its
 * own copy of the page and passes that to the print callback.
 */
#include "publishing/ui/report_dlg.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "shell/ui/html_ctrl.h"
#include "shell/ui/qt_text.h"
#include "texts/text_ids.h"

namespace {

// The window's size in dialog units (a quarter of the average character
// width across, an eighth of the line height down).
constexpr int kWidthUnits = 650;
constexpr int kHeightUnits = 350;
constexpr int kButtonWidthUnits = 50;
constexpr int kButtonHeightUnits = 14;

QSize dialog_units(const QFont& font, int x, int y) {
  const QFontMetrics fm(font);
  const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // The sample has 52 letters, so dividing by 26 gives twice the average, which is then halved
  // with rounding. An advance of 364 gives 7 pixels, and 650 units become 650 * 7 / 4 = 1137.
  const int average = (fm.horizontalAdvance(sample) / 26 + 1) / 2;
  return {x * average / 4, y * fm.height() / 8};
}

}  // namespace

CReportDlg::CReportDlg(QWidget* parent, const QString& caption, const QString& html, Printer printer)
    : QDialog(parent), page_(html), printer_(std::move(printer)) {
  setWindowTitle(caption);
  setModal(true);

  browser_ = new CHTMLCtrl(this);
  browser_->SetScrollBars(true);
  print_ = new QPushButton(qtext::text(txt::kPrintButton), this);
  close_ = new QPushButton(qtext::text(txt::kClose), this);
  const QSize button = dialog_units(font(), kButtonWidthUnits, kButtonHeightUnits);
  print_->setMinimumSize(button);
  close_->setMinimumSize(button);
  close_->setDefault(true);
  // Keeps Print from taking over the default role when it has the focus, so Close remains the
  // default button.
  print_->setAutoDefault(false);
  connect(print_, &QPushButton::clicked, this, &CReportDlg::OnPrint);
  connect(close_, &QPushButton::clicked, this, &QDialog::accept);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(8, 0, 8, 0);
  buttons->addWidget(print_);
  buttons->addStretch(1);
  buttons->addWidget(close_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 8);
  layout->addWidget(browser_, 1);
  layout->addLayout(buttons);

  // A fixed size that fits the screen.
  QSize size = dialog_units(font(), kWidthUnits, kHeightUnits);
  if (const QScreen* screen = parent && parent->screen() ? parent->screen() : this->screen()) {
    // At most nine tenths of the free screen area: 1920 by 1040 allows 1728 by 936.
    size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
  }
  setFixedSize(size);

  browser_->Navigate();
  (void)browser_->SetHtml(page_);
}

void CReportDlg::OnPrint() {
  // Calling an empty std::function would throw, hence the test.
  if (printer_) printer_(page_);
}
