// APPDATA / XDG_CONFIG_HOME / ~/.config for roaming data; LOCALAPPDATA /
// XDG_DATA_HOME / ~/.local/share for local data; the XDG documents
// directory from user-dirs.dirs, else ~/Documents.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "core/platform.h"

namespace velto {
namespace {

std::optional<std::string> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::string(value);
}

std::optional<std::string> home_folder() {
  if (auto home = absolute_env("HOME")) return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/')
    return std::string(entry->pw_dir);
  return std::nullopt;
}

std::optional<std::string> config_home() {
  if (auto xdg = absolute_env("XDG_CONFIG_HOME")) return xdg;
  if (auto home = home_folder()) return *home + "/.config";
  return std::nullopt;
}

// One line of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Docs" (quoted,
// absolute or relative to $HOME).
std::optional<std::string> documents_from_user_dirs(const std::string& home) {
  auto config = config_home();
  if (!config) return std::nullopt;
  std::ifstream file(*config + "/user-dirs.dirs");
  const std::string key = "XDG_DOCUMENTS_DIR=\"";
  for (std::string line; std::getline(file, line);) {
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    auto quote = value.find('"');
    if (quote == std::string::npos) return std::nullopt;
    value.resize(quote);
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    if (value.empty() || value[0] != '/' || value == home || value == home + "/") return std::nullopt;
    return value;
  }
  return std::nullopt;
}

class LinuxKnownFolders : public KnownFolders {
 public:
  std::optional<std::string> roaming_app_data() const override {
    if (auto appdata = absolute_env("APPDATA")) return appdata;
    return config_home();
  }
  // A relative or empty LOCALAPPDATA would put files below the working
  // folder, so it counts as unset.
  std::optional<std::string> local_app_data() const override {
    if (auto local = absolute_env("LOCALAPPDATA")) return local;
    if (auto xdg = absolute_env("XDG_DATA_HOME")) return xdg;
    if (auto home = home_folder()) return *home + "/.local/share";
    return std::nullopt;
  }
  std::optional<std::string> documents() const override {
    auto home = home_folder();
    if (!home) return std::nullopt;
    if (auto docs = documents_from_user_dirs(*home)) return docs;
    return *home + "/Documents";
  }
};

}  // namespace

const KnownFolders& system_known_folders() {
  static const LinuxKnownFolders folders;
  return folders;
}

}  // namespace velto
