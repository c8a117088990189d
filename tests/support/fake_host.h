// Stand-ins for the user interface in tests: each installs itself as the
// core's host for its lifetime, answers from a script and records what it
// was asked.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/host.h"

namespace model {

// Messages, busy indication, clipboard, settlement windows and the trash.
class FakeHost : public core::Host {
 public:
  FakeHost();
  ~FakeHost() override;
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  core::Answer message(const std::u16string& text, core::Buttons buttons) override;
  void begin_busy() override { ++busy_begun; ++busy_depth; }
  void end_busy() override { --busy_depth; }
  std::vector<uint8_t> event_clipboard() override { return clipboard; }
  void clear_clipboard() override {
    clipboard.clear();
    ++clipboard_cleared;
  }
  bool is_city_window_open(int city_id) override;
  bool move_to_trash(const std::u16string& path) override;

  // Answers given to the next messages in order; when none is left, the
  // headless answer.
  std::vector<core::Answer> answers;
  std::vector<std::u16string> messages;
  std::vector<core::Buttons> message_buttons;
  int busy_begun = 0;
  int busy_depth = 0;
  std::vector<uint8_t> clipboard;
  int clipboard_cleared = 0;
  std::vector<int> open_city_windows;
  // With trash_works, move_to_trash records the path and reports success
  // without touching the file.
  bool trash_works = false;
  std::vector<std::u16string> trashed;

 private:
  size_t next_answer_ = 0;
  core::Host* previous_ = nullptr;
};

}  // namespace model

namespace osutil {

// File dialogs and the wait for a started program.
class FakeUi : public core::Host {
 public:
  FakeUi();
  ~FakeUi() override;
  FakeUi(const FakeUi&) = delete;
  FakeUi& operator=(const FakeUi&) = delete;

  bool choose_files(const core::FileDialogRequest& request, std::vector<std::u16string>& chosen) override;
  core::Window begin_process_wait() override;
  void end_process_wait(core::Window window) override;
  void wait_until(const std::function<bool()>& finished) override;

  // The next dialog answers: the chosen paths, or nullopt for cancel. With no
  // answer left a dialog is cancelled.
  std::deque<std::optional<std::vector<std::u16string>>> answers;
  core::Window active = nullptr;  // what begin_process_wait disables

  std::vector<core::FileDialogRequest> requests;
  int waits = 0;              // questions asked by wait_until
  bool waited_disabled = true;  // the window was disabled at every question
  int disabled = 0;           // begin_process_wait calls
  int enabled = 0;            // end_process_wait calls
  bool window_enabled = true;
  core::Window raised = nullptr;  // the window last brought to the front

 private:
  core::Host* previous_ = nullptr;
};

}  // namespace osutil
