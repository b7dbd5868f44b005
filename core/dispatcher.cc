#include "core/dispatcher.h"

#include <memory>
#include <stdexcept>

namespace velto {

void CommandTable::add(CommandRow row) {
  std::string name = row.name;
  if (!rows_.emplace(name, std::move(row)).second) {
    throw std::logic_error("the command " + name + " is in the table twice");
  }
}

const CommandRow* CommandTable::find(std::string_view name) const {
  auto it = rows_.find(name);
  return it == rows_.end() ? nullptr : &it->second;
}

void run_body(const CommandBody& body, CommandCall& call) {
  try {
    body(call);
  } catch (const ArgumentError& error) {
    call.fail_text(error.what());
  } catch (const std::exception& error) {
    call.fail_text("The command " + call.name() + " stopped unexpectedly: " + error.what());
  } catch (...) {
    call.fail_text("The command " + call.name() + " stopped unexpectedly.");
  }
}

Dispatcher::Dispatcher(CommandTable table, AppHandle& app, ShellPort& shell)
    : table_(std::move(table)), app_(app), shell_(shell) {}

bool Dispatcher::dispatch(Invocation invocation) {
  const CommandRow* row = table_.find(invocation.name);
  if (!row) return false;
  if (row->runs == Runs::kMain) {
    CommandCall call(std::move(invocation), app_, shell_);
    run_body(row->body, call);
    return true;
  }
  // The row lives as long as the dispatcher, which lives as long as the process.
  auto call = std::make_shared<CommandCall>(std::move(invocation), app_, shell_);
  bool started = shell_.tasks().spawn([row, call] { run_body(row->body, *call); });
  if (!started) call->fail_text("The command " + call->name() + " could not be started.");
  return true;
}

}  // namespace velto
