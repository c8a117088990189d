#include "platform/host.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace core {

namespace {

Host g_headless;
Host* g_host = &g_headless;
std::atomic<bool> g_stopped_asking{false};

}  // namespace

Answer careful_answer(Buttons buttons, bool whole_run) {
  switch (buttons) {
    case Buttons::YesNo:
    case Buttons::KeepYesNo:
      return Answer::No;
    case Buttons::YesNoAll:
      return whole_run ? Answer::NoToAll : Answer::No;
    case Buttons::AbortRetryIgnore:
      return Answer::Abort;
    case Buttons::Ok:
      break;
  }
  return Answer::Ok;
}

Answer ending_answer(Buttons buttons) {
  return buttons == Buttons::KeepYesNo ? Answer::Yes : careful_answer(buttons, true);
}

void stop_asking() { g_stopped_asking.store(true); }

bool stopped_asking() { return g_stopped_asking.load(); }

void resume_asking() { g_stopped_asking.store(false); }

Answer Host::message(const std::u16string& /*text*/, Buttons buttons) {
  return stopped_asking() ? ending_answer(buttons) : careful_answer(buttons);
}

void Host::wait_until(const std::function<bool()>& finished) {
  while (!finished()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

Host& host() { return *g_host; }

void install_host(Host* host) { g_host = host ? host : &g_headless; }

}  // namespace core
