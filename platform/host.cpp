#include "platform/host.h"

#include <chrono>
#include <thread>

namespace core {

namespace {

Host g_headless;
Host* g_host = &g_headless;

}  // namespace

Answer Host::message(const std::u16string& /*text*/, Buttons buttons) {
  switch (buttons) {
    case Buttons::YesNo:
    case Buttons::YesNoAll:
      return Answer::No;
    case Buttons::AbortRetryIgnore:
      return Answer::Abort;
    case Buttons::Ok:
      break;
  }
  return Answer::Ok;
}

void Host::wait_until(const std::function<bool()>& finished) {
  while (!finished()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

Host& host() { return *g_host; }

void install_host(Host* host) { g_host = host ? host : &g_headless; }

}  // namespace core
