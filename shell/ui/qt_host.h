// The model's host and the platform's window services, answered by Qt: the
// one place where the core reaches the user interface.
#pragma once

#include <QPointer>
#include <QWidget>

#include "model/host.h"

class QtHost : public model::Host {
 public:
  // Installs itself (and the platform's window hooks) for its lifetime.
  QtHost();
  ~QtHost() override;
  QtHost(const QtHost&) = delete;
  QtHost& operator=(const QtHost&) = delete;

  // The window the messages belong to.
  void set_main_window(QWidget* window) { main_ = window; }

  model::Answer message(const std::u16string& text, model::Buttons buttons) override;
  void begin_busy() override;
  void end_busy() override;
  std::vector<uint8_t> event_clipboard() override;
  void clear_clipboard() override;
  bool is_city_window_open(int city_id) override;
  bool move_to_trash(const std::u16string& path) override;

  // Asked by is_city_window_open; set by the main frame.
  std::function<bool(int)> city_window_open;

 private:
  QPointer<QWidget> main_;
  int busy_ = 0;
};

// The MIME types of the program's clipboard formats.
namespace clipformat {
inline constexpr const char* kPerson = "application/x-quorvane-person";
inline constexpr const char* kEvent = "application/x-quorvane-event";
inline constexpr const char* kStoryTree = "application/x-quorvane-storytree";
// The person format: the id as a 32-bit little-endian integer.
QByteArray person_payload(int person_id);
// The id of a person payload, 0 when it is not one (too short or not positive).
int person_from_payload(const QByteArray& data);
// The clipboard holds one of the program's formats.
bool clipboard_has_ours();
}  // namespace clipformat
