// Opening a saved model in Blender, else in 3ds Max through its OBJ
// export, else with the desktop's default program.
#ifndef VELTO_DESKTOP_MODEL_OUTPUT_OPEN_GLB_H_
#define VELTO_DESKTOP_MODEL_OUTPUT_OPEN_GLB_H_

#include <string>
#include <string_view>

#include "core/result.h"

namespace velto {

class AppHandle;
class ProgramLauncher;
class SystemOpener;
struct DesktopState;

// Where one program's installations are looked for: <root>/<entry>/<program>
// for entries named <prefix>...; an empty root is not searched.
struct InstallSearch {
  std::string root;
  std::string prefix;
  std::string program;
};

struct ModelPrograms {
  InstallSearch max;
  InstallSearch blender;
  // Searched for Blender's program when its root holds none.
  std::string path_list;
  // Where the 3ds Max import script is written.
  std::string temp_folder;
};

// This system: Blender under /opt (blender-*/blender) or on PATH; no 3ds
// Max (it does not run on Linux).
ModelPrograms system_model_programs();

// The open_glb command (answers null). "OUTPUT_NOT_FOUND" for a name that
// is not a bare .glb name, "OUTPUT_MISSING" when 3D/<filename> is no
// regular file, "OUTPUT_OPEN" when no program started and the default
// program failed; all reported. The output folder's own errors are
// answered as they are. A started program is not waited for.
Status open_glb(const AppHandle& app, DesktopState& state, const ModelPrograms& programs, ProgramLauncher& launcher,
                SystemOpener& opener, std::string_view filename);

}  // namespace velto

#endif  // VELTO_DESKTOP_MODEL_OUTPUT_OPEN_GLB_H_
