// Finding an installed 3D program.
#ifndef VELTO_DESKTOP_MODEL_OUTPUT_FIND_INSTALL_H_
#define VELTO_DESKTOP_MODEL_OUTPUT_FIND_INSTALL_H_

#include <optional>
#include <string>
#include <string_view>

namespace velto {

// The program file inside the greatest entry of `root` whose name begins
// with `prefix` (case counts) and that holds `program` as a regular file
// (links followed). Names compare by their characters' codes, so
// "Blender 4.2" wins over "Blender 4.10". Nothing when none qualifies or
// the root cannot be listed.
std::optional<std::string> find_newest_install(const std::string& root, std::string_view prefix,
                                               const std::string& program);

// The first absolute folder of a PATH-style list that holds `program` as
// an executable regular file.
std::optional<std::string> find_on_path(std::string_view path_list, const std::string& program);

}  // namespace velto

#endif  // VELTO_DESKTOP_MODEL_OUTPUT_FIND_INSTALL_H_
