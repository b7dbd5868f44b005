#include "desktop/plugins/plugin_status.h"

#include "desktop/plugins/acaddoc_hooks.h"
#include "desktop/plugins/embedded_plugin_files.h"
#include "desktop/plugins/plugin_paths.h"
#include "desktop/settings/utf8.h"

namespace velto::plugins {
namespace {

using Json = nlohmann::ordered_json;

bool is_regular_file(FileOps& ops, const std::string& path) {
  FsResult<EntryInfo> info = ops.status(path);
  return info && info.value().kind == EntryKind::kFile;
}

bool all_files_present(FileOps& ops, const std::string& bundle, PluginFileTable table) {
  for (const EmbeddedPluginFile& file : table)
    if (!is_regular_file(ops, join(bundle, file.relative_name))) return false;
  return true;
}

bool all_files_current(FileOps& ops, const std::string& bundle, PluginFileTable table) {
  for (const EmbeddedPluginFile& file : table) {
    FsResult<std::string> bytes = ops.read(join(bundle, file.relative_name));
    if (!bytes || bytes.value().size() != file.bytes.size() || bytes.value() != file.bytes) return false;
  }
  return true;
}

// Every Support folder's acaddoc.lsp holds both markers somewhere; an
// unreadable tree or file is not in place.
bool hooks_in_place(FileOps& ops, const std::string& plugins_folder) {
  std::optional<std::string> autodesk = autodesk_folder_of(plugins_folder);
  if (!autodesk) return true;
  FsResult<std::vector<std::string>> supports = autocad_support_folders(ops, *autodesk);
  if (!supports) return false;
  for (const std::string& support : supports.value()) {
    FsResult<std::string> bytes = ops.read(join(support, "acaddoc.lsp"));
    if (!bytes || bytes.value().find(kHookBegin) == std::string::npos ||
        bytes.value().find(kHookEnd) == std::string::npos)
      return false;
  }
  return true;
}

bool exists(FileOps& ops, const std::string& path) { return ops.status(path).ok(); }

Json installed_version(FileOps& ops, const std::string& bundle) {
  FsResult<std::string> bytes = ops.read(join(bundle, "PackageContents.xml"));
  std::string text = bytes && is_valid_utf8(bytes.value()) ? bytes.value() : std::string();
  std::optional<std::string> version = manifest_version(text);
  return version ? Json(*version) : Json(nullptr);
}

}  // namespace

std::optional<std::string> manifest_version(std::string_view manifest) {
  constexpr std::string_view kAttribute = "AppVersion=\"";
  size_t start = manifest.find(kAttribute);
  if (start == std::string_view::npos) return std::nullopt;
  std::string_view rest = manifest.substr(start + kAttribute.size());
  rest = rest.substr(0, rest.find(kAttribute));
  return std::string(rest.substr(0, rest.find('"')));
}

Json autocad_plugin_status(FileOps& ops, const std::string& plugins_folder) {
  std::string bundle = join(plugins_folder, kAutocadBundle);
  bool installed = all_files_present(ops, bundle, autocad_plugin_files());
  bool present = exists(ops, bundle);
  bool update = present && !(installed && hooks_in_place(ops, plugins_folder) &&
                             all_files_current(ops, bundle, autocad_plugin_files()));
  Json fields = Json::object();
  fields["availableVersion"] = std::string(available_autocad_version());
  fields["bundlePath"] = utf8_lossy(bundle);
  fields["id"] = "autocad";
  fields["installed"] = installed;
  fields["present"] = present;
  fields["updateAvailable"] = update;
  fields["version"] = installed_version(ops, bundle);
  Json entry = Json::object();
  entry["autocad"] = fields;
  entry.update(fields);
  return entry;
}

Json max_plugin_status(FileOps& ops, const std::string& plugins_folder) {
  std::string bundle = join(plugins_folder, kMaxBundle);
  bool installed = all_files_present(ops, bundle, max_plugin_files());
  bool present = exists(ops, bundle);
  Json entry = Json::object();
  entry["installed"] = installed;
  entry["path"] = utf8_lossy(bundle);
  entry["present"] = present;
  entry["updateAvailable"] = present && !(installed && all_files_current(ops, bundle, max_plugin_files()));
  return entry;
}

Json plugins_status(FileOps& ops, const std::string& plugins_folder) {
  Json autocad = autocad_plugin_status(ops, plugins_folder);
  Json max = max_plugin_status(ops, plugins_folder);
  Json status = Json::object();
  status["3dsmax"] = std::move(max);
  status["autocad"] = std::move(autocad);
  return status;
}

}  // namespace velto::plugins
