// Where the plugins live: the Autodesk plugins folder, the AutoCAD Support
// folders below its parent, and the 3ds Max start-up script targets.
#ifndef VELTO_DESKTOP_PLUGINS_PLUGIN_PATHS_H_
#define VELTO_DESKTOP_PLUGINS_PLUGIN_PATHS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.h"
#include "core/platform.h"
#include "core/result.h"
#include "desktop/plugins/file_ops.h"

namespace velto::plugins {

inline constexpr std::string_view kAutocadBundle = "SarnAutoCAD.bundle";
inline constexpr std::string_view kMaxBundle = "Velto3dsMax.bundle";
inline constexpr std::string_view kMaxScriptName = "Velto3dsMax.ms";

// The folder from VELTO_AUTODESK_PLUGINS_DIR or SARN_AUTODESK_PLUGINS_DIR,
// else APPDATA/Autodesk/ApplicationPlugins, else the application's data
// folder followed by Autodesk/ApplicationPlugins. Relative values count as
// unset. Resolved afresh at every call, neither created nor checked. When
// nothing resolves, reports "PLUGIN_PATH" and answers that record.
Result<std::string> autodesk_plugins_dir(const AppHandle& app, const KnownFolders& folders);

// The Autodesk folder: the plugins folder's parent; none for the root.
std::optional<std::string> autodesk_folder_of(const std::string& plugins_folder);

std::string join(const std::string& folder, std::string_view name);

// Every existing <Autodesk>/<*AutoCAD*>/<release>/<language>/Support folder
// in the order found. A missing Autodesk folder gives none; any other
// listing failure is the answer.
FsResult<std::vector<std::string>> autocad_support_folders(FileOps& ops, const std::string& autodesk_folder);

// <local data>/Autodesk/3dsMax/<version>/<language>/scripts/startup/Velto3dsMax.ms
// for every language folder that has "scripts"; whatever cannot be read
// is left out.
std::vector<std::string> max_startup_script_targets(FileOps& ops, const KnownFolders& folders);

}  // namespace velto::plugins

#endif  // VELTO_DESKTOP_PLUGINS_PLUGIN_PATHS_H_
