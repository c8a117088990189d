// The core's host answered by Qt: messages, busy indication, clipboard,
// trash, file dialogs and waits. The one place where the core reaches the
// user interface. Asked on another thread (core work running beside the
// event loop), it answers on the user-interface thread while the asker waits.
#pragma once

#include <QByteArray>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "platform/host.h"

class QtHost : public core::Host {
 public:
  // Installs itself for its lifetime.
  QtHost();
  ~QtHost() override;
  QtHost(const QtHost&) = delete;
  QtHost& operator=(const QtHost&) = delete;

  // The window the messages belong to when no other window is active.
  void set_main_window(QWidget* window) { main_ = window; }

  core::Answer message(const std::u16string& text, core::Buttons buttons) override;
  void begin_busy() override;
  void end_busy() override;
  std::vector<uint8_t> event_clipboard() override;
  void clear_clipboard() override;
  bool is_city_window_open(int city_id) override;
  bool move_to_trash(const std::u16string& path) override;
  bool choose_files(const core::FileDialogRequest& request, std::vector<std::u16string>& chosen) override;
  core::Window begin_process_wait() override;
  void end_process_wait(core::Window window) override;
  void wait_until(const std::function<bool()>& finished) override;
  void painting_memory(std::vector<std::pair<const void*, size_t>>& regions) override;

  // Asked by is_city_window_open; set by the main frame.
  std::function<bool(int)> city_window_open;

 private:
  QWidget* owner() const;

  QPointer<QWidget> main_;
  int busy_ = 0;
};

// Turns the local event loop until done() is true: the windows keep painting
// and calls posted to this thread are answered; user input waits (unless the
// flags let it through, for a window whose Cancel must be clicked), so nothing
// re-enters the work, and a quit request stays pending. Whoever makes done()
// true quits the loop (with a queued call, or on a timer of its own).
void turn_event_loop_until(QEventLoop& loop, const std::function<bool()>& done,
                           QEventLoop::ProcessEventsFlags flags = QEventLoop::ExcludeUserInputEvents);

// The MIME types of the program's clipboard formats.
namespace clipformat {
inline constexpr const char* kPerson = "application/x-quorvane-person";
inline constexpr const char* kEvent = "application/x-quorvane-event";
inline constexpr const char* kStoryTree = "application/x-quorvane-storytree";
// The person format: the id as a 32-bit little-endian integer.
QByteArray person_payload(int person_id);
// The id of a person payload, 0 when it is not one (not exactly 4 bytes, or
// not positive).
int person_from_payload(const QByteArray& data);
// The clipboard holds one of the program's formats.
bool clipboard_has_ours();
}  // namespace clipformat
