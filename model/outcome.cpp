#include "model/outcome.h"

#include "store/last_error.h"

namespace model {

namespace {
thread_local Outcome* t_running = nullptr;
}

Outcome::Outcome() : outer_(t_running) { t_running = this; }

Outcome::~Outcome() { t_running = outer_; }

void Outcome::fail() {
  if (!error_) error_ = g_last_error ? g_last_error : err::operation_failed;
}

int Outcome::result() const { return error_ ? err::fail(error_) : 0; }

Outcome* Outcome::running() { return t_running; }

void record_failure() {
  if (Outcome* running = Outcome::running()) running->fail();
}

bool check(int result) {
  if (result) record_failure();
  return result == 0;
}

}  // namespace model
