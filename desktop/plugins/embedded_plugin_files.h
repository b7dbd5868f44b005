// The files of the two plugin bundles, compiled into the program byte for
// byte from desktop/plugins/autocad and desktop/plugins/3dsmax at build
// time, each table in the order of its rows.
#ifndef VELTO_DESKTOP_PLUGINS_EMBEDDED_PLUGIN_FILES_H_
#define VELTO_DESKTOP_PLUGINS_EMBEDDED_PLUGIN_FILES_H_

#include <span>
#include <string_view>

namespace velto::plugins {

struct EmbeddedPluginFile {
  std::string_view relative_name;  // below the bundle folder, "/" between parts
  std::string_view bytes;
};

using PluginFileTable = std::span<const EmbeddedPluginFile>;

// PackageContents.xml, Contents/SarnAutoCAD.lsp, Contents/SarnPalette.dcl,
// Contents/Archetypes60.json.
PluginFileTable autocad_plugin_files();

// PackageContents.xml, Contents/Velto3dsMax.ms.
PluginFileTable max_plugin_files();

// The 3ds Max script, also copied to every start-up script folder.
std::string_view max_script_bytes();

// The AutoCAD plugin's version: the program's own, which its manifest carries.
std::string_view available_autocad_version();

}  // namespace velto::plugins

#endif  // VELTO_DESKTOP_PLUGINS_EMBEDDED_PLUGIN_FILES_H_
