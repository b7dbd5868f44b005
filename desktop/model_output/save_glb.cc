#include "desktop/model_output/save_glb.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/app_handle.h"
#include "core/clock.h"
#include "core/desktop_state.h"
#include "desktop/glb_to_obj/glb_to_obj.h"
#include "core/base64.h"
#include "desktop/model_output/glb_check.h"
#include "desktop/output_history.h"
#include "desktop/settings/output_folder.h"
#include "desktop/settings/settings_store.h"
#include "desktop/settings/state_file.h"
#include "core/write_all.h"

namespace velto {
namespace {

constexpr const char* kNotGlb = "The downloaded file is not a valid GLB model.";
constexpr const char* kNo3dFolder = "Velto cannot create the 3D output folder. Choose a writable folder and try again.";
constexpr const char* kNotSaved = "Velto could not save the GLB. Check the output folder or choose another folder.";
constexpr const char* kHistoryNotSaved = "The 3D model was saved, but history could not be saved.";
constexpr int kMaxNameNumber = 99;

// Creates the first free name exclusively and writes the model to disk;
// the saved name, or nothing (a partial file is removed).
std::optional<std::string> write_new_model(const std::string& folder, const std::string& stem,
                                           std::string_view bytes) {
  for (int n = 0; n <= kMaxNameNumber; ++n) {
    const std::string name = n == 0 ? stem + ".glb" : stem + "-" + std::to_string(n) + ".glb";
    const std::string path = join_path(folder, name);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::nullopt;
    }
    bool written = write_all(fd, bytes) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written) {
      ::unlink(path.c_str());
      return std::nullopt;
    }
    return name;
  }
  return std::nullopt;
}

}  // namespace

Result<std::string> save_glb_output(const AppHandle& app, DesktopState& state, std::string_view name,
                                    std::string_view encoded) {
  if (encoded.size() > kMaxGlbBase64Length) return report_error(app, "GLB_INVALID", kNotGlb);
  std::optional<std::string> bytes = decode_base64_strict(encoded);
  if (!bytes || !is_plausible_glb(*bytes)) return report_error(app, "GLB_INVALID", kNotGlb);

  Result<std::string> folder = current_output_folder(state);
  if (!folder.ok()) return folder.error();
  if (Status unusable = check_output_folder(folder.value())) return *unusable;
  const std::string models = join_path(folder.value(), "3D");
  std::error_code error;
  std::filesystem::create_directories(models, error);
  if (error) return report_error(app, "OUTPUT_WRITE", kNo3dFolder);
  if (Status unusable = check_output_folder(models)) return *unusable;

  std::optional<std::string> saved = write_new_model(models, safe_file_stem(name), *bytes);
  if (!saved) return report_error(app, "OUTPUT_WRITE", kNotSaved);
  bytes.reset();  // the export reads the file back; hold the model only once

  const std::string path = join_path(models, *saved);
  const std::string base = saved->substr(0, saved->size() - 4);
  convert_glb_to_obj(path, join_path(models, base), base);  // a failed export leaves the save whole

  SavedOutput record;
  record.id = new_saved_output_id();
  record.name = *saved;
  record.path = path;
  record.created_at = now_millis();
  insert_saved_output(state, std::move(record), kHistoryNotSaved);  // a poisoned lock: saved, not recorded
  return *saved;
}

Result<std::string> save_glb(const AppHandle& app, DesktopState& state, std::string_view name,
                             std::string_view encoded, const RunBlocking& run_blocking) {
  std::optional<Result<std::string>> outcome;
  const bool finished = run_blocking([&] { outcome.emplace(save_glb_output(app, state, name, encoded)); });
  if (!finished || !outcome) return report_error(app, "OUTPUT_TASK", "The model save task stopped unexpectedly.");
  return std::move(*outcome);
}

}  // namespace velto
