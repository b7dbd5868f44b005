// The plugin commands: plugin_status, install_plugin and remove_plugin.
#ifndef VELTO_DESKTOP_PLUGINS_PLUGIN_COMMANDS_H_
#define VELTO_DESKTOP_PLUGINS_PLUGIN_COMMANDS_H_

#include <string_view>

#include <nlohmann/json.hpp>

#include "core/app_handle.h"
#include "core/dispatcher.h"
#include "core/platform.h"
#include "core/result.h"
#include "desktop/plugins/file_ops.h"

namespace velto::plugins {

// Where the plugin commands find the platform's folders and files.
struct PluginPlatform {
  const KnownFolders& folders;
  FileOps& files;
};

// PluginStatus, or the "PLUGIN_PATH" record.
Result<nlohmann::ordered_json> plugin_status(const AppHandle& app, const PluginPlatform& platform);

// `id` is "autocad" or "3dsmax" exactly; answers the PluginStatus after the
// work, or a reported "PLUGIN_PATH", "PLUGIN_UNSUPPORTED", "PLUGIN_INSTALL"
// or "PLUGIN_REMOVE".
Result<nlohmann::ordered_json> install_plugin(const AppHandle& app, const PluginPlatform& platform,
                                              std::string_view id);
Result<nlohmann::ordered_json> remove_plugin(const AppHandle& app, const PluginPlatform& platform,
                                             std::string_view id);

// The three rows, on this system's folders and files.
void add_plugin_commands(CommandTable& table);

// The status as the desktop status runs it: answer dropped, failure logged.
void run_plugin_status(const AppHandle& app);

}  // namespace velto::plugins

#endif  // VELTO_DESKTOP_PLUGINS_PLUGIN_COMMANDS_H_
