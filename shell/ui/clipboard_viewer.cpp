/*
 * Lists what the clipboard holds in the program's own formats, together with any local files.
 * Contents turns the mime data into plain values, clippay::viewer_items makes rows of them with
 * the help of the database, and OnDrawClipboard shows those rows. It runs once at construction and
 * again at each change of the clipboard.
 */
#include "shell/ui/clipboard_viewer.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "model/family.h"
#include "shell/ui/icons.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/qt_host.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/small_controls.h"
#include "texts/command_ids.h"

namespace {

constexpr int kColumnWidth = 315;

// Keeps "format absent" (nullopt) apart from "format present without data" (an empty byte array).
std::optional<clippay::Bytes> format_bytes(const QMimeData* data, const char* type) {
  if (!data->hasFormat(QLatin1String(type))) return std::nullopt;
  const QByteArray bytes = data->data(QLatin1String(type));
  return clippay::Bytes(bytes.begin(), bytes.end());
}

}  // namespace

CShowClipboardDlg::CShowClipboardDlg(family::Database& db, QWidget* parent)
    : QDialog(parent), db_(db), list_(new CKeepSelListCtrl(this)) {
  setWindowTitle(qtext::text(txt::kClipboard));
  // In the order of clippay::Image.
  images_ = {icons::male(), icons::female(), icons::event(), icons::story_tree()};
  // Appended after the four pictures above, so the file type pictures start at index 4.
  for (const QIcon& icon : icons::file_type_pictures(style())) images_.push_back(icon);

  auto* outer = new QVBoxLayout(this);
  list_->MakeSimpleList(kColumnWidth);
  list_->setMinimumHeight(160);
  outer->addWidget(list_, 1);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(qtext::plain(txt::kOk), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  outer->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  if (QClipboard* clipboard = QApplication::clipboard())
    connect(clipboard, &QClipboard::dataChanged, this, &CShowClipboardDlg::OnDrawClipboard);
  // dataChanged reports later changes only, so the present contents are listed by hand.
  OnDrawClipboard();
  resize(kColumnWidth + 60, 280);
}

// Null data gives empty contents, which OnDrawClipboard relies on when there is no clipboard.
clippay::ClipboardContents CShowClipboardDlg::Contents(const QMimeData* data) {
  clippay::ClipboardContents contents;
  if (!data) return contents;
  contents.person = format_bytes(data, clipformat::kPerson);
  contents.story_tree = format_bytes(data, clipformat::kStoryTree);
  contents.event = format_bytes(data, clipformat::kEvent);
  if (data->hasUrls()) {
    for (const QUrl& url : data->urls())
      if (url.isLocalFile()) contents.files.push_back(qtext::us(url.toLocalFile()));
  }
  return contents;
}

void CShowClipboardDlg::OnDrawClipboard() {
  const QClipboard* clipboard = QApplication::clipboard();
  const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
  list_->clear();
  for (const clippay::ViewerItem& row : clippay::viewer_items(Contents(mime), db_.doc)) {
    auto* item = new QTreeWidgetItem(list_);
    item->setText(0, qtext::qs(row.text));
    // An image number outside images_, such as -1, leaves the row without a picture.
    if (row.image >= 0 && static_cast<size_t>(row.image) < images_.size()) item->setIcon(0, images_[row.image]);
  }
  list_->update();
}

void RegisterClipboardViewerCommand(FrameParts& parts) {
  parts.add_command(cmd::kShowClipboard, [](CMainFrame& frame) {
    // exec() returns only when the viewer is closed, so the dialog can live on the stack; its
    // destruction also ends the clipboard connection.
    CShowClipboardDlg dialog(frame.Db(), &frame);
    dialog.exec();
  });
}
