// Start at login: the XDG autostart entry ~/.config/autostart/Velto.desktop.
// Enabled means the entry exists.
#ifndef VELTO_CORE_AUTOSTART_XDG_H_
#define VELTO_CORE_AUTOSTART_XDG_H_

#include <optional>
#include <string>
#include <string_view>

#include "core/shell_port.h"

namespace velto {

class XdgAutostart : public StartupService {
 public:
  // `config_home`: $XDG_CONFIG_HOME or ~/.config; `executable`: absolute.
  XdgAutostart(std::string config_home, std::string executable);

  std::optional<bool> is_enabled() override;
  bool enable() override;
  bool disable() override;

  std::string entry_path() const;

 private:
  std::string config_home_;
  std::string executable_;
};

// The Exec= value for a path: quoted, with the characters the desktop
// entry format reserves escaped, so any file name starts exactly that file.
std::string desktop_exec_quote(std::string_view path);

// The entry's whole text.
std::string autostart_entry_text(std::string_view executable);

// This process's executable, from /proc/self/exe.
std::optional<std::string> current_executable();

}  // namespace velto

#endif  // VELTO_CORE_AUTOSTART_XDG_H_
