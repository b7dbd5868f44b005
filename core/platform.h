// The platform folders the core needs, behind an interface so tests can
// point them at temporary folders.
#ifndef VELTO_CORE_PLATFORM_H_
#define VELTO_CORE_PLATFORM_H_

#include <optional>
#include <string>
#include <vector>

namespace velto {

class KnownFolders {
 public:
  virtual ~KnownFolders() = default;
  // The per-user roaming application data folder (absolute), if known.
  virtual std::optional<std::string> roaming_app_data() const = 0;
  // The user's Documents folder (absolute), if known.
  virtual std::optional<std::string> documents() const = 0;
  // The per-user local (non-roaming) application data folder, if known.
  virtual std::optional<std::string> local_app_data() const = 0;
};

// The real folders of this user, read from the environment and XDG files.
const KnownFolders& system_known_folders();

// Opens files with the desktop's default programs and shows them in the
// file manager. The real one lives in the shell; tests use recording doubles.
class SystemOpener {
 public:
  virtual ~SystemOpener() = default;
  // Opens the file or folder with its default program; false when none ran.
  virtual bool open_path(const std::string& path) = 0;
  // Shows the file selected in its folder (or at least opens the folder).
  virtual bool reveal_path(const std::string& path) = 0;
};

// Starts a program detached, from an argv vector (never a shell string).
class ProgramLauncher {
 public:
  virtual ~ProgramLauncher() = default;
  // False when the program could not be started; it is never waited for.
  virtual bool launch(const std::vector<std::string>& argv) = 0;
};

// Identifier of the application; names its config folder.
inline constexpr const char* kAppIdentifier = "com.sarn.desktop";

}  // namespace velto

#endif  // VELTO_CORE_PLATFORM_H_
