#include "shell/guard_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/platform.h"
#include "shell/single_instance.h"

namespace velto {
namespace {

// Our own folder, left at 0700 whatever mode it had: where another user
// can write, they could hold the guard's lock or plant its socket. Opened
// without following a link, so the checks and the chmod are of the folder
// itself.
bool made_private(const std::string& folder) {
  ::mkdir(folder.c_str(), 0700);
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool ours = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid();
  if (ours && (info.st_mode & 07777) != 0700) {
    ours = ::fchmod(fd, 0700) == 0 && ::fstat(fd, &info) == 0 && (info.st_mode & 07777) == 0700;
  }
  ::close(fd);
  return ours;
}

// A folder of the temporary folder for this user alone: one that another
// user made first, or that cannot be made private, is not used.
std::optional<std::string> private_temporary_folder() {
  std::error_code error;
  std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
  if (error) temporary = "/tmp";
  std::string folder = (temporary / (std::string(kAppIdentifier) + "-" + std::to_string(geteuid()))).string();
  if (!made_private(folder)) return std::nullopt;
  return folder;
}

}  // namespace

GuardFolders guard_folders(const std::optional<std::string>& config_folder) {
  const std::string temporary = private_temporary_folder().value_or("");
  const std::string runtime = instance_folder(temporary);
  GuardFolders folders;
  if (config_folder) folders.locks.push_back(*config_folder);
  if (!runtime.empty()) folders.locks.push_back(runtime);
  folders.socket = runtime.empty() ? config_folder.value_or("") : runtime;
  folders.stand_in = temporary;
  return folders;
}

}  // namespace velto
