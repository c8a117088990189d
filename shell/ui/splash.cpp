/*
 * Shows a frameless start picture whose window takes the picture's shape, and builds the
 * fixed-size box with the program's name, version and contact links. For the splash, Create comes
 * first: it loads the picture, places and paints the window and starts the clock. RemainingMs
 * reads that clock to tell how long the picture should still stand, and Hide ends the window's
 * life.
 */
#include "shell/ui/splash.h"

#include <QBitmap>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "shell/frame_settings.h"
#include "shell/ui/icons.h"
#include "shell/ui/qt_text.h"
#include "texts/command_ids.h"

CSplashWnd::CSplashWnd(QWidget* owner)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setCursor(Qt::WaitCursor);
}

bool CSplashWnd::Create(QWidget* /*owner*/) {
  picture_ = icons::splash_picture();
  if (picture_.isNull()) return false;
  resize(picture_.size());
  // White parts of the picture are see-through.
  const QRegion shape(picture_.hasAlphaChannel() ? picture_.mask() : QBitmap(picture_.size()));
  setMask(shape.isEmpty() ? QRegion(picture_.rect()) & QRegion(picture_.createMaskFromColor(Qt::white, Qt::MaskInColor))
                          : shape & QRegion(picture_.createMaskFromColor(Qt::white, Qt::MaskInColor)));
  // The offset of the work area is added because a task bar at the left or top shifts its origin.
  // With an area of 1920 x 1040 at (0, 0), a picture of 600 x 400 goes to (660, 320).
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
  }
  show();
  // show alone leaves the painting to the event loop, which may not run yet during a busy start;
  // repaint draws at once. The clock starts afterwards, so the time spent drawing does not count.
  repaint();
  created_.start();
  return true;
}

// The clock is invalid until Create has succeeded, so without a picture there is nothing to wait
// for.
qint64 CSplashWnd::RemainingMs(qint64 minimum_ms) const {
  if (!created_.isValid()) return 0;
  return frame::splash_remaining_ms(created_.elapsed(), minimum_ms);
}

// The object deletes itself once control is back in the event loop, so it must come from new, and
// the caller's pointer must not be used after this.
void CSplashWnd::Hide() {
  hide();
  deleteLater();
}

void CSplashWnd::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, picture_);
  const QString line = QString::fromUtf8(maker::kCopyright);
  if (line.isEmpty()) return;
  // The copyright line in the band 20 pixels high at the bottom, 20 pixels in.
  painter.setPen(QColor(16, 0, 0));
  // In a window of 400 x 300 the text gets x 20, y 280, width 360 and height 20.
  painter.drawText(QRect(20, height() - 20, width() - 40, 20), Qt::AlignLeft | Qt::AlignVCenter, line);
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(qtext::format(txt::kAboutTitle, qtext::qs(frame::kProductName)).left(128));
  auto* layout = new QGridLayout(this);
  auto* icon = new QLabel(this);
  icon->setPixmap(icons::application().pixmap(48, 48));
  icon->setAlignment(Qt::AlignTop);
  layout->addWidget(icon, 0, 0, 2, 1);
  auto* name = new QLabel(QStringLiteral("%1 Version %2").arg(qtext::qs(frame::kProductName), qtext::qs(frame::kProductVersion)), this);
  QFont bold = name->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.2);
  name->setFont(bold);
  layout->addWidget(name, 0, 1, 1, 2);
  layout->addWidget(new QLabel(QString::fromUtf8(maker::kCopyright), this), 1, 1, 1, 2);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  layout->addWidget(line, 2, 0, 1, 3);
  auto* mail = new QLabel(this);
  mail->setPixmap(QIcon::fromTheme(QStringLiteral("mail-message"), icons::command_icon(cmd::kAbout)).pixmap(32, 32));
  layout->addWidget(mail, 3, 0, 2, 1, Qt::AlignTop);
  // Target and text go into HTML, so both are escaped; otherwise a & or < in them would be read as
  // markup.
  const auto link = [this](const QString& target, const QString& shown) {
    auto* label = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(target.toHtmlEscaped(), shown.toHtmlEscaped()), this);
    label->setOpenExternalLinks(true);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    return label;
  };
  layout->addWidget(new QLabel(qtext::text(txt::kAboutWebsite).trimmed(), this), 3, 1);
  layout->addWidget(link(QString::fromUtf8(maker::kWebsite), QString::fromUtf8(maker::kWebsite)), 3, 2);
  layout->addWidget(new QLabel(qtext::text(txt::kAboutEmail).trimmed(), this), 4, 1);
  layout->addWidget(link(QStringLiteral("mailto:") + QString::fromUtf8(maker::kEmail), QString::fromUtf8(maker::kEmail)), 4, 2);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(qtext::text(txt::kOk), QDialogButtonBox::AcceptRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons, 5, 0, 1, 3);
  layout->setColumnStretch(2, 1);
  // The layout holds the box at its size hint, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // The link labels can take the keyboard focus too; giving it to OK lets Enter or Space close the
  // box straight away.
  ok->setDefault(true);
  ok->setFocus();
}
