/*
 * Asks for a folder, a file name and the kinds of data to leave out, then has the site or the
 * single chart page written while the dialog shows progress. A menu command first picks the chart
 * and its parent window from the state of the main frame, then runs the dialog modally. Accepting
 * checks the input, settles the target path and starts the writing; the dialog closes on success
 * and stays open with a message on failure. One running flag, shared by the button state, the
 * accept guard and the progress callback, keeps a second run from starting.
 */
#include "publishing/ui/publish_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "charts/ui/full_chart_dlg.h"
#include "charts/ui/person_tree_dlg.h"
#include "charts/ui/sel_chart_dlg.h"
#include "model/database.h"
#include "model/family.h"
#include "publishing/ui/chart_tiles.h"
#include "publishing/ui/sex_icons.h"
#include "shell/command_enabling.h"
#include "shell/ui/beside_event_loop.h"
#include "shell/ui/child_view.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/qt_text.h"
#include "store/fileutil.h"
#include "texts/command_ids.h"
#include "texts/text_ids.h"

namespace {

// The order is that of the check boxes and of the array given to exportform::flags, so a text
// moved here would label a box that omits something else.
constexpr int kOmitTexts[exportform::kOmitBoxes] = {
    txt::kOmitConfidentialLiving, txt::kOmitPhysicalSocial, txt::kOmitIllnesses,     txt::kOmitSources,
    txt::kOmitStoriesFiles,       txt::kOmitPrimaryPhoto,   txt::kOmitSettlementData};
// Index of the settlement text in the table above, and so of its box; it must follow if the table
// is reordered.
constexpr int kSettlementsBox = 6;

core::Answer Tell(int text_id, const QString& argument, core::Buttons buttons = core::Buttons::Ok) {
  return importform::tell(text_id, qtext::us(argument), buttons);
}

// Copies the icon row by row from the top, so pixel (x, y) ends up at index y * width + x. The
// conversion first gives the image one 32-bit format, whatever the icon came in.
html::SitePicture site_picture(bool male) {
  const QImage image = reportui::sex_icon_image(male).convertToFormat(QImage::Format_RGB32);
  html::SitePicture p;
  p.width = image.width();
  p.height = image.height();
  p.pixels.reserve(static_cast<size_t>(p.width) * static_cast<size_t>(p.height));
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) p.pixels.push_back(image.pixel(x, y));
  }
  return p;
}

}  // namespace

// The database and the chart are kept by reference and pointer without being owned, so both must
// outlive the dialog. A null chart is allowed.
CPublishDlg::CPublishDlg(family::Database& db, QWidget* parent, html::TileProvider* chart, bool whole_database,
                         bool chart_only)
    : QDialog(parent), db_(db), whole_(whole_database), chart_only_(chart_only), chart_(chart),
      folder_(new QLineEdit(this)), browse_(new QPushButton(qtext::text(txt::kExchangeBrowseFolder), this)),
      file_(new QLineEdit(this)), mode_(new QLabel(this)), progress_(new QProgressBar(this)) {
  setWindowTitle(chart_only_ ? qtext::plain(cmd::kSaveChartAsHtml) : qtext::text(txt::kGenerateHtmlTitle));
  auto* outer = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(qtext::text(txt::kOutputFolder), this), 0, 0, 1, 2);
  folder_->setMaxLength(static_cast<int>(exportform::kMaxPathChars));
  grid->addWidget(folder_, 1, 0);
  grid->addWidget(browse_, 1, 1);
  grid->addWidget(new QLabel(qtext::text(txt::kOutputFileName), this), 2, 0, 1, 2);
  file_->setMaxLength(static_cast<int>(exportform::kMaxPathChars));
  grid->addWidget(file_, 3, 0);
  grid->setColumnStretch(0, 1);
  outer->addLayout(grid);

  auto* group = new QGroupBox(this);
  auto* boxes = new QVBoxLayout(group);
  mode_->setText(qtext::text(whole_ ? txt::kProcessEveryPerson : txt::kProcessSelectedPeople));
  QFont bold = mode_->font();
  bold.setBold(true);
  mode_->setFont(bold);
  boxes->addWidget(mode_);
  for (int i = 0; i < exportform::kOmitBoxes; ++i) {
    omit_[i] = new QCheckBox(qtext::text(kOmitTexts[i]), group);
    boxes->addWidget(omit_[i]);
  }
  // Settlements are never published; the chart alone carries no data of them.
  omit_[kSettlementsBox]->setChecked(true);
  if (chart_only_) {
    for (int i = 1; i < kSettlementsBox; ++i) omit_[i]->setChecked(true);
  }
  outer->addWidget(group);

  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setTextVisible(true);
  outer->addWidget(progress_);

  auto* buttons = new QDialogButtonBox(this);
  ok_ = buttons->addButton(qtext::text(txt::kOk), QDialogButtonBox::AcceptRole);
  cancel_ = buttons->addButton(qtext::text(txt::kCancel), QDialogButtonBox::RejectRole);
  outer->addStretch(1);
  outer->addWidget(buttons);
  ok_->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &CPublishDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CPublishDlg::reject);
  connect(browse_, &QPushButton::clicked, this, &CPublishDlg::BrowseFolder);
  // Connected once the OK button exists, because filling in the fields below already fires these
  // signals and UpdateOk uses the button.
  connect(folder_, &QLineEdit::textChanged, this, &CPublishDlg::UpdateOk);
  connect(file_, &QLineEdit::textChanged, this, &CPublishDlg::UpdateOk);

  const QString database = qtext::qs(db_.path);
  if (!database.isEmpty()) folder_->setText(QFileInfo(database).absolutePath());
  // Only a whole-database run gets a proposed file name, taken from the database file. For
  // selected people the field starts empty and is the user's to fill.
  if (whole_) {
    const std::u16string name = qtext::us(QFileInfo(database).fileName());
    if (!name.empty()) file_->setText(qtext::qs(exportform::with_extension(name, u"html")));
  }
  SetFieldsEnabled(true);
  setMinimumWidth(520);
  UpdateOk();
}

