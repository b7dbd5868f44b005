/*
 * Opens a saved GLB model in an installed 3D program or with the system opener.
 * system_model_programs supplies the search settings: no 3ds Max root, plus a /opt scan for
 * blender- folders with PATH as a second route. Blender gets an import expression for the GLB. 3ds
 * Max gets a script that imports the OBJ export, which is made in the model's folder when missing.
 * A failed launch drops to the opener, and only the opener's failure is reported.
 */
#include "desktop/model_output/open_glb.h"

#include <cstdlib>
#include <optional>

#include "core/app_handle.h"
#include "core/desktop_state.h"
#include "core/platform.h"
#include "desktop/drawings/saved_file.h"
#include "desktop/glb_to_obj/glb_to_obj.h"
#include "desktop/model_output/find_install.h"
#include "desktop/model_output/model_name.h"
#include "desktop/model_output/program_inputs.h"
#include "desktop/settings/settings_store.h"
#include "desktop/settings/state_file.h"

namespace velto {
namespace {

std::optional<std::string> find_in(const InstallSearch& search) {
  // An empty root means the program is not searched at all; system_model_programs leaves 3ds Max
  // that way.
  if (search.root.empty()) return std::nullopt;
  return find_newest_install(search.root, search.prefix, search.program);
}

// 3ds Max imports the model's OBJ export (made now when missing) through a
// one-line script. False when any step fails.
bool start_max(const std::string& max, const std::string& model, const std::string& models_folder,
               const std::string& stem, const ModelPrograms& programs, ProgramLauncher& launcher) {
  const std::string export_folder = join_path(models_folder, stem);
  std::string obj = join_path(export_folder, stem + ".obj");
  // An OBJ already present is reused without comparing it with the model.
  if (!is_existing_file(obj)) {
    ObjExport exported = convert_glb_to_obj(model, export_folder, stem);
    if (!exported.ok()) return false;
    obj = exported.obj_path;
  }
  auto script = write_max_import_script(programs.temp_folder, obj);
  // A failed script write means no launch is attempted.
  return script && launcher.launch({max, "-U", "MAXScript", *script});
}

}  // namespace

ModelPrograms system_model_programs() {
  const char* path = std::getenv("PATH");
  // With PATH unset the list is empty, so find_on_path finds nothing.
  return ModelPrograms{InstallSearch{}, InstallSearch{"/opt", "blender-", "blender"}, path ? path : "",
                       user_temp_folder()};
}

Status open_glb(const AppHandle& app, DesktopState& state, const ModelPrograms& programs, ProgramLauncher& launcher,
                SystemOpener& opener, std::string_view filename) {
  std::optional<std::string> stem = model_file_stem(filename);
  // The stem is checked first, so a name with folder parts never reaches the join_path below.
  if (!stem) return report_error(app, "OUTPUT_NOT_FOUND", "This 3D model filename is invalid.");
  Result<std::string> folder = current_output_folder(state);
  if (!folder.ok()) return folder.error();
  const std::string models = join_path(folder.value(), "3D");
  const std::string model = join_path(models, std::string(filename));
  if (!is_existing_file(model))
    return report_error(app, "OUTPUT_MISSING", "This 3D model was moved or deleted. Open its folder or generate it again.");

  const std::optional<std::string> max = find_in(programs.max);
  std::optional<std::string> blender = find_in(programs.blender);
  // PATH is searched for the same program name only when the /opt scan found nothing.
  if (!blender) blender = find_on_path(programs.path_list, programs.blender.program);

  // A failed Blender launch goes straight to the opener; 3ds Max is tried only when no Blender was
  // found.
  if (blender) {
    if (launcher.launch({*blender, "--python-expr", blender_import_expression(model)})) return std::nullopt;
  } else if (max) {
    if (start_max(*max, model, models, *stem, programs, launcher)) return std::nullopt;
  }
  // This is reached after any failed launch or when neither program was found; the opener is given
  // the GLB itself.
  if (opener.open_path(model)) return std::nullopt;
  return report_error(app, "OUTPUT_OPEN",
                      "The 3D model could not be opened. Install an application that supports GLB, or open it from "
                      "the output folder.");
}

}  // namespace velto
