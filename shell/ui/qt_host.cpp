#include "shell/ui/qt_host.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>

#include "platform/ui_hooks.h"
#include "shell/ui/qt_text.h"

namespace {

QWidget* window_of(osutil::Window w) {
  if (w == osutil::kActiveWindow) return QApplication::activeWindow();
  return static_cast<QWidget*>(w);
}

}  // namespace

QtHost::QtHost() {
  model::install_host(this);
  osutil::UiHooks hooks;
  hooks.pump_messages = [](osutil::Window) {
    // Long work lets the window repaint; user input waits, so nothing
    // re-enters the work.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  hooks.choose_files = [this](const osutil::FileDialogRequest& request, std::vector<std::u16string>& chosen) {
    QWidget* parent = QApplication::activeWindow() ? QApplication::activeWindow() : main_.data();
    const QString folder = qtext::qs(request.initial_folder);
    QStringList files;
    if (request.save) {
      const QString file = QFileDialog::getSaveFileName(parent, QString(), folder);
      if (!file.isEmpty()) files << file;
    } else if (request.multiple) {
      files = QFileDialog::getOpenFileNames(parent, QString(), folder);
    } else {
      const QString file = QFileDialog::getOpenFileName(parent, QString(), folder);
      if (!file.isEmpty()) files << file;
    }
    for (const QString& f : files) chosen.push_back(qtext::us(f));
    return !files.isEmpty();
  };
  hooks.begin_process_wait = []() -> osutil::Window {
    QWidget* w = QApplication::activeWindow();
    if (w) w->setEnabled(false);
    return w;
  };
  hooks.end_process_wait = [](osutil::Window w) {
    if (QWidget* widget = window_of(w)) {
      widget->setEnabled(true);
      widget->raise();
      widget->activateWindow();
    }
  };
  osutil::install_ui_hooks(std::move(hooks));
}

QtHost::~QtHost() {
  while (busy_ > 0) end_busy();
  osutil::remove_ui_hooks();
  model::install_host(nullptr);
}

model::Answer QtHost::message(const std::u16string& text, model::Buttons buttons) {
  QWidget* parent = QApplication::activeWindow() ? QApplication::activeWindow() : main_.data();
  QMessageBox box(parent);
  box.setWindowTitle(QStringLiteral("Quorvane"));
  box.setText(qtext::qs(text));
  // A message during long work must show the normal cursor.
  const bool busy = busy_ > 0;
  if (busy) QApplication::setOverrideCursor(Qt::ArrowCursor);
  model::Answer answer = model::Answer::Ok;
  switch (buttons) {
    case model::Buttons::Ok:
      box.setIcon(QMessageBox::Information);
      box.setStandardButtons(QMessageBox::Ok);
      box.exec();
      break;
    case model::Buttons::YesNo:
      box.setIcon(QMessageBox::Question);
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(QMessageBox::No);
      answer = box.exec() == QMessageBox::Yes ? model::Answer::Yes : model::Answer::No;
      break;
    case model::Buttons::AbortRetryIgnore: {
      box.setIcon(QMessageBox::Warning);
      box.setStandardButtons(QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore);
      box.setDefaultButton(QMessageBox::Retry);
      const int r = box.exec();
      answer = r == QMessageBox::Retry ? model::Answer::Retry
               : r == QMessageBox::Ignore ? model::Answer::Ignore
                                          : model::Answer::Abort;
      break;
    }
  }
  if (busy) QApplication::restoreOverrideCursor();
  return answer;
}

void QtHost::begin_busy() {
  if (busy_++ == 0) QApplication::setOverrideCursor(Qt::BusyCursor);
}

void QtHost::end_busy() {
  if (busy_ <= 0) return;
  if (--busy_ == 0) QApplication::restoreOverrideCursor();
}

std::vector<uint8_t> QtHost::event_clipboard() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (!data || !data->hasFormat(QLatin1String(clipformat::kEvent))) return {};
  const QByteArray bytes = data->data(QLatin1String(clipformat::kEvent));
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void QtHost::clear_clipboard() { QApplication::clipboard()->clear(); }

bool QtHost::is_city_window_open(int city_id) { return city_window_open ? city_window_open(city_id) : false; }

bool QtHost::move_to_trash(const std::u16string& path) { return QFile::moveToTrash(qtext::qs(path)); }

namespace clipformat {

QByteArray person_payload(int person_id) {
  const uint32_t v = static_cast<uint32_t>(person_id);
  QByteArray bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return bytes;
}

int person_from_payload(const QByteArray& data) {
  if (data.size() < 4) return 0;
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(data[i])) << (8 * i);
  const int id = static_cast<int>(v);
  return id > 0 ? id : 0;
}

bool clipboard_has_ours() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (!data) return false;
  for (const char* type : {kPerson, kEvent, kStoryTree}) {
    if (data->hasFormat(QLatin1String(type))) return true;
  }
  return false;
}

}  // namespace clipformat
