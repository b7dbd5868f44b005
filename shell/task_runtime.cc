#include "shell/task_runtime.h"

#include <system_error>
#include <thread>

namespace velto {

WorkerPool::WorkerPool(size_t max_threads, std::chrono::milliseconds idle_timeout)
    : max_threads_(max_threads == 0 ? 1 : max_threads), idle_timeout_(idle_timeout) {}

WorkerPool::~WorkerPool() {
  std::unique_lock<std::mutex> lock(mutex_);
  stopping_ = true;
  wake_.notify_all();
  gone_.wait(lock, [this] { return threads_ == 0; });
}

bool WorkerPool::submit(std::function<void()> job) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) return false;
  jobs_.push_back(std::move(job));
  if (idle_ >= jobs_.size() || threads_ >= max_threads_) {
    wake_.notify_one();
    return true;
  }
  try {
    std::thread(&WorkerPool::work, this).detach();
    ++threads_;
  } catch (const std::system_error&) {
    if (threads_ == 0) {
      jobs_.pop_back();
      return false;
    }
    wake_.notify_one();  // an existing thread takes it in turn
  }
  return true;
}

size_t WorkerPool::threads_for_testing() {
  std::lock_guard<std::mutex> lock(mutex_);
  return threads_;
}

void WorkerPool::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    if (jobs_.empty()) {
      if (stopping_) break;
      ++idle_;
      bool woken = wake_.wait_for(lock, idle_timeout_, [this] { return !jobs_.empty() || stopping_; });
      --idle_;
      if (!woken) break;  // idle too long
      continue;
    }
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    try {
      job();
    } catch (...) {
      // A job that throws ends only itself; its caller answers for it.
    }
    job = nullptr;  // release captures outside the lock
    lock.lock();
  }
  --threads_;
  gone_.notify_all();
}

TaskRuntime::TaskRuntime(size_t max_task_threads, size_t max_blocking_threads,
                         std::chrono::milliseconds idle_timeout)
    : blocking_(max_blocking_threads, idle_timeout), tasks_(max_task_threads, idle_timeout) {}

}  // namespace velto
