#include "config/updater_config.h"

#include <nlohmann/json.hpp>

#include "config/app_config.h"
#include "config/unicode_space.h"

namespace velto {

std::optional<UpdaterConfig> parse_updater_config(std::string_view text) {
  nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (!value.is_object()) return std::nullopt;
  auto endpoint = value.find("endpoint");
  auto key = value.find("publicKey");
  if (endpoint == value.end() || key == value.end() || !endpoint->is_string() || !key->is_string())
    return std::nullopt;
  std::string url = endpoint->get<std::string>();
  std::string public_key = key->get<std::string>();
  if (url.rfind("https://", 0) != 0) return std::nullopt;
  if (trim_unicode_space(public_key).empty()) return std::nullopt;
  return UpdaterConfig{url, public_key};
}

std::optional<UpdaterConfig> updater_config() {
  return parse_updater_config(config::embedded_update_config(config::build_app_config()));
}

}  // namespace velto
