// The platform folders the core needs, behind an interface so tests can
// point them at temporary folders.
#ifndef VELTO_CORE_PLATFORM_H_
#define VELTO_CORE_PLATFORM_H_

#include <optional>
#include <string>

namespace velto {

class KnownFolders {
 public:
  virtual ~KnownFolders() = default;
  // The per-user roaming application data folder (absolute), if known.
  virtual std::optional<std::string> roaming_app_data() const = 0;
  // The user's Documents folder (absolute), if known.
  virtual std::optional<std::string> documents() const = 0;
};

// The real folders of this user, read from the environment and XDG files.
const KnownFolders& system_known_folders();

// Identifier of the application; names its config folder.
inline constexpr const char* kAppIdentifier = "com.sarn.desktop";

}  // namespace velto

#endif  // VELTO_CORE_PLATFORM_H_
