#include "desktop/plugins/embedded_plugin_files.h"

#include "config/build_settings.h"

namespace velto::plugins {

std::string_view max_script_bytes() {
  for (const EmbeddedPluginFile& file : max_plugin_files())
    if (file.relative_name == "Contents/Velto3dsMax.ms") return file.bytes;
  return {};
}

std::string_view available_autocad_version() { return config::build::kVersion; }

}  // namespace velto::plugins
