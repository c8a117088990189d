/*
 * Carries out what the core asks of the user interface: file dialogs, messages, the busy cursor,
 * clipboard access and waiting. Requests may come from a worker thread; methods such as message()
 * and choose_files() then run themselves again on the user-interface thread while the caller
 * blocks. That works only while the user-interface thread handles events, so a wait there goes
 * through wait_until(), which keeps them moving. Once core::stopped_asking() holds, no new dialog
 * opens and questions get a preset answer.
 */
#include "shell/ui/qt_host.h"

#include <QApplication>
#include <QBackingStore>
#include <QClipboard>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QMimeData>
#include <QThread>
#include <QTimer>

#include "editing/person_ops.h"
#include "shell/ui/qt_text.h"

namespace {

// Work the core asks for from another thread (a database opened beside the
// user interface) runs on the user-interface thread, which keeps its event
// loop turning meanwhile; the asking thread waits for it.
bool off_ui_thread() {
  const QCoreApplication* app = QCoreApplication::instance();
  // Without an application object the answer is false, so callers go on directly instead of
  // posting to an object that does not exist.
  return app && QThread::currentThread() != app->thread();
}

template <class Work>
void on_ui_thread(Work work) {
  // The call blocks until the work is done, so the work may capture the caller's locals by
  // reference. Made from the user-interface thread itself it would wait for itself forever;
  // callers test off_ui_thread() first.
  QMetaObject::invokeMethod(QCoreApplication::instance(), work, Qt::BlockingQueuedConnection);
}

}  // namespace

QtHost::QtHost() { core::install_host(this); }

// Closes the busy levels still open, so that the override cursor does not outlive the host, and
// then withdraws the host from the core.
QtHost::~QtHost() {
  while (busy_ > 0) end_busy();
  core::install_host(nullptr);
}

QWidget* QtHost::owner() const { return QApplication::activeWindow() ? QApplication::activeWindow() : main_.data(); }

bool QtHost::choose_files(const core::FileDialogRequest& request, std::vector<std::u16string>& chosen) {
  // Tested before the thread hop and again after it, since the repeated call starts from the top.
  if (core::stopped_asking()) return false;
  if (off_ui_thread()) {
    bool chose = false;
    on_ui_thread([&] { chose = choose_files(request, chosen); });
    return chose;
  }
  const QString folder = qtext::qs(request.initial_folder);
  const QString filter = qtext::qs(request.filter);
  QStringList files;
  if (request.save) {
    const QString file = QFileDialog::getSaveFileName(owner(), QString(), folder, filter);
    if (!file.isEmpty()) files << file;
  } else if (request.multiple) {
    files = QFileDialog::getOpenFileNames(owner(), QString(), folder, filter);
  } else {
    const QString file = QFileDialog::getOpenFileName(owner(), QString(), folder, filter);
    if (!file.isEmpty()) files << file;
  }
  // Files are added to what chosen already holds. A cancelled dialog adds nothing and returns
  // false.
  for (const QString& f : files) chosen.push_back(qtext::us(f));
  return !files.isEmpty();
}

core::Window QtHost::begin_process_wait() {
  if (off_ui_thread()) {
    core::Window window = nullptr;
    on_ui_thread([&] { window = begin_process_wait(); });
    return window;
  }
  // The disabled window itself is the token for end_process_wait and has to live until then. With
  // no active window it is null, which the end call accepts.
  QWidget* w = QApplication::activeWindow();
  if (w) w->setEnabled(false);
  return w;
}

void QtHost::end_process_wait(core::Window window) {
  if (off_ui_thread()) return on_ui_thread([&] { end_process_wait(window); });
  if (auto* w = static_cast<QWidget*>(window)) {
    // Enabled first, because a disabled window cannot take the focus.
    w->setEnabled(true);
    w->raise();
    w->activateWindow();
  }
}

void QtHost::painting_memory(std::vector<std::pair<const void*, size_t>>& regions) {
  // Widgets are only read on their own thread.
  if (!qApp || QThread::currentThread() != qApp->thread()) return;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    QBackingStore* store = window->backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    // The cast below holds only for a device that is a QImage. Windows without a backing store, or
    // with one of another kind, are skipped.
    if (!device || device->devType() != QInternal::Image) continue;
    const auto* image = static_cast<const QImage*>(device);
    if (image->sizeInBytes() > 0) regions.emplace_back(image->constBits(), static_cast<size_t>(image->sizeInBytes()));
  }
}

void QtHost::wait_until(const std::function<bool()>& finished) {
  // Another thread only waits: the user-interface thread paints meanwhile.
  if (off_ui_thread()) {
    while (!finished()) QThread::msleep(10);
    return;
  }
  if (finished()) return;
  QEventLoop loop;
  QTimer ask;
  // Nothing announces the end of the work, so a timer asks every 50 ms and quits the loop once
  // finished() holds. The loop handles events in between, among them the calls a worker is blocked
  // on.
  QObject::connect(&ask, &QTimer::timeout, &loop, [&] {
    if (finished()) loop.quit();
  });
  ask.start(50);
  turn_event_loop_until(loop, finished);
}

void turn_event_loop_until(QEventLoop& loop, const std::function<bool()>& done, QEventLoop::ProcessEventsFlags flags) {
  // done() decides, not the loop: an exec() that was quit for some other reason is simply entered
  // again.
  while (!done()) {
    if (loop.exec(flags) != -1) continue;
    // The application is quitting and no event loop turns any more: what is
    // posted here (the worker's calls, which it waits for) is still answered.
    QCoreApplication::sendPostedEvents();
    QThread::msleep(2);
  }
}

