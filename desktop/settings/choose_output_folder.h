// The folder picker behind "Change folder": the chosen folder is checked,
// stored and answered; a cancel answers null and changes nothing.
#ifndef VELTO_DESKTOP_SETTINGS_CHOOSE_OUTPUT_FOLDER_H_
#define VELTO_DESKTOP_SETTINGS_CHOOSE_OUTPUT_FOLDER_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace velto {

class AppHandle;

// A local path from a file URI (no host, or "localhost"); nothing when the
// URI names no local folder.
std::optional<std::string> local_path_from_file_uri(std::string_view uri);

// The blocking step: picker, folder check, store. Null when cancelled.
Result<nlohmann::ordered_json> pick_output_folder(const AppHandle& app);

// Runs a step on the blocking pool; nothing when it ended without a result.
using BlockingRunner =
    std::function<std::optional<Result<nlohmann::ordered_json>>(std::function<Result<nlohmann::ordered_json>()>)>;

// The command: pick_output_folder on a blocking thread, "FOLDER_PICKER"
// when that step failed to finish.
Result<nlohmann::ordered_json> choose_output_folder(const AppHandle& app, const BlockingRunner& run_blocking);

}  // namespace velto

#endif  // VELTO_DESKTOP_SETTINGS_CHOOSE_OUTPUT_FOLDER_H_
