#include "desktop/window/layout_watch.h"

#include <cstdio>

#include "core/app_handle.h"
#include "core/desktop_state.h"
#include "desktop/window/placement.h"

namespace velto {

std::string layout_signature(const std::optional<std::vector<Monitor>>& monitors) {
  if (!monitors) return "";
  std::string text = std::to_string(monitors->size()) + ";";
  auto rect = [](const Rect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "x" +
           std::to_string(r.height);
  };
  for (const Monitor& m : *monitors) {
    char scale[32];
    std::snprintf(scale, sizeof scale, "%.17g", m.scale);
    // The name's length keeps names holding separators unambiguous.
    std::string name = m.name ? std::to_string(m.name->size()) + ":" + *m.name : "-";
    text += name + "|" + rect(m.bounds) + "|" + rect(m.work_area) + "|" + scale + ";";
  }
  return text;
}

bool LayoutWatch::pass(const std::string& signature, uint64_t now_millis) {
  uint64_t whole_seconds = now_millis >= previous_millis_ ? (now_millis - previous_millis_) / 1000 : 0;
  previous_millis_ = now_millis;
  bool replace = !previous_.empty() && (signature != previous_ || whole_seconds >= 16);
  previous_ = signature;
  return replace;
}

void layout_watch_loop(const AppHandle& app, const LayoutWatchHooks& hooks) {
  LayoutWatch watch(hooks.boot_millis());
  for (;;) {
    hooks.sleep_two_seconds();
    if (auto state = app.desktop_state(); state && state->stop) return;
    auto monitors = hooks.read_monitors();
    if (!monitors) return;
    if (watch.pass(layout_signature(*monitors), hooks.boot_millis()) && app.shell())
      app.shell()->run_on_main([&app] { reset_position(app, false); });
  }
}

}  // namespace velto
