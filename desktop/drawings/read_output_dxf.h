// Command read_output_dxf: a saved drawing's text, for its preview.
#ifndef VELTO_DESKTOP_DRAWINGS_READ_OUTPUT_DXF_H_
#define VELTO_DESKTOP_DRAWINGS_READ_OUTPUT_DXF_H_

#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace velto {

class AppHandle;
struct DesktopState;

// The whole file of the history record `id` as a JSON string, unchanged.
// "OUTPUT_NOT_FOUND", "OUTPUT_MISSING" or "OUTPUT_READ", all logged.
Result<nlohmann::ordered_json> read_output_dxf(const AppHandle& app, DesktopState& state, std::string_view id);

}  // namespace velto

#endif  // VELTO_DESKTOP_DRAWINGS_READ_OUTPUT_DXF_H_
