#include "desktop/model_output/output_readback.h"

#include <sys/stat.h>

#include "core/app_handle.h"
#include "core/desktop_state.h"
#include "core/platform.h"
#include "desktop/drawings/saved_file.h"
#include "desktop/glb_to_obj/export_file.h"
#include "core/base64.h"
#include "desktop/output_history.h"
#include "desktop/settings/settings_store.h"

namespace velto {
namespace {

constexpr const char* kCannotOpen = "The output folder could not be opened. Choose another folder or open it manually.";

bool is_directory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

Result<std::string> read_output_glb(const AppHandle& app, DesktopState& state, std::string_view id) {
  std::optional<std::string> path = find_saved_output(state, id);
  if (!path) return report_error(app, "OUTPUT_NOT_FOUND", "This 3D model is not in Velto's output history.");
  if (!is_existing_file(*path))
    return report_error(app, "OUTPUT_MISSING", "This 3D model was moved or deleted. Open its folder or generate it again.");
  std::string bytes;
  if (!read_file_bytes(*path, bytes).empty())
    return report_error(app, "OUTPUT_READ", "The saved 3D model could not be read.");
  return encode_base64(bytes);
}

Status reveal_output_folder(const AppHandle& app, DesktopState& state, SystemOpener& opener,
                            const std::optional<std::string>& id) {
  if (id) {
    std::optional<std::string> path = find_saved_output(state, *id);
    if (path && is_existing_file(*path)) {
      if (!opener.reveal_path(*path)) return report_error(app, "FOLDER_OPEN", kCannotOpen);
      return std::nullopt;
    }
  }
  Result<std::string> folder = current_output_folder(state);
  if (!folder.ok()) return folder.error();
  if (!is_directory(folder.value()))
    return report_error(app, "FOLDER_UNAVAILABLE",
                        "Your output folder is unavailable. Reconnect it or choose another folder.");
  if (!opener.open_path(folder.value())) return report_error(app, "FOLDER_OPEN", kCannotOpen);
  return std::nullopt;
}

}  // namespace velto
