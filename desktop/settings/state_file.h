// Whole-file reads and atomic JSON writes of the two state files
// (desktop-settings.json, outputs.json).
#ifndef VELTO_DESKTOP_SETTINGS_STATE_FILE_H_
#define VELTO_DESKTOP_SETTINGS_STATE_FILE_H_

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace velto {

struct FileRead {
  enum class Outcome { kRead, kMissing, kFailed };
  Outcome outcome = Outcome::kFailed;
  std::string bytes;
};

// Reads with POSIX calls so a folder under the name fails instead of
// throwing. kMissing: the file or a folder on its path does not exist.
FileRead read_whole_file(const std::string& path);

// Pretty JSON (two-space indent, UTF-8 as is) written to "<stem>.<ms>.tmp"
// beside the target, flushed to disk, then renamed over the target. The
// temporary file never outlives a failure.
Status write_json_file(const std::string& path, const nlohmann::ordered_json& value);

// The pretty text write_json_file writes; nothing when a text is not UTF-8.
std::optional<std::string> pretty_json_text(const nlohmann::ordered_json& value);

// How long after its last change a temporary file counts as left behind.
// A write of a state file takes milliseconds; only its flush to disk can
// stall (a busy or failing disk, a network home folder, whose server also
// stamps the time by its own clock). An hour is far beyond both, and a
// leftover kept that long costs a few kilobytes until a later start.
inline constexpr std::uint64_t kStaleTemporaryMillis = 60 * 60 * 1000;

// Removes from `folder` the temporary files that writes of the named
// targets leave behind when the process is killed before the rename
// ("outputs.json": regular files "outputs.<ms>.tmp"), and nothing else.
// Only those unchanged for kStaleTemporaryMillis: a younger one may be
// the file another running instance is writing.
void remove_stale_temporaries(const std::string& folder, const std::vector<std::string>& target_names);

// Moves an unreadable state file to "<folder>/<base>-invalid-<ms>.json",
// never replacing an existing file. 0 on success, else the errno value.
int set_aside_invalid(const std::string& path, const std::string& base);

// The folder part and name part of a path.
std::string parent_folder(const std::string& path);
std::string join_path(const std::string& folder, const std::string& name);

}  // namespace velto

#endif  // VELTO_DESKTOP_SETTINGS_STATE_FILE_H_
