// One invocation of a program command by the page, and the call object a
// command body works with: its arguments, its answer and what it may use.
#ifndef VELTO_CORE_COMMAND_CALL_H_
#define VELTO_CORE_COMMAND_CALL_H_

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "core/app_handle.h"
#include "core/command_args.h"
#include "core/error_record.h"
#include "core/shell_port.h"
#include "shell/task_runtime.h"

namespace velto {

// Where a command's one answer goes. Any thread; the first answer counts.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void resolve(nlohmann::ordered_json value) = 0;
  // The value form of an ErrorRecord, or a plain text.
  virtual void reject(nlohmann::ordered_json error) = 0;
};

struct Invocation {
  std::string name;
  // Null when the arguments did not arrive as a JSON object.
  std::shared_ptr<const nlohmann::ordered_json> args;
  std::shared_ptr<Responder> responder;
  // The invoking window; empty when the caller is not a window's own page.
  std::string window_label;
};

class CommandCall {
 public:
  CommandCall(Invocation invocation, AppHandle& app, ShellPort& shell);
  // A call left without an answer is rejected, so the page never waits forever.
  ~CommandCall();
  CommandCall(const CommandCall&) = delete;
  CommandCall& operator=(const CommandCall&) = delete;

  const std::string& name() const { return invocation_.name; }
  CommandArgs args() const { return CommandArgs(invocation_.name, invocation_.args.get()); }
  AppHandle& app() { return app_; }
  ShellPort& shell() { return shell_; }
  // The label of the invoking window; ArgumentError when there is none.
  const std::string& window_label() const;

  void answer(nlohmann::ordered_json value = nullptr);
  void fail(const ErrorRecord& record);
  void fail_text(const std::string& text);
  bool answered() const { return answered_; }

  // Runs `step` on the blocking pool and waits; nothing when it ended
  // without a result. Only from a task body.
  template <typename F>
  auto block_on(F step) {
    return shell_.tasks().block_on(std::move(step));
  }
  // The same for a step without a value: false when it ended without
  // finishing. Returns only after the step ended, so it may use locals.
  bool run_blocking(const std::function<void()>& step) {
    return block_on([&step] {
      step();
      return true;
    }).has_value();
  }

 private:
  bool claim();

  Invocation invocation_;
  AppHandle& app_;
  ShellPort& shell_;
  std::atomic<bool> answered_{false};
};

// Answers built as JSON maps: keys in ascending byte order at the top level,
// values (records with a fixed order among them) left as they are.
nlohmann::ordered_json sorted_map(const nlohmann::ordered_json& map);

}  // namespace velto

#endif  // VELTO_CORE_COMMAND_CALL_H_
