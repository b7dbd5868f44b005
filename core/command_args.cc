#include "core/command_args.h"

namespace velto {
namespace {

std::string preview(const nlohmann::ordered_json& value) {
  std::string text = value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  if (text.size() > 40) text = text.substr(0, 37) + "...";
  return text;
}

}  // namespace

std::string describe_json_value(const nlohmann::ordered_json& value) {
  switch (value.type()) {
    case nlohmann::ordered_json::value_t::null: return "null";
    case nlohmann::ordered_json::value_t::boolean: return "boolean `" + preview(value) + "`";
    case nlohmann::ordered_json::value_t::number_integer:
    case nlohmann::ordered_json::value_t::number_unsigned: return "integer `" + preview(value) + "`";
    case nlohmann::ordered_json::value_t::number_float: return "floating point `" + preview(value) + "`";
    case nlohmann::ordered_json::value_t::string: return "string " + preview(value);
    case nlohmann::ordered_json::value_t::array: return "sequence";
    case nlohmann::ordered_json::value_t::object: return "map";
    default: return "an unknown value";
  }
}

CommandArgs::CommandArgs(std::string_view command, const nlohmann::ordered_json* object)
    : command_(command), object_(object) {}

const nlohmann::ordered_json* CommandArgs::optional(std::string_view key) const {
  if (!object_ || !object_->is_object()) {
    throw ArgumentError("invalid args `" + std::string(key) + "` for command `" + command_ +
                        "`: the arguments arrived as raw bytes, not as a JSON object");
  }
  auto it = object_->find(key);
  return it == object_->end() ? nullptr : &*it;
}

const nlohmann::ordered_json& CommandArgs::required(std::string_view key) const {
  const nlohmann::ordered_json* value = optional(key);
  if (!value) {
    throw ArgumentError("invalid args `" + std::string(key) + "` for command `" + command_ +
                        "`: command " + command_ + " missing required key " + std::string(key));
  }
  return *value;
}

void CommandArgs::mistyped(std::string_view key, const nlohmann::ordered_json& value, std::string_view expected) const {
  throw ArgumentError("invalid args `" + std::string(key) + "` for command `" + command_ + "`: invalid type: " +
                      describe_json_value(value) + ", expected " + std::string(expected));
}

std::string CommandArgs::text(std::string_view key) const {
  const nlohmann::ordered_json& value = required(key);
  if (!value.is_string()) mistyped(key, value, "a string");
  return value.get<std::string>();
}

bool CommandArgs::boolean(std::string_view key) const {
  const nlohmann::ordered_json& value = required(key);
  if (!value.is_boolean()) mistyped(key, value, "a boolean");
  return value.get<bool>();
}

double CommandArgs::number(std::string_view key) const {
  const nlohmann::ordered_json& value = required(key);
  if (!value.is_number()) mistyped(key, value, "a number");
  return value.get<double>();
}

std::optional<std::string> CommandArgs::optional_text(std::string_view key) const {
  const nlohmann::ordered_json* value = optional(key);
  if (!value || value->is_null()) return std::nullopt;
  if (!value->is_string()) mistyped(key, *value, "a string or null");
  return value->get<std::string>();
}

std::optional<bool> CommandArgs::optional_boolean(std::string_view key) const {
  const nlohmann::ordered_json* value = optional(key);
  if (!value || value->is_null()) return std::nullopt;
  if (!value->is_boolean()) mistyped(key, *value, "a boolean or null");
  return value->get<bool>();
}

std::vector<HitRegion> CommandArgs::hit_regions(std::string_view key) const {
  const nlohmann::ordered_json& list = required(key);
  if (!list.is_array()) mistyped(key, list, "a sequence of hit regions");
  std::vector<HitRegion> regions;
  regions.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    const nlohmann::ordered_json& item = list[i];
    std::string where = "a hit region at index " + std::to_string(i);
    if (!item.is_object()) mistyped(key, item, where);
    auto field = [&](const char* name) -> const nlohmann::ordered_json& {
      auto it = item.find(name);
      if (it == item.end()) {
        throw ArgumentError("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + where +
                            " is missing the field `" + name + "`");
      }
      return *it;
    };
    auto number_field = [&](const char* name) {
      const nlohmann::ordered_json& value = field(name);
      if (!value.is_number()) mistyped(key, value, std::string("a number for `") + name + "` of " + where);
      return value.get<double>();
    };
    HitRegion region;
    const nlohmann::ordered_json& kind = field("kind");
    if (!kind.is_string()) mistyped(key, kind, "a string for `kind` of " + where);
    region.kind = kind.get<std::string>();
    region.left = number_field("left");
    region.top = number_field("top");
    region.width = number_field("width");
    region.height = number_field("height");
    auto radius = item.find("radius");
    if (radius != item.end() && !radius->is_null()) {
      if (!radius->is_number()) mistyped(key, *radius, "a number for `radius` of " + where);
      region.radius = radius->get<double>();
    }
    regions.push_back(std::move(region));
  }
  return regions;
}

}  // namespace velto
