#include "store/worker.h"

#include <gtest/gtest.h>

#include <future>
#include <system_error>
#include <thread>

#include "store/last_error.h"

namespace {

// What a job saw of its call.
struct Job {
  std::thread::id ran_on;
  int sum = 0;
  std::shared_future<void> go;  // the job waits for it when valid
};

int run_job(void* user, int a, int b, int c) {
  auto* job = static_cast<Job*>(user);
  if (job->go.valid()) job->go.wait();
  job->ran_on = std::this_thread::get_id();
  job->sum = a + b + c;
  return a * 100 + b * 10 + c;
}

std::thread refuse_thread(worker::WorkerThread*) {
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

class Worker : public ::testing::Test {
 protected:
  void TearDown() override { worker::set_thread_factory(nullptr); }
};

TEST_F(Worker, RunsOnItsOwnThreadWhileTheCallerGoesOn) {
  std::promise<void> release;
  Job job;
  job.go = release.get_future().share();
  auto record = worker::start(run_job, &job, 1, 2, 3);
  ASSERT_TRUE(record);
  // start returned while the job is still held: it cannot be running inline.
  EXPECT_TRUE(record->thread.joinable());
  release.set_value();
  EXPECT_EQ(worker::join(std::move(record)), 123);
  EXPECT_NE(job.ran_on, std::this_thread::get_id());
  EXPECT_EQ(job.sum, 6);
}

TEST_F(Worker, RefusedThreadRunsTheJobBeforeStartReturns) {
  worker::set_thread_factory(refuse_thread);
  Job job;
  auto record = worker::start(run_job, &job, 4, 5, 6);
  ASSERT_TRUE(record);
  EXPECT_FALSE(record->thread.joinable());
  EXPECT_EQ(job.sum, 15);
  EXPECT_EQ(job.ran_on, std::this_thread::get_id());
  EXPECT_EQ(record->result, 456);
  EXPECT_EQ(worker::join(std::move(record)), 456);
}

TEST_F(Worker, SuccessiveSavesEachJoinTheirOwnResult) {
  // A new save first joins the previous one; results never mix.
  Job jobs[3];
  std::unique_ptr<worker::WorkerThread> running;
  for (int i = 0; i < 3; ++i) {
    if (running) {
      EXPECT_EQ(worker::join(std::move(running)), 100 * (i - 1) + 1);
    }
    running = worker::start(run_job, &jobs[i], i, 0, 1);
  }
  EXPECT_EQ(worker::join(std::move(running)), 201);
}

TEST_F(Worker, NullRecordAndNullFunction) {
  g_last_error = 0;
  EXPECT_EQ(worker::join(nullptr), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
  EXPECT_EQ(worker::join(worker::start(nullptr, nullptr, 1, 2, 3)), 0);
}

}  // namespace
