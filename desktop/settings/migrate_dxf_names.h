// Gives drawings in the output folder's root whose names hold non-ASCII
// characters the safe names new drawings get.
#ifndef VELTO_DESKTOP_SETTINGS_MIGRATE_DXF_NAMES_H_
#define VELTO_DESKTOP_SETTINGS_MIGRATE_DXF_NAMES_H_

#include <string>

namespace velto {

// Best effort: nothing is reported and no entry is ever replaced.
void migrate_dxf_names(const std::string& folder);

}  // namespace velto

#endif  // VELTO_DESKTOP_SETTINGS_MIGRATE_DXF_NAMES_H_