CPublishDlg::~CPublishDlg() = default;

int CPublishDlg::Flags() const {
  exportform::Omitted omitted{};
  // Disabled boxes are read as well, so the ticks fixed by the constructor count although the user
  // cannot change them.
  for (int i = 0; i < exportform::kOmitBoxes; ++i) omitted[static_cast<size_t>(i)] = omit_[i]->isChecked();
  return exportform::flags(!whole_, omitted) | (chart_only_ ? html::kChartOnly : 0);
}

// Called after each change of either path field and of the running flag, since the button depends
// on all three.
void CPublishDlg::UpdateOk() {
  ok_->setEnabled(!running_ && exportform::ok_enabled(qtext::us(folder_->text()), qtext::us(file_->text())));
}

void CPublishDlg::SetFieldsEnabled(bool enabled) {
  folder_->setEnabled(enabled);
  browse_->setEnabled(enabled);
  // The file name of a whole-database run stays as proposed even while the other fields are open.
  file_->setEnabled(enabled && !whole_);
  for (int i = 0; i < exportform::kOmitBoxes; ++i)
    omit_[i]->setEnabled(enabled && !chart_only_ && i != kSettlementsBox);
}

void CPublishDlg::BrowseFolder() {
  const QString chosen =
      QFileDialog::getExistingDirectory(this, qtext::text(txt::kExchangeSelectFolder), folder_->text());
  // A cancelled folder dialog returns an empty string, which must not wipe the folder already
  // entered.
  if (!chosen.isEmpty()) folder_->setText(chosen);
}

// Each plain return leaves the dialog open with its fields as they are, so the user can correct
// them and try again. The questions come in order: selection, folder, then overwriting. Nothing is
// written before the last is settled, apart from a folder the user agreed to create.
void CPublishDlg::accept() {
  // Tested here too, because this slot can be called without a click on the button.
  if (running_ || !ok_->isEnabled()) return;
  // Nobody selected: no site of an empty table. The chart alone is another
  // window's picture, whoever is selected.
  if (!whole_ && !chart_only_ && !exportform::anyone_selected(db_.graph)) {
    Tell(txt::kSiteNobodySelected, QString());
    return QDialog::reject();
  }
  const std::u16string folder = qtext::us(folder_->text());
  if (!fileutil::is_directory(folder.c_str())) {
    if (Tell(importform::kCreateFolder, folder_->text(), core::Buttons::YesNo) != core::Answer::Yes) return;
    // A true result means the folder could not be made.
    if (importform::create_folder(folder)) {
      Tell(importform::kCannotCreateFolder, folder_->text());
      return;
    }
  }
  std::u16string name = qtext::us(file_->text());
  if (!whole_) {
    name = exportform::with_extension(name, u"html");
    // Puts the completed name back in the field, so the user sees the name that is used.
    file_->setText(qtext::qs(name));
  }
  target_ = exportform::join(folder, name);
  const QString shown = qtext::qs(target_);
  if (fileutil::exists(target_.c_str()) &&
      Tell(importform::kOverwrite, shown, core::Buttons::YesNo) != core::Answer::Yes)
    return;
  const err::Result done = RunPublish();
  if (done.ok()) {
    // Set before the dialog closes, as the caller reads it for the status bar once exec returns.
    written_ = qtext::qs(chart_only_ ? importform::message_text(txt::kChartPageWritten, target_)
                                     : exportform::written_message(folder, result_.persons, txt::kSiteWritten));
    return QDialog::accept();
  }
  core::host().message(done.message, core::Buttons::Ok);
}

