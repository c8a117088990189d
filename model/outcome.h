// The first failure of an operation made of many writes (a format
// conversion, a person commit). The operation makes an Outcome at its start
// and asks result() at its end; the helpers it calls record their failures
// with check() in the outcome that runs, so that no failure deep in a helper
// is lost and the operation never reports 0 after one.
#pragma once

namespace model {

class Outcome {
 public:
  Outcome();
  ~Outcome();
  Outcome(const Outcome&) = delete;
  Outcome& operator=(const Outcome&) = delete;

  // 0, or 1 with the first failure's code in g_last_error.
  [[nodiscard]] int result() const;
  bool failed() const { return error_ != 0; }
  // Records a failure with the code in g_last_error.
  void fail();

  // The innermost outcome of this thread; null outside one.
  static Outcome* running();

 private:
  int error_ = 0;
  Outcome* outer_;
};

// Records a failure in the running outcome (when there is one).
void record_failure();
// Takes an engine result (0 or 1): a failure is recorded. True when it
// succeeded.
bool check(int result);

}  // namespace model
