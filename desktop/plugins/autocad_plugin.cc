#include "desktop/plugins/autocad_plugin.h"

#include <vector>

#include "desktop/plugins/acaddoc_hooks.h"
#include "desktop/plugins/embedded_plugin_files.h"
#include "desktop/plugins/plugin_paths.h"
#include "desktop/plugins/rollback.h"
#include "desktop/plugins/safe_replace.h"

namespace velto::plugins {
namespace {

constexpr std::string_view kPluginState = "Previous plugin state";

// The table's files, last row first, so the manifest that makes AutoCAD
// load the bundle comes only after everything it loads.
FsStatus write_bundle(FileOps& ops, const std::string& bundle) {
  PluginFileTable table = autocad_plugin_files();
  for (size_t i = table.size(); i-- > 0;) {
    std::string path = join(bundle, table[i].relative_name);
    if (FsStatus failed = safe_replace(ops, path, table[i].bytes))
      return FsError{failed->kind, "Could not write " + path + ": " + failed->text};
  }
  return std::nullopt;
}

// Whether anything was at the bundle's path. A link whose target is gone
// counts: it is the user's, and a failed install must not remove it as if
// the install had made it.
FsResult<bool> bundle_existed(FileOps& ops, const std::string& bundle) {
  FsResult<bool> existed = path_exists(ops, bundle);
  if (!existed || existed.value()) return existed;
  return ops.link_status(bundle).ok();
}

std::string recovery_folder(const std::string& plugins_folder) {
  return join(plugins_folder, "." + std::string(kAutocadBundle) + ".removing-" + process_time_stamp());
}

FsStatus remove_bundle(FileOps& ops, const std::string& bundle, const std::string& recovery,
                       const std::vector<StartupHookEdit>& plan) {
  FsResult<bool> taken = path_exists(ops, recovery);
  if (!taken) return taken.error();
  if (taken.value())
    return FsError{FsErrorKind::kAlreadyExists, "The plugin recovery folder already exists. Retry the operation."};
  if (FsStatus failed = ops.rename(bundle, recovery)) return failed;
  if (FsStatus failed = apply_startup_hook_edits(ops, plan))
    return rollback_report(*failed, "Previous plugin folder", ops.rename(recovery, bundle));
  if (FsStatus failed = ops.remove_tree(recovery))
    return FsError{failed->kind, "The plugin was disabled and its startup hooks removed, but backup cleanup did not "
                                 "finish: " + failed->text + ". Remaining files are in " + recovery + "."};
  return std::nullopt;
}

}  // namespace

FsStatus install_autocad_plugin(FileOps& ops, const std::string& plugins_folder) {
  FsResult<std::vector<StartupHookEdit>> plan = plan_startup_hook_edits(ops, plugins_folder, false);
  if (!plan) return plan.error();
  std::string bundle = join(plugins_folder, kAutocadBundle);
  FsResult<bool> existed = bundle_existed(ops, bundle);
  if (!existed) return existed.error();
  FsResult<Snapshot> snapshot = snapshot_bundle_files(ops, bundle, autocad_plugin_files());
  if (!snapshot) return snapshot.error();
  auto restore = [&] { return restore_file_set(ops, bundle, existed.value(), snapshot.value()); };
  if (FsStatus failed = ops.create_folders(join(bundle, "Contents"))) {
    // A bundle folder made here on the way would show as a broken plugin.
    if (existed.value()) return failed;
    return rollback_report(*failed, kPluginState, restore());
  }
  if (FsStatus failed = write_bundle(ops, bundle)) return rollback_report(*failed, kPluginState, restore());
  if (FsStatus failed = apply_startup_hook_edits(ops, plan.value()))
    return rollback_report(*failed, kPluginState, restore());
  return std::nullopt;
}

FsStatus remove_autocad_plugin(FileOps& ops, const std::string& plugins_folder) {
  FsResult<std::vector<StartupHookEdit>> plan = plan_startup_hook_edits(ops, plugins_folder, true);
  if (!plan) return plan.error();
  std::string bundle = join(plugins_folder, kAutocadBundle);
  FsResult<EntryInfo> present = ops.status(bundle);
  if (!present && !is_not_found(present.error())) return present.error();
  if (!present) return apply_startup_hook_edits(ops, plan.value());
  // Renamed aside, a user's file would be left disabled with the hooks
  // cut; refused here, nothing has changed.
  if (present.value().kind != EntryKind::kFolder)
    return FsError{FsErrorKind::kInvalidInput, "Something other than a folder is at " + bundle + "."};
  return remove_bundle(ops, bundle, recovery_folder(plugins_folder), plan.value());
}

}  // namespace velto::plugins
