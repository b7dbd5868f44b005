#include "desktop/drawings/open_saved_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "core/app_handle.h"
#include "core/desktop_state.h"
#include "desktop/drawings/saved_file.h"
#include "desktop/output_history.h"

namespace velto {
namespace {

constexpr int kOpenAttempts = 10;
constexpr std::chrono::milliseconds kOpenRetryDelay{80};

// O_NONBLOCK: a fifo put in the file's place must not hang the step.
constexpr int kProbeFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

void clear_read_only(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | kProbeFlags);
  if (fd < 0) return;
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0)
    ::fchmod(fd, (info.st_mode & 07777) | S_IWUSR);
  ::close(fd);
}

bool launcher_present(const std::string& path) { return !path.empty() && path.front() == '/' && is_existing_file(path); }

}  // namespace

void ensure_output_openable(const std::string& path, const WaitFor& wait) {
  clear_read_only(path);
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    int fd = ::open(path.c_str(), O_RDWR | kProbeFlags);
    if (fd >= 0) {
      ::close(fd);
      return;
    }
    if (wait) {
      wait(kOpenRetryDelay);
    } else {
      std::this_thread::sleep_for(kOpenRetryDelay);
    }
  }
}

Result<nlohmann::ordered_json> open_saved_output(const AppHandle& app, DesktopState& state, std::string_view id,
                                                 const OpenPrograms& programs, const RunBlocking& run_blocking) {
  auto path = find_saved_output(state, id);
  if (!path)
    return report_error(app, "OUTPUT_NOT_FOUND",
                        "This drawing is not in Velto's output history. Open its folder manually.");
  if (!is_existing_file(*path))
    return report_error(app, "OUTPUT_MISSING",
                        "This drawing was moved or deleted. Open its original folder or convert the image again.");
  run_blocking([&] { ensure_output_openable(*path); });

  if (launcher_present(programs.launcher_path) && programs.launcher.launch({programs.launcher_path, "/O", *path}))
    return nlohmann::ordered_json(nullptr);
  if (programs.opener.open_path(*path)) return nlohmann::ordered_json(nullptr);
  return report_error(app, "OUTPUT_OPEN",
                      "The drawing could not be opened. Install an application that supports DXF, or open it from "
                      "the output folder.");
}

}  // namespace velto
