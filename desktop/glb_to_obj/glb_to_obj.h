// Converts a GLB model into an OBJ file, its MTL library and the model's
// embedded textures, for programs that import OBJ (3ds Max).
#ifndef VELTO_DESKTOP_GLB_TO_OBJ_GLB_TO_OBJ_H_
#define VELTO_DESKTOP_GLB_TO_OBJ_GLB_TO_OBJ_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace velto {

// Bounds that keep a hostile file from running or writing without end.
struct ExportLimits {
  // Nodes taken onto the walk: base + per_node x the number of nodes. A tree
  // needs one per node (a few more without a scene); node graphs that share
  // children grow exponentially and stop here.
  uint64_t node_visits_base = 4096;
  uint64_t node_visits_per_node = 64;
  // v, vt, vn, usemtl and f lines of the whole OBJ file (a few GB of text).
  uint64_t max_obj_lines = uint64_t{1} << 26;
};

// The OBJ file's path, or a one-line failure message.
struct ObjExport {
  std::string obj_path;
  std::string failure;
  bool ok() const { return failure.empty(); }
};

// Writes <base>.obj, <base>.mtl and <base>_tex_<image>.<ext> into `folder`
// (created with its parents), replacing files of those names. Files written
// before a failure stay, except an OBJ file cut short by the limits.
ObjExport convert_glb_to_obj(const std::string& glb_path, const std::string& folder, const std::string& base,
                             const ExportLimits& limits = {});

// The same, from the GLB's bytes in memory.
ObjExport convert_glb_bytes_to_obj(std::string_view glb, const std::string& folder, const std::string& base,
                                   const ExportLimits& limits = {});

}  // namespace velto

#endif  // VELTO_DESKTOP_GLB_TO_OBJ_GLB_TO_OBJ_H_
