#include "core/autostart_xdg.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "desktop/settings/state_file.h"

namespace velto {

XdgAutostart::XdgAutostart(std::string config_home, std::string executable)
    : config_home_(std::move(config_home)), executable_(std::move(executable)) {}

std::string XdgAutostart::entry_path() const { return join_path(config_home_, "autostart/Velto.desktop"); }

std::optional<bool> XdgAutostart::is_enabled() {
  struct stat info;
  if (::stat(entry_path().c_str(), &info) == 0) return true;
  if (errno == ENOENT || errno == ENOTDIR) return false;
  return std::nullopt;
}

bool XdgAutostart::enable() {
  for (char c : executable_)
    if (static_cast<unsigned char>(c) < 0x20) return false;  // no line may break the entry
  std::error_code error;
  std::filesystem::create_directories(join_path(config_home_, "autostart"), error);
  if (error) return false;
  // The entry is a plain text file; write_json_file's atomic path is for JSON.
  const std::string path = entry_path();
  const std::string temp = path + ".tmp";
  FILE* file = std::fopen(temp.c_str(), "wb");
  if (!file) return false;
  const std::string text = autostart_entry_text(executable_);
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  ok = (std::fclose(file) == 0) && ok;
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

bool XdgAutostart::disable() { return ::unlink(entry_path().c_str()) == 0 || errno == ENOENT; }

std::string desktop_exec_quote(std::string_view path) {
  // Inside quotes the Exec rules escape " ` $ \ with a backslash; then the
  // string rules escape every backslash again, and % is doubled.
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += "\\\\";
    if (c == '%') {
      quoted += "%%";
      continue;
    }
    if (c == '\\') {
      quoted += "\\\\";
      continue;
    }
    quoted += c;
  }
  return quoted + "\"";
}

std::string autostart_entry_text(std::string_view executable) {
  return "[Desktop Entry]\nType=Application\nName=Velto\nExec=" + desktop_exec_quote(executable) + "\n";
}

std::optional<std::string> current_executable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return path.string();
}

}  // namespace velto
