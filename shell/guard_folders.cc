#include "shell/guard_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/platform.h"
#include "shell/single_instance.h"

namespace velto {
namespace {

// A folder of the temporary folder for this user alone, made private: one
// that another user made first is not used, as its owner could hold the
// guard's lock there or replace its socket.
std::optional<std::string> private_temporary_folder() {
  std::error_code error;
  std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
  if (error) temporary = "/tmp";
  std::string folder = (temporary / (std::string(kAppIdentifier) + "-" + std::to_string(geteuid()))).string();
  ::mkdir(folder.c_str(), 0700);
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return std::nullopt;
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