// Locks the dialog, gathers the options, waits for the writing and unlocks again. The options are
// filled in completely beforehand, so the boxes and the parent window are not read while the site
// is being written.
err::Result CPublishDlg::RunPublish() {
  // Must precede UpdateOk, which reads it to disable the button; the same order applies when it is
  // cleared below.
  running_ = true;
  UpdateOk();
  SetFieldsEnabled(false);
  cancel_->setEnabled(false);
  progress_->setValue(0);
  html::PublishOptions options;
  options.index_path = target_;
  options.flags = Flags();
  options.chart = chart_;
  options.male_icon = site_picture(true);
  options.female_icon = site_picture(false);
  // A selection is titled after the window it was asked from.
  if (!whole_ && parentWidget()) options.selection_title = qtext::us(parentWidget()->window()->windowTitle());
  // Shown while the site is written; a late one after the end changes nothing.
  options.progress = [self = QPointer<CPublishDlg>(this)](int percent) {
    // Queued, so the bar is changed from the dialog's own event loop and the writer does not wait
    // for it. The guarded pointer turns null if the dialog is gone by then.
    QMetaObject::invokeMethod(
        self,
        [self, percent] {
          if (self && self->running_) self->progress_->setValue(percent);
        },
        Qt::QueuedConnection);
  };
  QApplication::setOverrideCursor(Qt::WaitCursor);
  err::Result done;
  // The work refers to local variables of this method, so this call may return only when the work
  // is finished.
  run_beside_event_loop([&] { done = html::publish_site(db_, options, &result_); });
  QApplication::restoreOverrideCursor();
  running_ = false;
  cancel_->setEnabled(true);
  SetFieldsEnabled(true);
  UpdateOk();
  // Set directly, since progress reports still in the queue are ignored now. A failed run goes
  // back to zero, ready for another try.
  progress_->setValue(done.ok() ? 100 : 0);
  return done;
}

namespace {

template <typename Page>
Page* page_of(CMainFrame& frame, int index) {
  // Null when there is no child view or when the page at that index has another type; callers then
  // publish without a chart.
  return frame.ChildView() ? qobject_cast<Page*>(frame.ChildView()->widget(index)) : nullptr;
}

// The chart a publication shows, the window it is asked from, and whether
// it is the whole database (only with the full chart).
struct PublishedChart {
  QWidget* parent = nullptr;
  // Owns the tile source, while the dialog only borrows it.
  std::unique_ptr<reportui::ChartTileSource> tiles;
  bool whole = true;
};

std::unique_ptr<reportui::ChartTileSource> tiles_of(chartui::ChartSheetSource source) {
  return std::make_unique<reportui::ChartTileSource>(reportui::ChartTileSource::of(std::move(source)));
}

// "Save chart to file" saves the chart of the window it was asked from: an
// open person tree window's, else the current page's; the web site of the
// genera page shows the genera and their chart, any other the full chart.
PublishedChart chart_to_publish(CMainFrame& frame, bool chart_only) {
  // An open person tree counts only for saving a chart, not for the web site. The false at the end
  // means not the whole database, which leaves the file name open for editing.
  if (CChartPersonTreeDlg* tree = chart_only ? CChartPersonTreeDlg::Current() : nullptr)
    return {tree, tiles_of(tree->View()->SheetSource()), false};
  // The genera page is not the whole database either, so its web site is limited to the selected
  // people and refused when nobody is selected.
  if (frame.CommandState().page == commands::kGeneraPage) {
    auto* genera = page_of<CSelChartDlg>(frame, CSelChartDlg::kPageIndex);
    return {&frame, genera ? tiles_of(genera->SheetSource()) : nullptr, false};
  }
  auto* full = page_of<CFullChartDlg>(frame, CFullChartDlg::kPageIndex);
  return {&frame, full ? tiles_of(full->SheetSource()) : nullptr, true};
}

void run_publish(CMainFrame& frame, bool chart_only) {
  // Declared before the dialog and so destroyed after it, which keeps the borrowed tiles alive for
  // the whole run.
  const PublishedChart chart = chart_to_publish(frame, chart_only);
  CPublishDlg dialog(frame.Db(), chart.parent, chart.tiles.get(), chart.whole, chart_only);
  if (dialog.exec() == QDialog::Accepted) frame.ShowStatusMessage(dialog.Written());
}

}  // namespace

void RegisterPublishCommands(FrameParts& parts) {
  parts.add_command(cmd::kGenerateHtml, [](CMainFrame& frame) { run_publish(frame, false); });
  parts.add_command(cmd::kSaveChartAsHtml, [](CMainFrame& frame) { run_publish(frame, true); });
}
