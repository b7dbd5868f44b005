// The managed native state and its start-up load with recovery.
#ifndef VELTO_CORE_DESKTOP_STATE_H_
#define VELTO_CORE_DESKTOP_STATE_H_

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/guarded.h"
#include "core/issue_log.h"
#include "core/platform.h"
#include "core/result.h"
#include "desktop/output_history.h"
#include "desktop/settings/preferences.h"

namespace velto {

// Lock order: the issue log's lock is innermost; settings and history are
// never held together.
struct DesktopState {
  struct Settings {
    Preferences preferences;
    // The file on disk was never read (or could not be set aside): it is
    // moved aside before the first write so the user's data is not lost.
    bool file_unread = false;
  };
  struct History {
    std::vector<SavedOutput> outputs;  // newest first, at most 100
    bool file_unread = false;          // as Settings::file_unread
  };

  DesktopState(std::string folder, Settings settings_value, std::vector<ErrorRecord> notices,
               History history_value)
      : config_folder(std::move(folder)),
        settings(std::move(settings_value)),
        issues(std::move(notices)),
        history(std::move(history_value)) {}

  void record_issue(ErrorRecord record) { issues.record(std::move(record)); }
  std::string settings_path() const;
  std::string history_path() const;

  const std::string config_folder;
  Guarded<Settings> settings;
  IssueLog issues;
  Guarded<History> history;
  std::atomic<bool> shortcut_registered{false};
  std::atomic<bool> stop{false};  // read by the display-layout watcher
};

// The application config folder: the roaming folder joined with the
// identifier; nothing when the roaming folder is unknown.
std::optional<std::string> config_folder_of(const KnownFolders& folders);

// Builds the state at start-up; fails only with "CONFIG_LOCATION". With
// `sole_instance` (this process holds the single-instance lock in the
// config folder) it first removes the temporary files that killed writes
// of the state files left behind, those unchanged for long enough that no
// instance can still be writing them.
Result<std::shared_ptr<DesktopState>> load_desktop_state(const KnownFolders& folders, bool sole_instance = false);

// Documents/Sarn/Outputs when that folder exists, else Documents/Velto/Outputs.
std::optional<std::string> default_output_folder(const KnownFolders& folders);

}  // namespace velto

#endif  // VELTO_CORE_DESKTOP_STATE_H_
