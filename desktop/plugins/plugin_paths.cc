#include "desktop/plugins/plugin_paths.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "config/unicode_space.h"
#include "core/platform_wording.h"
#include "desktop/settings/state_file.h"
#include "desktop/settings/utf8.h"

namespace velto::plugins {
namespace {

// The trimmed value of a folder variable: nothing when it is unset, not
// UTF-8, or relative once trimmed (a relative folder would land the
// bundles below whatever the working folder is).
std::optional<std::string> folder_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  std::string text(trim_unicode_space(value));
  if (!text.empty() && text[0] != '/') return std::nullopt;
  return text;
}

bool is_folder(FileOps& ops, const std::string& path) {
  FsResult<EntryInfo> info = ops.status(path);
  return info && info.value().kind == EntryKind::kFolder;
}

bool names_autocad(const std::string& name) {
  std::string upper = utf8_lossy(name);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  return upper.find("AUTOCAD") != std::string::npos;
}

// The sub-folders of `folder` for which `keep` holds; a failed listing fails.
template <typename Keep>
FsResult<std::vector<std::string>> sub_folders(FileOps& ops, const std::string& folder, Keep keep) {
  FsResult<std::vector<std::string>> names = ops.list(folder);
  if (!names) return names.error();
  std::vector<std::string> kept;
  for (const std::string& name : names.value()) {
    std::string path = join(folder, name);
    if (keep(name) && is_folder(ops, path)) kept.push_back(std::move(path));
  }
  return kept;
}

auto any_name = [](const std::string&) { return true; };

FsStatus add_support_folders(FileOps& ops, const std::string& product, std::vector<std::string>& found) {
  FsResult<std::vector<std::string>> releases = sub_folders(ops, product, any_name);
  if (!releases) return releases.error();
  for (const std::string& release : releases.value()) {
    FsResult<std::vector<std::string>> languages = ops.list(release);
    if (!languages) return languages.error();
    for (const std::string& language : languages.value()) {
      std::string support = join(join(release, language), "Support");
      if (is_folder(ops, support)) found.push_back(std::move(support));
    }
  }
  return std::nullopt;
}

}  // namespace

std::string join(const std::string& folder, std::string_view name) { return join_path(folder, std::string(name)); }

Result<std::string> autodesk_plugins_dir(const AppHandle& app, const KnownFolders& folders) {
  std::optional<std::string> chosen = folder_variable("VELTO_AUTODESK_PLUGINS_DIR");
  if (!chosen) chosen = folder_variable("SARN_AUTODESK_PLUGINS_DIR");
  if (chosen && !chosen->empty()) return *chosen;
  std::optional<std::string> appdata = folder_variable("APPDATA");
  if (appdata && !appdata->empty()) return join(*appdata, "Autodesk/ApplicationPlugins");
  if (std::optional<std::string> roaming = folders.roaming_app_data())
    return join(join(*roaming, kAppIdentifier), "Autodesk/ApplicationPlugins");
  return report_error(app, "PLUGIN_PATH", platform_wording().plugin_path);
}

std::optional<std::string> autodesk_folder_of(const std::string& plugins_folder) {
  std::string path = plugins_folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.find_first_not_of('/') == std::string::npos) return std::nullopt;
  return parent_folder(path);
}

FsResult<std::vector<std::string>> autocad_support_folders(FileOps& ops, const std::string& autodesk_folder) {
  FsResult<std::vector<std::string>> products = sub_folders(ops, autodesk_folder, names_autocad);
  if (!products) {
    if (is_not_found(products.error())) return std::vector<std::string>{};
    return products.error();
  }
  std::vector<std::string> found;
  for (const std::string& product : products.value()) {
    if (FsStatus failed = add_support_folders(ops, product, found)) return *failed;
  }
  return found;
}

std::vector<std::string> max_startup_script_targets(FileOps& ops, const KnownFolders& folders) {
  std::optional<std::string> local = folders.local_app_data();
  if (!local) return {};
  std::vector<std::string> targets;
  FsResult<std::vector<std::string>> versions = sub_folders(ops, join(*local, "Autodesk/3dsMax"), any_name);
  if (!versions) return {};
  for (const std::string& version : versions.value()) {
    FsResult<std::vector<std::string>> languages = ops.list(version);
    if (!languages) continue;
    for (const std::string& language : languages.value()) {
      std::string scripts = join(join(version, language), "scripts");
      if (is_folder(ops, scripts)) targets.push_back(join(scripts, "startup/" + std::string(kMaxScriptName)));
    }
  }
  return targets;
}

}  // namespace velto::plugins
