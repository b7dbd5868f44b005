// Installing and removing the 3ds Max plugin: its bundle and the copies of
// its script in every 3ds Max start-up script folder.
#ifndef VELTO_DESKTOP_PLUGINS_MAX_PLUGIN_H_
#define VELTO_DESKTOP_PLUGINS_MAX_PLUGIN_H_

#include <string>

#include "core/platform.h"
#include "desktop/plugins/file_ops.h"

namespace velto::plugins {

// Each file goes through a temporary file, so a failed write never leaves
// a truncated script that 3ds Max would load; nothing written is undone.
// Start-up copies that cannot be written are skipped.
FsStatus install_max_plugin(FileOps& ops, const std::string& plugins_folder, const KnownFolders& folders);

// Deletes the bundle folder, then every start-up copy it can; fails naming
// the copies left, since 3ds Max keeps loading those.
FsStatus remove_max_plugin(FileOps& ops, const std::string& plugins_folder, const KnownFolders& folders);

}  // namespace velto::plugins

#endif  // VELTO_DESKTOP_PLUGINS_MAX_PLUGIN_H_
