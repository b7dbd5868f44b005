#include "core/app_handle.h"

#include "core/desktop_state.h"
#include "desktop/updates/pending_update.h"

namespace velto {

void AppHandle::manage(std::shared_ptr<DesktopState> state) {
  std::lock_guard<std::mutex> lock(mutex_);
  desktop_state_ = std::move(state);
}

std::shared_ptr<DesktopState> AppHandle::desktop_state() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return desktop_state_;
}

void AppHandle::manage(std::shared_ptr<HitRegionState> state) {
  std::lock_guard<std::mutex> lock(mutex_);
  hit_regions_ = std::move(state);
}

std::shared_ptr<HitRegionState> AppHandle::hit_regions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hit_regions_;
}

void AppHandle::manage(std::shared_ptr<Pending> pending) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_ = std::move(pending);
}

std::shared_ptr<Pending> AppHandle::pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_;
}

ErrorRecord report_error(const AppHandle& app, std::string_view code, std::string_view message) {
  ErrorRecord record = new_error_record(code, message);
  if (auto state = app.desktop_state()) state->record_issue(record);
  return record;
}

}  // namespace velto
