/*
 * Puts the scripted hosts in place and takes them out again. Each remembers the host it found and
 * restores it at its end, so nested ones must end in reverse order. Scripted answers are used up
 * front to back, and once they run out a message goes to the base class and a file dialog counts
 * as cancelled.
 */
#include "tests/support/fake_host.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace model {

FakeHost::FakeHost() : previous_(&core::host()) { core::install_host(this); }

// If previous_ is this very object, restoring it would leave a destroyed host installed, so null
// is passed instead.
FakeHost::~FakeHost() { core::install_host(previous_ == this ? nullptr : previous_); }

core::Answer FakeHost::message(const std::u16string& text, core::Buttons buttons) {
  messages.push_back(text);
  message_buttons.push_back(buttons);
  if (next_answer_ < answers.size()) return answers[next_answer_++];
  return Host::message(text, buttons);
}

bool FakeHost::is_city_window_open(int city_id) {
  return std::find(open_city_windows.begin(), open_city_windows.end(), city_id) != open_city_windows.end();
}

bool FakeHost::move_to_trash(const std::u16string& path) {
  if (!trash_works) return false;
  trashed.push_back(path);
  return true;
}

}  // namespace model

namespace osutil {

FakeUi::FakeUi() : previous_(&core::host()) { core::install_host(this); }

FakeUi::~FakeUi() { core::install_host(previous_ == this ? nullptr : previous_); }

bool FakeUi::choose_files(const core::FileDialogRequest& request, std::vector<std::u16string>& chosen) {
  requests.push_back(request);
  if (answers.empty()) return false;
  auto answer = std::move(answers.front());
  answers.pop_front();
  if (!answer) return false;
  chosen = std::move(*answer);
  return true;
}

core::Window FakeUi::begin_process_wait() {
  ++disabled;
  if (active) window_enabled = false;
  return active;
}

void FakeUi::end_process_wait(core::Window window) {
  ++enabled;
  if (window == active) window_enabled = true;
  raised = window;
}

void FakeUi::wait_until(const std::function<bool()>& finished) {
  for (;;) {
    ++waits;
    // One question asked with the window enabled turns this false for good; later ones cannot set
    // it back.
    if (active && window_enabled) waited_disabled = false;
    if (finished()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace osutil
