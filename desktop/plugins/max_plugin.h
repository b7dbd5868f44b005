// Installing and removing the 3ds Max plugin: its bundle and the copies of
// its script in every 3ds Max start-up script folder (best effort).
#ifndef VELTO_DESKTOP_PLUGINS_MAX_PLUGIN_H_
#define VELTO_DESKTOP_PLUGINS_MAX_PLUGIN_H_

#include <string>

#include "core/platform.h"
#include "desktop/plugins/file_ops.h"

namespace velto::plugins {

// Each file goes through a temporary file, so a failed write never leaves
// a truncated script that 3ds Max would load; nothing written is undone.
FsStatus install_max_plugin(FileOps& ops, const std::string& plugins_folder, const KnownFolders& folders);

// Deletes the bundle folder, then the start-up copies (failures ignored).
FsStatus remove_max_plugin(FileOps& ops, const std::string& plugins_folder, const KnownFolders& folders);

}  // namespace velto::plugins

#endif  // VELTO_DESKTOP_PLUGINS_MAX_PLUGIN_H_
