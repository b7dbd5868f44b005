// The single-instance guard as a shell facility: a second start hands over
// and ends with exit code 0; the running instance hears it on its loop.
#ifndef VELTO_SHELL_INSTANCE_FACILITY_H_
#define VELTO_SHELL_INSTANCE_FACILITY_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/desktop_shell.h"
#include "shell/guard_folders.h"
#include "shell/single_instance.h"

namespace velto {

class InstanceFacility : public ShellFacility {
 public:
  // `on_second_start` runs on the main thread for every hand-over.
  InstanceFacility(GuardFolders folders, std::string identifier, std::function<void()> on_second_start);
  std::optional<std::string> initialise() override;
  // After initialise: whether this instance holds the lock in `folder`, so
  // no other instance works there.
  bool holds_lock_in(const std::string& folder) const { return guard_ && guard_->holds_lock_in(folder); }

 private:
  GuardFolders folders_;
  std::string identifier_;
  std::function<void()> on_second_start_;
  std::unique_ptr<SingleInstance> guard_;
};

// The command-line arguments of this process after the program name.
std::vector<std::string> own_arguments();

}  // namespace velto

#endif  // VELTO_SHELL_INSTANCE_FACILITY_H_
