// Doubles of the shell for the dispatcher and transport tests.
#ifndef VELTO_TESTS_NATIVE_SHELL_DOUBLES_H_
#define VELTO_TESTS_NATIVE_SHELL_DOUBLES_H_

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/command_call.h"
#include "shell/shell_port.h"
#include "shell/task_runtime.h"

namespace velto::testing {

// Records the one answer a call gets; lets a test wait for it.
class RecordingResponder : public Responder {
 public:
  void resolve(nlohmann::ordered_json value) override { record(true, std::move(value)); }
  void reject(nlohmann::ordered_json error) override { record(false, std::move(error)); }

  // Waits up to `timeout` for the answer: {ok, value}.
  std::optional<std::pair<bool, nlohmann::ordered_json>> wait(
      std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::unique_lock<std::mutex> lock(mutex_);
    answered_.wait_for(lock, timeout, [this] { return count_ > 0; });
    return answer_;
  }
  int count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }

 private:
  void record(bool ok, nlohmann::ordered_json value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_++ == 0) answer_ = std::make_pair(ok, std::move(value));
    answered_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable answered_;
  int count_ = 0;
  std::optional<std::pair<bool, nlohmann::ordered_json>> answer_;
};

class FakeShell : public ShellPort {
 public:
  void emit(std::string_view event, nlohmann::ordered_json payload) override {
    std::lock_guard<std::mutex> lock(mutex_);
    events.emplace_back(std::string(event), std::move(payload));
  }
  void request_exit(int code) override { exit_code = code; }
  void run_on_main(std::function<void()> step) override { step(); }
  ShellWindow* window(std::string_view) override { return nullptr; }
  TaskRuntime& tasks() override { return runtime; }

  std::mutex mutex_;
  std::vector<std::pair<std::string, nlohmann::ordered_json>> events;
  std::optional<int> exit_code;
  TaskRuntime runtime{4, 4, std::chrono::milliseconds(200)};
};

}  // namespace velto::testing

#endif  // VELTO_TESTS_NATIVE_SHELL_DOUBLES_H_
