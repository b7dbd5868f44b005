/*
 * Stores a viewer thumbnail. The name is checked through model_file_stem, the text after the last
 * comma is decoded as Base64, and the bytes are written into the model's export folder under the
 * current output folder.
 */
#include "desktop/model_output/model_thumb.h"

#include <filesystem>
#include <system_error>

#include "core/desktop_state.h"
#include "desktop/glb_to_obj/export_file.h"
#include "core/base64.h"
#include "desktop/model_output/model_name.h"
#include "desktop/settings/settings_store.h"
#include "desktop/settings/state_file.h"

namespace velto {

void save_glb_thumb(DesktopState& state, std::string_view filename, std::string_view encoded) {
  auto stem = model_file_stem(filename);
  if (!stem) return;
  auto comma = encoded.rfind(',');
  // With no comma, the whole text counts as Base64.
  auto image = decode_base64_strict(comma == std::string_view::npos ? encoded : encoded.substr(comma + 1));
  if (!image || image->empty()) return;  // no bytes are no image
  Result<std::string> folder = current_output_folder(state);
  if (!folder.ok()) return;
  // This is the same 3D/<stem> folder that open_glb uses for the OBJ export.
  const std::string export_folder = join_path(join_path(folder.value(), "3D"), *stem);
  std::error_code ignored;
  // Creation errors are ignored here; if the folder is missing, the write below fails, and that
  // result is not checked either.
  std::filesystem::create_directories(export_folder, ignored);
  write_file_bytes(join_path(export_folder, *stem + "_thumb.png"), *image);
}

}  // namespace velto
