#include "desktop/window/window_commands.h"

#include <algorithm>
#include <climits>

#include "desktop/window/hit_regions.h"
#include "desktop/window/placement.h"

namespace velto {
namespace {

// The capture rectangle in physical screen pixels, or the shell's error.
struct CaptureRect {
  int32_t x = 0, y = 0;
  uint32_t width = 0, height = 0;
  std::string error;
};

CaptureRect capture_rect(CommandCall& call) {
  CaptureRect rect;
  ClickThroughWindow* window = call.shell().click_through_window();
  auto scale = window ? window->scale_factor() : std::nullopt;
  if (!scale) {
    rect.error = "The window's scale factor could not be read.";
    return rect;
  }
  auto origin = window->outer_position();
  if (!origin) {
    rect.error = "The window's position could not be read.";
    return rect;
  }
  auto args = call.args();
  // Sums stay in 64 bits and are clamped, so a far-off rectangle cannot wrap.
  auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  rect.x = clamp(int64_t{origin->first} + css_to_physical(args.number("left"), *scale));
  rect.y = clamp(int64_t{origin->second} + css_to_physical(args.number("top"), *scale));
  rect.width = static_cast<uint32_t>(css_to_physical(args.number("width"), *scale));
  rect.height = static_cast<uint32_t>(css_to_physical(args.number("height"), *scale));
  return rect;
}

}  // namespace

void add_window_commands(CommandTable& table, ScreenReader read_screen) {
  table.add({"hide_app", Runs::kMain, [](CommandCall& call) {
               hide_app(call.app());
               call.answer();
             }});
  table.add({"reset_position", Runs::kMain, [](CommandCall& call) {
               reset_position(call.app(), true);
               call.answer();
             }});
  table.add({"next_display", Runs::kMain, [](CommandCall& call) {
               if (Status failed = next_display(call.app())) call.fail(*failed);
               else call.answer();
             }});
  table.add({"set_hit_regions", Runs::kMain, [](CommandCall& call) {
               auto state = required_state(call.name(), "HitRegionState", call.app().hit_regions());
               std::vector<HitRegion> regions = call.args().hit_regions("regions");
               call.window_label();  // only a window's own page sets its regions
               set_hit_regions(call.shell().click_through_window(), *state, std::move(regions));
               call.answer();
             }});
  table.add({"capture_region", Runs::kTask, [read_screen](CommandCall& call) {
               bool tint = call.args().optional_boolean("tint").value_or(false);
               CaptureRect rect = capture_rect(call);
               if (!rect.error.empty()) return call.fail_text(rect.error);
               auto outcome = call.block_on([&] {
                 return snapshot_desktop_region(rect.x, rect.y, rect.width, rect.height, tint, read_screen);
               });
               if (!outcome) return call.fail_text("The desktop snapshot stopped unexpectedly.");
               if (outcome->ok) call.answer(outcome->text);
               else call.fail_text(outcome->text);
             }});
}

}  // namespace velto
