#include "core/command_call.h"

#include <algorithm>
#include <vector>

namespace velto {

CommandCall::CommandCall(Invocation invocation, AppHandle& app, ShellPort& shell)
    : invocation_(std::move(invocation)), app_(app), shell_(shell) {}

CommandCall::~CommandCall() {
  if (!answered_) fail_text("The command " + invocation_.name + " ended without an answer.");
}

const std::string& CommandCall::window_label() const {
  if (invocation_.window_label.empty()) {
    throw ArgumentError("command `" + invocation_.name + "` must be invoked from a window's own page");
  }
  return invocation_.window_label;
}

bool CommandCall::claim() { return !answered_.exchange(true) && invocation_.responder; }

void CommandCall::answer(nlohmann::ordered_json value) {
  if (claim()) invocation_.responder->resolve(std::move(value));
}

void CommandCall::fail(const ErrorRecord& record) {
  if (claim()) invocation_.responder->reject(to_value(record));
}

void CommandCall::fail_text(const std::string& text) {
  if (claim()) invocation_.responder->reject(text);
}

nlohmann::ordered_json sorted_map(const nlohmann::ordered_json& map) {
  if (!map.is_object()) return map;
  std::vector<std::string> keys;
  for (auto it = map.begin(); it != map.end(); ++it) keys.push_back(it.key());
  std::sort(keys.begin(), keys.end());  // std::string compares bytes as unsigned
  nlohmann::ordered_json sorted = nlohmann::ordered_json::object();
  for (const std::string& key : keys) sorted[key] = map.at(key);
  return sorted;
}

}  // namespace velto
