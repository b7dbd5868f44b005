// The page's permission set: which of the shell's built-in operations the
// page may run. The program's own commands are not in it; the dispatcher
// serves them. Everything not admitted here is refused.
#ifndef VELTO_CONFIG_PERMISSIONS_H_
#define VELTO_CONFIG_PERMISSIONS_H_

#include <span>
#include <string_view>

namespace velto::config {

// An operation is named "<area>|<operation>", e.g. "event|listen".
struct AdmittedArea {
  std::string_view area;
  std::span<const std::string_view> operations;
};

// The shell core's default set: 92 operations in nine areas.
std::span<const AdmittedArea> admitted_areas();

// The one grant: window "main", our own page's origin.
inline constexpr std::string_view kGrantWindow = "main";

// True when `operation` is admitted for a call from the window labelled
// `window_label` whose page has the origin `page_origin` (exact matches).
bool admits(std::string_view operation, std::string_view window_label, std::string_view page_origin);

}  // namespace velto::config

#endif  // VELTO_CONFIG_PERMISSIONS_H_
