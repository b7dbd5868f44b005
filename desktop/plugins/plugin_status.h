// What is on disk of each plugin: the PluginStatus answer of the plugin
// commands. Only reads; every failure to read becomes a value.
#ifndef VELTO_DESKTOP_PLUGINS_PLUGIN_STATUS_H_
#define VELTO_DESKTOP_PLUGINS_PLUGIN_STATUS_H_

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "desktop/plugins/file_ops.h"

namespace velto::plugins {

// {"3dsmax": ..., "autocad": ...}, every object's keys in ascending order.
nlohmann::ordered_json plugins_status(FileOps& ops, const std::string& plugins_folder);

nlohmann::ordered_json autocad_plugin_status(FileOps& ops, const std::string& plugins_folder);
nlohmann::ordered_json max_plugin_status(FileOps& ops, const std::string& plugins_folder);

// The value of the first AppVersion=" in a manifest's text; nothing when
// it has none.
std::optional<std::string> manifest_version(std::string_view manifest);

}  // namespace velto::plugins

#endif  // VELTO_DESKTOP_PLUGINS_PLUGIN_STATUS_H_
