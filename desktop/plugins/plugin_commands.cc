#include "desktop/plugins/plugin_commands.h"

#include <string>

#include "desktop/plugins/acaddoc_hooks.h"
#include "desktop/plugins/autocad_plugin.h"
#include "desktop/plugins/max_plugin.h"
#include "desktop/plugins/plugin_paths.h"
#include "desktop/plugins/plugin_status.h"

namespace velto::plugins {
namespace {

using Json = nlohmann::ordered_json;

// How one command changes one plugin, and how its failure is worded.
struct PluginWork {
  FsStatus (*autocad)(FileOps&, const std::string&);
  FsStatus (*max)(FileOps&, const std::string&, const KnownFolders&);
  const char* code;
  const char* lead;  // the message before the program's name
  const char* tail;  // the message after it, before the error's text
  bool adds_hooks;   // the AutoCAD work writes the plugins folder into acaddoc.lsp
};

constexpr PluginWork kInstall{install_autocad_plugin, install_max_plugin, "PLUGIN_INSTALL",
                              "Plugin installation or update did not finish. Close ",
                              ", check folder permissions, and retry. ", true};
constexpr PluginWork kRemove{remove_autocad_plugin, remove_max_plugin, "PLUGIN_REMOVE",
                             "Plugin removal did not finish. Close ", ", check folder permissions, and retry. ", false};

Result<Json> run(const AppHandle& app, const PluginPlatform& platform, std::string_view id, const PluginWork& work) {
  Result<std::string> plugins = autodesk_plugins_dir(app, platform.folders);
  if (!plugins) return plugins.error();
  FsStatus failed;
  std::string program;
  if (id == "3dsmax") {
    program = "3ds Max";
    failed = work.max(platform.files, plugins.value(), platform.folders);
  } else if (id == "autocad") {
    program = "AutoCAD";
    // A folder no hook line can name is the folder's fault, not a failed write.
    if (work.adds_hooks && !hook_block(plugins.value()))
      return report_error(app, "PLUGIN_PATH", kHookPathNotText);
    failed = work.autocad(platform.files, plugins.value());
  } else {
    return report_error(app, "PLUGIN_UNSUPPORTED", "This plugin is not supported in this build.");
  }
  if (failed) return report_error(app, work.code, work.lead + program + work.tail + failed->text);
  return plugins_status(platform.files, plugins.value());
}

PluginPlatform system_platform() { return PluginPlatform{system_known_folders(), system_file_ops()}; }

void answer(CommandCall& call, const Result<Json>& result) {
  if (result) call.answer(result.value());
  else call.fail(result.error());
}

}  // namespace

Result<Json> plugin_status(const AppHandle& app, const PluginPlatform& platform) {
  Result<std::string> plugins = autodesk_plugins_dir(app, platform.folders);
  if (!plugins) return plugins.error();
  return plugins_status(platform.files, plugins.value());
}

Result<Json> install_plugin(const AppHandle& app, const PluginPlatform& platform, std::string_view id) {
  return run(app, platform, id, kInstall);
}

Result<Json> remove_plugin(const AppHandle& app, const PluginPlatform& platform, std::string_view id) {
  return run(app, platform, id, kRemove);
}

void run_plugin_status(const AppHandle& app) { plugin_status(app, system_platform()); }

void add_plugin_commands(CommandTable& table) {
  table.add({"plugin_status", Runs::kMain,
             [](CommandCall& call) { answer(call, plugin_status(call.app(), system_platform())); }});
  table.add({"install_plugin", Runs::kMain, [](CommandCall& call) {
               std::string id = call.args().text("id");
               answer(call, install_plugin(call.app(), system_platform(), id));
             }});
  table.add({"remove_plugin", Runs::kMain, [](CommandCall& call) {
               std::string id = call.args().text("id");
               answer(call, remove_plugin(call.app(), system_platform(), id));
             }});
}

}  // namespace velto::plugins
