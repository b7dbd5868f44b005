#include "core/shell_events.h"

#include "desktop/window/placement.h"

namespace velto {

void handle_second_instance(const AppHandle& app) { show_main_window(app); }

void handle_window_event(const AppHandle& app, const WindowEvent& event) {
  if (event.kind == WindowEvent::Kind::kScaleFactorChanged) handle_scale_factor_changed(app);
}

}  // namespace velto
