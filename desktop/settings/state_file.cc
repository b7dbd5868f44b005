#include "desktop/settings/state_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "core/clock.h"
#include "core/write_all.h"
#include "desktop/settings/no_replace_rename.h"

namespace velto {
namespace {

constexpr const char* kCannotSave = "Velto cannot save its settings. Check available space and folder permissions.";
constexpr const char* kNotUpdated = "Velto could not update its settings. Your previous settings were retained.";

// "outputs.json" -> "outputs.<ms>.tmp" in the same folder.
std::string temporary_path(const std::string& target) {
  std::string folder = parent_folder(target);
  std::string name = target.substr(folder.empty() ? 0 : folder.size() + 1);
  auto dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return join_path(folder, name + "." + std::to_string(now_millis()) + ".tmp");
}

void sync_folder(const std::string& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string parent_folder(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string join_path(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

FileRead read_whole_file(const std::string& path) {
  FileRead read;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    read.outcome = (errno == ENOENT || errno == ENOTDIR) ? FileRead::Outcome::kMissing : FileRead::Outcome::kFailed;
    return read;
  }
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      read.bytes.clear();
      return read;
    }
    if (n == 0) break;
    read.bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  read.outcome = FileRead::Outcome::kRead;
  return read;
}

std::optional<std::string> pretty_json_text(const nlohmann::ordered_json& value) {
  try {
    return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
  } catch (const nlohmann::ordered_json::type_error&) {
    return std::nullopt;
  }
}

Status write_json_file(const std::string& path, const nlohmann::ordered_json& value) {
  auto text = pretty_json_text(value);
  if (!text) return new_error_record("SETTINGS_ENCODE", "Settings could not be prepared. Try again.");

  const std::string temp = temporary_path(path);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return new_error_record("SETTINGS_WRITE", kCannotSave);
  bool written = write_all(fd, *text) && ::fsync(fd) == 0;
  written = (::close(fd) == 0) && written;
  if (!written) {
    ::unlink(temp.c_str());
    return new_error_record("SETTINGS_WRITE", kCannotSave);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return new_error_record("SETTINGS_WRITE", kNotUpdated);
  }
  sync_folder(parent_folder(path));
  return std::nullopt;
}

int set_aside_invalid(const std::string& path, const std::string& base) {
  const std::string aside =
      join_path(parent_folder(path), base + "-invalid-" + std::to_string(now_millis()) + ".json");
  return rename_no_replace(path, aside);
}

}  // namespace velto
