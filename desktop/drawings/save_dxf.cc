#include "desktop/drawings/save_dxf.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/app_handle.h"
#include "core/clock.h"
#include "core/desktop_state.h"
#include "desktop/drawings/dxf_check.h"
#include "desktop/settings/output_folder.h"
#include "desktop/settings/settings_store.h"
#include "desktop/settings/state_file.h"
#include "core/write_all.h"

namespace velto {
namespace {

constexpr const char* kInvalid =
    "The generated drawing did not pass Velto's file check. Use Report problem so this can be investigated; "
    "repeatedly retrying the same image may not help.";
constexpr const char* kNoDrawingsFolder =
    "Velto cannot create the 2D output folder. Choose a writable folder and try again.";
constexpr const char* kCannotCreate = "Velto cannot write to the output folder. Choose a writable folder and try again.";
constexpr const char* kNotSaved = "The drawing could not be saved. Check free space or choose another folder.";
constexpr const char* kNamesTaken =
    "Too many drawings have this name. Rename the image or choose another output folder.";
constexpr const char* kHistoryBusy =
    "The drawing was saved, but its history could not be updated. Open your output folder to find it.";
constexpr const char* kHistoryWrite =
    "The drawing was saved, but history could not be saved. Open the output folder to find it.";
constexpr const char* kTaskStopped = "The save task stopped unexpectedly. Check your output folder before retrying.";

std::string drawing_file_name(const std::string& stem, int attempt) {
  return attempt == 0 ? stem + ".dxf" : stem + "-" + std::to_string(attempt) + ".dxf";
}

// Writes and flushes the new file; on failure no file is left under its name.
bool fill_new_file(int fd, const std::string& path, std::string_view content) {
  bool written = write_all(fd, content) && ::fsync(fd) == 0;
  if (!written) ::unlink(path.c_str());
  // A failed close can be the first sign of a lost write (network folders).
  if (::close(fd) != 0 && written) {
    ::unlink(path.c_str());
    written = false;
  }
  return written;
}

struct CreatedFile {
  std::string name;  // set when saved
  std::optional<ErrorRecord> error;
};

CreatedFile write_under_unique_name(const AppHandle& app, const std::string& folder, const std::string& stem,
                                    std::string_view content) {
  for (int attempt = 0; attempt < kDrawingNameAttempts; ++attempt) {
    std::string file_name = drawing_file_name(stem, attempt);
    std::string path = join_path(folder, file_name);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return {"", report_error(app, "OUTPUT_WRITE", kCannotCreate)};
    if (!fill_new_file(fd, path, content)) return {"", report_error(app, "OUTPUT_WRITE", kNotSaved)};
    return {std::move(file_name), std::nullopt};
  }
  return {"", report_error(app, "OUTPUT_NAMES", kNamesTaken)};
}

bool create_drawings_folder(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  return std::filesystem::is_directory(folder, error);
}

// The milliseconds at the front of an id ("<ms>-<pid>").
uint64_t id_millis(const std::string& id) {
  uint64_t millis = 0;
  std::from_chars(id.data(), id.data() + id.size(), millis);
  return millis;
}

}  // namespace

Result<SavedOutput> save_dxf_output(const AppHandle& app, DesktopState& state, std::string_view name,
                                    std::string_view content) {
  if (!is_valid_dxf(content)) return report_error(app, "DXF_INVALID", kInvalid);
  auto output_folder = current_output_folder(state);
  if (!output_folder) return output_folder.error();
  if (auto failed = check_output_folder(output_folder.value())) return *failed;
  const std::string folder = join_path(output_folder.value(), kDrawingsFolderName);
  if (!create_drawings_folder(folder)) return report_error(app, "OUTPUT_WRITE", kNoDrawingsFolder);
  if (auto failed = check_output_folder(folder)) return *failed;

  const std::string stem = safe_file_stem(name);
  const std::string id = new_saved_output_id();
  CreatedFile created = write_under_unique_name(app, folder, stem, content);
  if (created.error) return *created.error;

  // The id's milliseconds may run ahead of the clock (ids never repeat), so
  // the creation time is kept from falling behind them.
  SavedOutput record{id, created.name, join_path(folder, created.name), std::max(now_millis(), id_millis(id))};
  if (!insert_saved_output(state, record, kHistoryWrite)) return report_error(app, "HISTORY_BUSY", kHistoryBusy);
  return record;
}

Result<nlohmann::ordered_json> save_dxf(const AppHandle& app, DesktopState& state, std::string_view name,
                                        std::string_view content, const RunBlocking& run_blocking) {
  std::optional<Result<SavedOutput>> outcome;
  bool finished = run_blocking([&] { outcome.emplace(save_dxf_output(app, state, name, content)); });
  if (!finished || !outcome) return report_error(app, "OUTPUT_TASK", kTaskStopped);
  if (!outcome->ok()) return outcome->error();
  return saved_output_value(outcome->value());
}

}  // namespace velto
