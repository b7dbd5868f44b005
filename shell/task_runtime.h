// The asynchronous task runtime: a pool of task threads for commands that
// wait, and a separate pool for their blocking steps. Both grow on demand
// (up to a cap, then queue) and shrink when idle. Every job runs inside a
// catch-all: a throwing job never ends the program.
#ifndef VELTO_SHELL_TASK_RUNTIME_H_
#define VELTO_SHELL_TASK_RUNTIME_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

namespace velto {

class WorkerPool {
 public:
  WorkerPool(size_t max_threads, std::chrono::milliseconds idle_timeout);
  ~WorkerPool();  // lets queued jobs finish, then waits for every thread
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues `job`; false when no thread exists and none could be started.
  bool submit(std::function<void()> job);

  size_t threads_for_testing();

 private:
  void work();

  const size_t max_threads_;
  const std::chrono::milliseconds idle_timeout_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable gone_;
  std::deque<std::function<void()>> jobs_;
  size_t threads_ = 0;
  size_t idle_ = 0;
  bool stopping_ = false;
};

class TaskRuntime {
 public:
  TaskRuntime(size_t max_task_threads = 64, size_t max_blocking_threads = 128,
              std::chrono::milliseconds idle_timeout = std::chrono::seconds(10));

  // Starts `task` on a task thread; false when it could not be started.
  bool spawn(std::function<void()> task) { return tasks_.submit(std::move(task)); }

  // Runs `step` on the blocking pool and waits for it. Nothing when the
  // step ended without a result (it threw, or could not be started).
  template <typename F>
  auto block_on(F step) -> std::optional<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto result = std::make_shared<std::promise<std::optional<R>>>();
    std::future<std::optional<R>> done = result->get_future();
    bool started = blocking_.submit([result, step = std::move(step)]() mutable {
      try {
        result->set_value(std::optional<R>(step()));
      } catch (...) {
        result->set_value(std::nullopt);
      }
    });
    if (!started) return std::nullopt;
    return done.get();
  }

 private:
  // Declared first, destroyed last: task threads may still wait on it.
  WorkerPool blocking_;
  WorkerPool tasks_;
};

}  // namespace velto

#endif  // VELTO_SHELL_TASK_RUNTIME_H_
