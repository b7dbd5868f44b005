// Installing and removing the AutoCAD plugin: the bundle and the start-up
// hooks, with every refusal before any change and a way back after one.
#ifndef VELTO_DESKTOP_PLUGINS_AUTOCAD_PLUGIN_H_
#define VELTO_DESKTOP_PLUGINS_AUTOCAD_PLUGIN_H_

#include <string>

#include "desktop/plugins/file_ops.h"

namespace velto::plugins {

// Writes the four bundle files (manifest last) and adds the hooks; on a
// failure puts the previous bundle back and says how far that worked.
FsStatus install_autocad_plugin(FileOps& ops, const std::string& plugins_folder);

// Cuts the hooks and deletes the bundle, which is first renamed aside to a
// recovery folder so that a failed hook removal can be undone.
FsStatus remove_autocad_plugin(FileOps& ops, const std::string& plugins_folder);

}  // namespace velto::plugins

#endif  // VELTO_DESKTOP_PLUGINS_AUTOCAD_PLUGIN_H_