core::Answer QtHost::message(const std::u16string& text, core::Buttons buttons) {
  // The program is ending on its own: no window; what the user typed is
  // kept, and a run of questions ends with the first.
  if (core::stopped_asking()) return core::ending_answer(buttons);
  if (off_ui_thread()) {
    core::Answer answer = core::Answer::Ok;
    on_ui_thread([&] { answer = message(text, buttons); });
    return answer;
  }
  // A splash picture that stays on top would hide the message.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->windowType() == Qt::SplashScreen) w->hide();
  }
  QMessageBox box(owner());
  box.setWindowTitle(QStringLiteral("Quorvane"));
  box.setText(qtext::qs(text));
  // A message during long work must show the normal cursor.
  const bool busy = busy_ > 0;
  // busy was read once, before the box runs its own event loop. A worker may change busy_ while
  // the box is open, and the arrow cursor pushed here must still be matched by exactly one restore
  // below.
  if (busy) QApplication::setOverrideCursor(Qt::ArrowCursor);
  core::Answer answer = core::Answer::Ok;
  switch (buttons) {
    case core::Buttons::Ok:
      box.setIcon(QMessageBox::Information);
      box.setStandardButtons(QMessageBox::Ok);
      box.exec();
      break;
    // Both kinds look the same on screen; the difference is passed on only through buttons, to
    // ending_answer(). No is the default, so a plain Enter does not agree to anything.
    case core::Buttons::YesNo:
    case core::Buttons::KeepYesNo:
      box.setIcon(QMessageBox::Question);
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(QMessageBox::No);
      answer = box.exec() == QMessageBox::Yes ? core::Answer::Yes : core::Answer::No;
      break;
    case core::Buttons::YesNoAll: {
      box.setIcon(QMessageBox::Question);
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::NoToAll);
      box.setDefaultButton(QMessageBox::No);
      box.setEscapeButton(QMessageBox::No);  // two buttons say no: Escape takes the single one
      const int r = box.exec();
      answer = r == QMessageBox::Yes        ? core::Answer::Yes
               : r == QMessageBox::YesToAll ? core::Answer::YesToAll
               : r == QMessageBox::NoToAll  ? core::Answer::NoToAll
                                            : core::Answer::No;
      break;
    }
    case core::Buttons::AbortRetryIgnore: {
      box.setIcon(QMessageBox::Warning);
      box.setStandardButtons(QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore);
      box.setDefaultButton(QMessageBox::Retry);
      const int r = box.exec();
      // Whatever is neither Retry nor Ignore counts as Abort, while Enter takes Retry.
      answer = r == QMessageBox::Retry    ? core::Answer::Retry
               : r == QMessageBox::Ignore ? core::Answer::Ignore
                                          : core::Answer::Abort;
      break;
    }
  }
  if (busy) QApplication::restoreOverrideCursor();
  // The question on screen when the program was told to end was cancelled,
  // not answered: it takes the answer every later one takes.
  if (core::stopped_asking()) return core::ending_answer(buttons);
  return answer;
}

void QtHost::begin_busy() {
  if (off_ui_thread()) return on_ui_thread([this] { begin_busy(); });
  // Calls nest: with begin, begin, end, end the count goes 1, 2, 1, 0, and the cursor is set at
  // the first and restored at the last. The thread hop above keeps these changes of the count on
  // one thread.
  if (busy_++ == 0) QApplication::setOverrideCursor(Qt::BusyCursor);
}

void QtHost::end_busy() {
  if (off_ui_thread()) return on_ui_thread([this] { end_busy(); });
  // A surplus end is ignored. If the count fell to -1, the next begin would bring it to 0 without
  // setting the cursor.
  if (busy_ <= 0) return;
  if (--busy_ == 0) QApplication::restoreOverrideCursor();
}

std::vector<uint8_t> QtHost::event_clipboard() {
  if (off_ui_thread()) {
    std::vector<uint8_t> payload;
    on_ui_thread([&] { payload = event_clipboard(); });
    return payload;
  }
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (!data || !data->hasFormat(QLatin1String(clipformat::kEvent))) return {};
  const QByteArray bytes = data->data(QLatin1String(clipformat::kEvent));
  // The bytes are copied out, as the mime data belongs to the clipboard and may be replaced. An
  // empty result also stands for a clipboard without an event.
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void QtHost::clear_clipboard() {
  if (off_ui_thread()) return on_ui_thread([this] { clear_clipboard(); });
  QApplication::clipboard()->clear();
}

bool QtHost::is_city_window_open(int city_id) {
  if (off_ui_thread()) {
    bool open = false;
    on_ui_thread([&] { open = is_city_window_open(city_id); });
    return open;
  }
  // city_window_open is a callback; while none is set, every city counts as not open.
  return city_window_open ? city_window_open(city_id) : false;
}

// Runs on whichever thread asks, since it touches no widget.
bool QtHost::move_to_trash(const std::u16string& path) { return QFile::moveToTrash(qtext::qs(path)); }

namespace clipformat {

QByteArray person_payload(int person_id) {
  const auto bytes = personops::encode_person_payload(person_id);
  // This constructor copies the bytes, which is needed because the local buffer ends with the
  // function.
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

int person_from_payload(const QByteArray& data) {
  return personops::decode_person_payload(reinterpret_cast<const uint8_t*>(data.constData()),
                                          static_cast<size_t>(data.size()));
}

bool clipboard_has_ours() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (!data) return false;
  // Looks only at the formats offered; the contents are not decoded, so a true result does not
  // promise a usable payload.
  for (const char* type : {kPerson, kEvent, kStoryTree}) {
    if (data->hasFormat(QLatin1String(type))) return true;
  }
  return false;
}

}  // namespace clipformat
