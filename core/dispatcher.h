// dispatch_command: the one handler the shell calls for every program
// command of the page. A table from name to body; each row says whether the
// body answers at once on the main thread or runs as a task.
#ifndef VELTO_CORE_DISPATCHER_H_
#define VELTO_CORE_DISPATCHER_H_

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "core/app_handle.h"
#include "core/command_call.h"
#include "core/shell_port.h"

namespace velto {

enum class Runs {
  kMain,  // answers at once, on the main thread
  kTask,  // moved to the task runtime; may wait for blocking steps there
};

using CommandBody = std::function<void(CommandCall&)>;

struct CommandRow {
  std::string name;
  Runs runs = Runs::kMain;
  CommandBody body;
};

class CommandTable {
 public:
  // A name may be added once; a second row for it is a programming error.
  void add(CommandRow row);
  bool contains(std::string_view name) const { return rows_.count(name) > 0; }
  // Exact, case-sensitive match; no trimming.
  const CommandRow* find(std::string_view name) const;
  size_t size() const { return rows_.size(); }

 private:
  std::map<std::string, CommandRow, std::less<>> rows_;
};

class Dispatcher {
 public:
  Dispatcher(CommandTable table, AppHandle& app, ShellPort& shell);

  // Main thread. False for a name that is not a command: nothing ran and
  // nothing was answered (the shell answers its not-found text).
  bool dispatch(Invocation invocation);

 private:
  CommandTable table_;
  AppHandle& app_;
  ShellPort& shell_;
};

// Runs a body, turning argument failures and anything thrown into the
// call's plain-text rejection.
void run_body(const CommandBody& body, CommandCall& call);

}  // namespace velto

#endif  // VELTO_CORE_DISPATCHER_H_
