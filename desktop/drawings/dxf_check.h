// The structural check a drawing passes before it is saved: group-code and
// value lines in pairs, balanced sections, a HEADER and an ENTITIES section
// and a final 0/EOF. It does not parse entities, handles or numbers.
#ifndef VELTO_DESKTOP_DRAWINGS_DXF_CHECK_H_
#define VELTO_DESKTOP_DRAWINGS_DXF_CHECK_H_

#include <cstddef>
#include <string_view>

namespace velto {

inline constexpr std::size_t kMaxDxfBytes = 20'000'000;

// True when `text` (the drawing as UTF-8) passes the check. No side effects.
bool is_valid_dxf(std::string_view text);

}  // namespace velto

#endif  // VELTO_DESKTOP_DRAWINGS_DXF_CHECK_H_
