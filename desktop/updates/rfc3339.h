// The internet date-time form of release manifests.
#ifndef VELTO_DESKTOP_UPDATES_RFC3339_H_
#define VELTO_DESKTOP_UPDATES_RFC3339_H_

#include <string_view>

namespace velto {

// "2026-12-13T10:00:00Z", "2026-12-13t10:00:00.5+01:00": a real calendar
// date, a time up to a leap second, and "Z" or a numeric offset.
bool is_rfc3339_date_time(std::string_view text);

}  // namespace velto

#endif  // VELTO_DESKTOP_UPDATES_RFC3339_H_
