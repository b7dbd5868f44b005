#include "config/app_config.h"

#include <charconv>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "config/build_settings.h"

namespace velto::config {
namespace {

bool parse_number(std::string_view text, uint64_t* out) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return error == std::errc() && end == text.data() + text.size();
}

// Dot-separated identifiers of [0-9A-Za-z-], none empty.
bool valid_identifiers(std::string_view text) {
  if (text.empty()) return false;
  size_t start = 0;
  while (true) {
    size_t dot = text.find('.', start);
    std::string_view part = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
    if (part.empty()) return false;
    for (char c : part) {
      bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
      if (!ok) return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    version.build = std::string(text.substr(plus + 1));
    if (!valid_identifiers(version.build)) return std::nullopt;
    text = text.substr(0, plus);
  }
  size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    version.pre_release = std::string(text.substr(dash + 1));
    if (!valid_identifiers(version.pre_release)) return std::nullopt;
    text = text.substr(0, dash);
  }
  size_t first = text.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  size_t second = text.find('.', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  if (!parse_number(text.substr(0, first), &version.major) ||
      !parse_number(text.substr(first + 1, second - first - 1), &version.minor) ||
      !parse_number(text.substr(second + 1), &version.patch)) {
    return std::nullopt;
  }
  return version;
}

std::string update_endpoint(std::string_view cloud_origin) {
  return std::string(cloud_origin) + "/updates/latest.json";
}

AppConfig make_app_config(std::string_view version, std::string_view cloud_origin,
                          std::string_view update_public_key) {
  std::optional<SemanticVersion> parsed = parse_semantic_version(version);
  if (!parsed) {
    throw std::runtime_error("the version \"" + std::string(version) + "\" is not a semantic version");
  }
  AppConfig config;
  config.identifier = "com.sarn.desktop";
  config.product_name = "Velto";
  config.version_text = std::string(version);
  config.package = PackageInfo{"Velto", *parsed, "sarn", "Velto Windows desktop prototype", "velto"};
  config.cloud_origin = std::string(cloud_origin);
  config.page_origin = kPageOrigin;
  config.page_url = std::string(kPageOrigin) + "/" + config.window.page;
  config.updater.endpoints = {update_endpoint(cloud_origin)};
  config.updater.pubkey = std::string(update_public_key);
  config.updater.require_signed_version = true;
  return config;
}

AppConfig build_app_config() {
  return make_app_config(build::kVersion, build::kCloudOrigin, build::kUpdatePublicKey);
}

std::string embedded_update_config(const AppConfig& config) {
  nlohmann::ordered_json value;
  value["endpoint"] = config.updater.endpoints.empty() ? std::string() : config.updater.endpoints.front();
  value["publicKey"] = config.updater.pubkey;
  return value.dump(2);
}

}  // namespace velto::config
