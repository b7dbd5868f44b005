// What the 3D programs are given to open a model: Blender's import
// expression and the 3ds Max import script.
#ifndef VELTO_DESKTOP_MODEL_OUTPUT_PROGRAM_INPUTS_H_
#define VELTO_DESKTOP_MODEL_OUTPUT_PROGRAM_INPUTS_H_

#include <optional>
#include <string>
#include <string_view>

namespace velto {

inline constexpr const char* kMaxImportScriptName = "velto_import_obj.ms";

// A Python literal that reads back exactly `bytes`: r'...' when the text
// allows it, else bytes.fromhex('...') decoded with surrogateescape, which
// survives quotes, backslashes, line ends and bytes that are not UTF-8.
std::string python_path_literal(std::string_view bytes);

// The --python-expr text that imports the model with Blender's glTF
// importer. numpy.bool is restored first: Debian's Blender 3.4 importer
// still uses it, and numpy 1.24 removed it.
std::string blender_import_expression(const std::string& model_path);

// One MAXScript line that imports the OBJ file without the options dialog.
// Double quotes are dropped from the path so it cannot end the string.
std::string max_import_script(const std::string& obj_path);

// Writes the script as <folder>/velto_import_obj.ms through a private
// temporary file renamed over the old one. Its path, or nothing.
std::optional<std::string> write_max_import_script(const std::string& folder, const std::string& obj_path);

// $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp (absolute values only).
std::string user_temp_folder();

}  // namespace velto

#endif  // VELTO_DESKTOP_MODEL_OUTPUT_PROGRAM_INPUTS_H_
