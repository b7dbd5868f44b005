// File reading and writing shared by the build-time embedding tools.
#ifndef VELTO_TOOLS_BUILD_FILES_H_
#define VELTO_TOOLS_BUILD_FILES_H_

#include <filesystem>
#include <string>

namespace velto::tools {

// The file's exact bytes; throws when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// Rewrites the output only when it changed, so unchanged inputs rebuild
// nothing.
void write_if_changed(const std::filesystem::path& path, const std::string& text);

}  // namespace velto::tools

#endif  // VELTO_TOOLS_BUILD_FILES_H_
