#include "core/desktop_state.h"

#include <filesystem>
#include <system_error>

#include "desktop/settings/migrate_dxf_names.h"
#include "desktop/settings/output_folder.h"
#include "desktop/settings/state_file.h"

namespace velto {
namespace {

// One state file read at start: missing gives defaults silently; unreadable
// gives defaults and a notice, and the file is protected from the next
// write; unparsable is set aside, with defaults and a notice.
template <typename T>
struct StateFileLoad {
  T value{};
  bool file_unread = false;
  std::optional<ErrorRecord> notice;
};

struct Notice {
  const char* code;
  const char* message;
};

template <typename T, typename Parse>
StateFileLoad<T> load_state_file(const std::string& path, const std::string& base, Parse parse, Notice unread,
                                 Notice recovered) {
  StateFileLoad<T> load;
  FileRead read = read_whole_file(path);
  if (read.outcome == FileRead::Outcome::kMissing) return load;
  if (read.outcome == FileRead::Outcome::kFailed) {
    load.file_unread = true;
    load.notice = new_error_record(unread.code, unread.message);
    return load;
  }
  if (std::optional<T> parsed = parse(read.bytes)) {
    load.value = std::move(*parsed);
    return load;
  }
  load.file_unread = set_aside_invalid(path, base) != 0;
  load.notice = new_error_record(recovered.code, recovered.message);
  return load;
}

StateFileLoad<Preferences> load_settings(const std::string& path) {
  return load_state_file<Preferences>(
      path, "desktop-settings", parse_preferences,
      {"SETTINGS_READ", "Velto could not read saved desktop settings. Check folder permissions."},
      {"SETTINGS_RECOVERED",
       "Saved desktop settings could not be read. Defaults were restored and the old file was preserved."});
}

StateFileLoad<std::vector<SavedOutput>> load_history(const std::string& path) {
  auto load = load_state_file<std::vector<SavedOutput>>(
      path, "outputs", read_history_file,
      {"HISTORY_READ", "Recent history could not be read. Open your output folder to find saved drawings."},
      {"HISTORY_RECOVERED",
       "Recent history was unreadable. Your drawings are still in the output folder; the damaged history was "
       "preserved when possible."});
  if (load.value.size() > OUTPUT_HISTORY_LIMIT) load.value.resize(OUTPUT_HISTORY_LIMIT);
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

std::optional<std::string> config_folder_of(const KnownFolders& folders) {
  auto roaming = folders.roaming_app_data();
  if (!roaming) return std::nullopt;
  return join_path(*roaming, kAppIdentifier);
}

Result<std::shared_ptr<DesktopState>> load_desktop_state(const KnownFolders& folders, bool sole_instance) {
  const std::optional<std::string> found = config_folder_of(folders);
  if (!found) return new_error_record("CONFIG_LOCATION", "Velto could not locate its settings folder.");
  const std::string& config_folder = *found;
  std::error_code error;
  std::filesystem::create_directories(config_folder, error);
  if (error || !std::filesystem::is_directory(config_folder, error))
    return new_error_record("CONFIG_LOCATION",
                            "Velto cannot access its settings folder. Check permissions and available space.");
  if (sole_instance) remove_stale_temporaries(config_folder, {kSettingsFileName, kHistoryFileName});

  std::vector<ErrorRecord> notices;
  auto note = [&](const std::optional<ErrorRecord>& notice) {
    if (notice) notices.push_back(*notice);
  };

  const std::string settings_path = join_path(config_folder, kSettingsFileName);
  auto settings = load_settings(settings_path);
  note(settings.notice);
  note(settle_output_folder(folders, settings.value));
  // A file that was never read stays untouched: writing defaults over it
  // would lose the user's settings.
  if (!settings.file_unread) note(write_preferences_file(settings_path, settings.value));

  auto history = load_history(join_path(config_folder, kHistoryFileName));
  note(history.notice);

  return std::make_shared<DesktopState>(config_folder, DesktopState::Settings{settings.value, settings.file_unread},
                                        std::move(notices),
                                        DesktopState::History{std::move(history.value), history.file_unread});
}

}  // namespace velto
