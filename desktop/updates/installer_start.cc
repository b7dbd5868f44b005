#include "desktop/updates/installer_start.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/write_all.h"
#include "core/platform.h"

namespace velto {
namespace {

bool write_program(const std::string& path, std::string_view program) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd < 0) return false;
  bool written = write_all(fd, program);
  return ::close(fd) == 0 && written;
}

}  // namespace

bool start_installer(std::string_view program, const std::string& temp_root, ProgramLauncher& launcher) {
  std::string folder = temp_root + "/velto-update-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) return false;  // mode 0700
  const std::string path = folder + "/velto-installer";
  if (write_program(path, program) && launcher.launch({path, "--passive", "--update"})) return true;
  ::unlink(path.c_str());
  ::rmdir(folder.c_str());
  return false;
}

}  // namespace velto
