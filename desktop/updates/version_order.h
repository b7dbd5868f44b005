// Release versions as the update service writes them, and their order.
#ifndef VELTO_DESKTOP_UPDATES_VERSION_ORDER_H_
#define VELTO_DESKTOP_UPDATES_VERSION_ORDER_H_

#include <optional>
#include <string>
#include <string_view>

#include "config/app_config.h"

namespace velto {

using config::SemanticVersion;

// A semantic version after any leading "v" characters ("v0.1.51").
std::optional<SemanticVersion> parse_release_version(std::string_view text);

// Negative, zero or positive as `a` orders before, with or after `b`:
// numbers, then the pre-release part (none is greater), then the build
// metadata, identifier by identifier as the pre-release part (none is
// smaller), so a rebuild with greater metadata is offered as newer.
int compare_versions(const SemanticVersion& a, const SemanticVersion& b);

// major.minor.patch[-pre][+build]
std::string version_text(const SemanticVersion& version);

}  // namespace velto

#endif  // VELTO_DESKTOP_UPDATES_VERSION_ORDER_H_
