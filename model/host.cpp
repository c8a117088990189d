#include "model/host.h"

#include <algorithm>

namespace model {

namespace {
Host g_headless;
Host* g_host = &g_headless;
}  // namespace

Answer Host::message(const std::u16string& /*text*/, Buttons buttons) {
  switch (buttons) {
    case Buttons::YesNo:
      return Answer::No;
    case Buttons::AbortRetryIgnore:
      return Answer::Abort;
    case Buttons::Ok:
      break;
  }
  return Answer::Ok;
}

Host& host() { return *g_host; }

void install_host(Host* host) { g_host = host ? host : &g_headless; }

FakeHost::FakeHost() : previous_(g_host) { install_host(this); }

FakeHost::~FakeHost() { install_host(previous_ == this ? nullptr : previous_); }

Answer FakeHost::message(const std::u16string& text, Buttons buttons) {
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
