// The running application's handle: the managed state that commands,
// handlers and threads look up. Slots are filled once, during setup.
#ifndef VELTO_CORE_APP_HANDLE_H_
#define VELTO_CORE_APP_HANDLE_H_

#include <memory>
#include <mutex>
#include <string_view>

#include "core/error_record.h"

namespace velto {

struct DesktopState;
struct HitRegionState;
struct Pending;
class ShellPort;

class AppHandle {
 public:
  explicit AppHandle(ShellPort* shell = nullptr) : shell_(shell) {}

  // The shell's services; null in tests that need none. Set before any
  // handler or command runs, never changed afterwards.
  ShellPort* shell() const { return shell_; }

  void manage(std::shared_ptr<DesktopState> state);
  // Null until setup registered it.
  std::shared_ptr<DesktopState> desktop_state() const;

  void manage(std::shared_ptr<HitRegionState> state);
  std::shared_ptr<HitRegionState> hit_regions() const;

  void manage(std::shared_ptr<Pending> pending);
  std::shared_ptr<Pending> pending() const;

 private:
  ShellPort* const shell_;
  mutable std::mutex mutex_;
  std::shared_ptr<DesktopState> desktop_state_;
  std::shared_ptr<HitRegionState> hit_regions_;
  std::shared_ptr<Pending> pending_;
};

// Makes a record and keeps a copy in the issue log once DesktopState exists.
ErrorRecord report_error(const AppHandle& app, std::string_view code, std::string_view message);

}  // namespace velto

#endif  // VELTO_CORE_APP_HANDLE_H_
