#include "desktop/updates/release_manifest.h"

#include "core/strict_json.h"
#include "desktop/updates/rfc3339.h"
#include "desktop/updates/update_url.h"

namespace velto {
namespace {

using Json = nlohmann::ordered_json;

// A member that may be absent or null; anything but text is unusable.
bool optional_text(const Json& object, const char* key, std::optional<std::string>& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

std::optional<PlatformEntry> read_entry(const Json& object) {
  if (!object.is_object()) return std::nullopt;
  std::optional<std::string> url, signature;
  if (!optional_text(object, "url", url) || !optional_text(object, "signature", signature)) return std::nullopt;
  if (!url || !signature || !parse_absolute_url(*url)) return std::nullopt;
  return PlatformEntry{*url, *signature};
}

bool read_entries(const Json& root, ReleaseManifest& manifest, std::string& why) {
  auto platforms = root.find("platforms");
  if (platforms == root.end() || platforms->is_null()) {
    auto entry = read_entry(root);
    if (!entry) return why = "the manifest has no usable url and signature", false;
    manifest.any_platform = *entry;
    return true;
  }
  if (!platforms->is_object()) return why = "the manifest's platforms are not an object", false;
  for (const auto& [key, value] : platforms->items()) {
    auto entry = read_entry(value);
    if (!entry) return why = "the manifest's platform " + key + " has no usable url and signature", false;
    manifest.platforms.emplace(key, *entry);
  }
  return true;
}

}  // namespace

std::optional<ReleaseManifest> parse_release_manifest(std::string_view body, std::string& why) {
  std::optional<Json> root = parse_strict_json(body);
  if (!root || !root->is_object()) return why = "the manifest is not a JSON object", std::nullopt;
  std::optional<std::string> version, notes, pub_date;
  if (!optional_text(*root, "version", version) || !optional_text(*root, "notes", notes) ||
      !optional_text(*root, "pub_date", pub_date)) {
    return why = "a manifest member has the wrong type", std::nullopt;
  }
  ReleaseManifest manifest;
  std::optional<SemanticVersion> parsed = version ? parse_release_version(*version) : std::nullopt;
  if (!parsed) return why = "the manifest's version is missing or not a version", std::nullopt;
  manifest.version = *parsed;
  if (pub_date && !is_rfc3339_date_time(*pub_date)) return why = "the manifest's pub_date is not RFC 3339", std::nullopt;
  if (!read_entries(*root, manifest, why)) return std::nullopt;
  return manifest;
}

std::vector<std::string> platform_keys(std::string_view os, std::string_view arch, std::string_view kind) {
  std::string base = std::string(os) + "-" + std::string(arch);
  if (kind.empty()) return {base};
  return {base + "-" + std::string(kind), base};
}

std::optional<PlatformEntry> find_platform_entry(const ReleaseManifest& manifest,
                                                 const std::vector<std::string>& keys) {
  if (manifest.any_platform) return manifest.any_platform;
  for (const std::string& key : keys) {
    if (auto it = manifest.platforms.find(key); it != manifest.platforms.end()) return it->second;
  }
  return std::nullopt;
}

}  // namespace velto
