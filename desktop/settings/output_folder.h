// The folder check run before anything is saved into or stored as the
// output folder, and the safe file stem of saved outputs.
#ifndef VELTO_DESKTOP_SETTINGS_OUTPUT_FOLDER_H_
#define VELTO_DESKTOP_SETTINGS_OUTPUT_FOLDER_H_

#include <string>
#include <string_view>

#include "core/result.h"

namespace velto {

// Creates the folder with its parents, then creates and deletes a probe
// file in it: "FOLDER_UNAVAILABLE" or "FOLDER_NOT_WRITABLE".
Status check_output_folder(const std::string& folder);

// ".velto-write-check-<pid>-<ms>-<n>": n counts the checks of this process,
// so two checks in one millisecond never share a probe.
std::string probe_file_name();

// A stem of 1 to 86 ASCII characters that every file system accepts, made
// from the last component of `name` without its extension.
std::string safe_file_stem(std::string_view name);

}  // namespace velto

#endif  // VELTO_DESKTOP_SETTINGS_OUTPUT_FOLDER_H_
