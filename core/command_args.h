// Reading a command's arguments from its JSON object. A missing or
// mistyped argument throws ArgumentError, whose plain text the dispatcher
// answers; it is never an ErrorRecord and never logged.
#ifndef VELTO_CORE_COMMAND_ARGS_H_
#define VELTO_CORE_COMMAND_ARGS_H_

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/hit_region.h"

namespace velto {

class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CommandArgs {
 public:
  // `object` null: the arguments arrived as raw bytes, not as a JSON object.
  CommandArgs(std::string_view command, const nlohmann::ordered_json* object);

  std::string text(std::string_view key) const;
  bool boolean(std::string_view key) const;
  double number(std::string_view key) const;
  // A string, or null / absent as nothing.
  std::optional<std::string> optional_text(std::string_view key) const;
  std::optional<bool> optional_boolean(std::string_view key) const;
  std::vector<HitRegion> hit_regions(std::string_view key) const;

 private:
  const nlohmann::ordered_json& required(std::string_view key) const;
  const nlohmann::ordered_json* optional(std::string_view key) const;
  [[noreturn]] void mistyped(std::string_view key, const nlohmann::ordered_json& value, std::string_view expected) const;

  std::string command_;
  const nlohmann::ordered_json* object_;
};

// A managed state that a command takes; throws ArgumentError when the setup
// step has not registered it.
template <typename T>
std::shared_ptr<T> required_state(std::string_view command, std::string_view state, std::shared_ptr<T> value) {
  if (!value) {
    throw ArgumentError("state `" + std::string(state) + "` for command `" + std::string(command) +
                        "` is not registered: it must be registered before the command is used");
  }
  return value;
}

// How a JSON value is described in a mismatch: its kind and a short preview.
std::string describe_json_value(const nlohmann::ordered_json& value);

}  // namespace velto

#endif  // VELTO_CORE_COMMAND_ARGS_H_
