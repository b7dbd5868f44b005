#include "desktop/plugins/max_plugin.h"

#include "desktop/plugins/embedded_plugin_files.h"
#include "desktop/plugins/plugin_paths.h"
#include "desktop/plugins/rollback.h"
#include "desktop/plugins/safe_replace.h"
#include "desktop/settings/state_file.h"

namespace velto::plugins {
namespace {

FsStatus write_with_folder(FileOps& ops, const std::string& path, std::string_view bytes) {
  if (FsStatus failed = ops.create_folders(parent_folder(path))) return failed;
  return safe_replace(ops, path, bytes);
}

}  // namespace

FsStatus install_max_plugin(FileOps& ops, const std::string& plugins_folder, const KnownFolders& folders) {
  std::string bundle = join(plugins_folder, kMaxBundle);
  if (FsStatus failed = ops.create_folders(join(bundle, "Contents"))) return failed;
  for (const EmbeddedPluginFile& file : max_plugin_files()) {
    if (FsStatus failed = write_with_folder(ops, join(bundle, file.relative_name), file.bytes)) return failed;
  }
  for (const std::string& target : max_startup_script_targets(ops, folders))
    write_with_folder(ops, target, max_script_bytes());  // a folder that refuses keeps its old copy
  return std::nullopt;
}

FsStatus remove_max_plugin(FileOps& ops, const std::string& plugins_folder, const KnownFolders& folders) {
  std::string bundle = join(plugins_folder, kMaxBundle);
  FsResult<bool> present = path_exists(ops, bundle);
  if (!present) return present.error();
  if (present.value()) {
    if (FsStatus failed = ops.remove_tree(bundle)) return failed;
  }
  // A copy left behind keeps 3ds Max loading the plugin: every copy that
  // can go goes, and those left are named.
  FailureList left;
  for (const std::string& target : max_startup_script_targets(ops, folders)) {
    if (ops.status(target)) left.add(target, ops.remove_file(target));
  }
  if (FsStatus failed = left.outcome())
    return FsError{failed->kind, "Startup script copies could not be deleted: " + failed->text + "."};
  return std::nullopt;
}

}  // namespace velto::plugins
