#include "core/desktop_state.h"

#include <filesystem>
#include <system_error>

#include "desktop/settings/migrate_dxf_names.h"
#include "desktop/settings/output_folder.h"
#include "desktop/settings/state_file.h"

namespace velto {
namespace {

struct SettingsLoad {
  DesktopState::Settings settings;
  std::optional<ErrorRecord> notice;
};

SettingsLoad load_settings(const std::string& path) {
  SettingsLoad load;
  FileRead read = read_whole_file(path);
  if (read.outcome == FileRead::Outcome::kMissing) return load;
  if (read.outcome == FileRead::Outcome::kFailed) {
    load.settings.file_unread = true;
    load.notice = new_error_record("SETTINGS_READ", "Velto could not read saved desktop settings. Check folder permissions.");
    return load;
  }
  if (auto parsed = parse_preferences(read.bytes)) {
    load.settings.preferences = *parsed;
    return load;
  }
  load.settings.file_unread = set_aside_invalid(path, "desktop-settings") != 0;
  load.notice = new_error_record(
      "SETTINGS_RECOVERED",
      "Saved desktop settings could not be read. Defaults were restored and the old file was preserved.");
  return load;
}

struct HistoryLoad {
  DesktopState::History history;
  std::optional<ErrorRecord> notice;
};

HistoryLoad load_history(const std::string& path) {
  HistoryLoad load;
  FileRead read = read_whole_file(path);
  if (read.outcome == FileRead::Outcome::kMissing) return load;
  if (read.outcome == FileRead::Outcome::kFailed) {
    load.history.file_unread = true;
    load.notice = new_error_record("HISTORY_READ",
                                   "Recent history could not be read. Open your output folder to find saved drawings.");
    return load;
  }
  if (auto parsed = read_history_file(read.bytes)) {
    if (parsed->size() > OUTPUT_HISTORY_LIMIT) parsed->resize(OUTPUT_HISTORY_LIMIT);
    load.history.outputs = std::move(*parsed);
    return load;
  }
  load.history.file_unread = set_aside_invalid(path, "outputs") != 0;
  load.notice = new_error_record("HISTORY_RECOVERED",
                                 "Recent history was unreadable. Your drawings are still in the output folder; the "
                                 "damaged history was preserved when possible.");
  return load;
}

// Steps 4 to 6 of the load: default folder, folder check, name repair.
std::optional<ErrorRecord> settle_output_folder(const KnownFolders& folders, Preferences& preferences) {
  if (!is_usable_folder(preferences.folder)) preferences.folder = default_output_folder(folders);
  if (!preferences.folder) return std::nullopt;
  if (Status failed = check_output_folder(*preferences.folder)) return failed;
  migrate_dxf_names(*preferences.folder);
  return std::nullopt;
}

}  // namespace

std::string DesktopState::settings_path() const { return join_path(config_folder, kSettingsFileName); }
std::string DesktopState::history_path() const { return join_path(config_folder, kHistoryFileName); }

std::optional<std::string> default_output_folder(const KnownFolders& folders) {
  auto documents = folders.documents();
  if (!documents) return std::nullopt;
  std::string sarn = join_path(*documents, "Sarn/Outputs");
  std::error_code error;
  if (std::filesystem::is_directory(sarn, error)) return sarn;
  return join_path(*documents, "Velto/Outputs");
}

Result<std::shared_ptr<DesktopState>> load_desktop_state(const KnownFolders& folders) {
  auto roaming = folders.roaming_app_data();
  if (!roaming) return new_error_record("CONFIG_LOCATION", "Velto could not locate its settings folder.");
  const std::string config_folder = join_path(*roaming, kAppIdentifier);
  std::error_code error;
  std::filesystem::create_directories(config_folder, error);
  if (error || !std::filesystem::is_directory(config_folder, error))
    return new_error_record("CONFIG_LOCATION",
                            "Velto cannot access its settings folder. Check permissions and available space.");

  std::vector<ErrorRecord> notices;
  auto note = [&](const std::optional<ErrorRecord>& notice) {
    if (notice) notices.push_back(*notice);
  };

  const std::string settings_path = join_path(config_folder, kSettingsFileName);
  SettingsLoad settings = load_settings(settings_path);
  note(settings.notice);
  note(settle_output_folder(folders, settings.settings.preferences));
  // A file that was never read stays untouched: writing defaults over it
  // would lose the user's settings.
  if (!settings.settings.file_unread) note(write_preferences_file(settings_path, settings.settings.preferences));

  HistoryLoad history = load_history(join_path(config_folder, kHistoryFileName));
  note(history.notice);

  return std::make_shared<DesktopState>(config_folder, std::move(settings.settings), std::move(notices),
                                        std::move(history.history));
}

}  // namespace velto
