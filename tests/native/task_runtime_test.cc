#include "shell/task_runtime.h"

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace velto {
namespace {

using namespace std::chrono_literals;

TEST(TaskRuntime, BlockingStepsAnswerOrEndWithoutAResult) {
  TaskRuntime runtime(2, 2, 200ms);
  EXPECT_EQ(runtime.block_on([] { return 6 * 7; }), 42);
  EXPECT_EQ(runtime.block_on([]() -> int { throw std::runtime_error("died"); }), std::nullopt);
  EXPECT_EQ(runtime.block_on([]() -> std::string { throw 5; }), std::nullopt);
}

TEST(TaskRuntime, AThrowingTaskEndsOnlyItself) {
  TaskRuntime runtime(1, 1, 200ms);
  std::promise<std::thread::id> ran;
  EXPECT_TRUE(runtime.spawn([] { throw std::runtime_error("boom"); }));
  EXPECT_TRUE(runtime.spawn([&] { ran.set_value(std::this_thread::get_id()); }));
  auto done = ran.get_future();
  ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
  EXPECT_NE(done.get(), std::this_thread::get_id());
}

TEST(WorkerPool, GrowsForWaitingJobsThenQueuesAtItsCap) {
  WorkerPool pool(3, 200ms);
  std::promise<void> open;
  std::shared_future<void> gate = open.get_future().share();
  std::atomic<int> running = 0, peak = 0, finished = 0;
  for (int i = 0; i < 6; ++i) {
    pool.submit([&, gate] {
      int now = ++running;
      int seen = peak;
      while (now > seen && !peak.compare_exchange_weak(seen, now)) {}
      gate.wait();
      --running;
      ++finished;
    });
  }
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(peak, 3);
  EXPECT_EQ(pool.threads_for_testing(), 3u);
  open.set_value();
  for (int i = 0; i < 100 && finished < 6; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(finished, 6);
}

TEST(WorkerPool, IdleThreadsLeave) {
  WorkerPool pool(4, 50ms);
  std::atomic<int> done = 0;
  for (int i = 0; i < 4; ++i) pool.submit([&] { std::this_thread::sleep_for(20ms); ++done; });
  for (int i = 0; i < 100 && pool.threads_for_testing() > 0; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(done, 4);
  EXPECT_EQ(pool.threads_for_testing(), 0u);
  std::promise<void> again;
  pool.submit([&] { again.set_value(); });  // a new thread starts for new work
  EXPECT_EQ(again.get_future().wait_for(5s), std::future_status::ready);
}

}  // namespace
}  // namespace velto
