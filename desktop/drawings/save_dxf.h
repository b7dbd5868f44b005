// Saving a drawing the page made: the check, the "2D" folder, a unique
// file name, the write with flush, and the history record.
#ifndef VELTO_DESKTOP_DRAWINGS_SAVE_DXF_H_
#define VELTO_DESKTOP_DRAWINGS_SAVE_DXF_H_

#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "desktop/drawings/blocking_step.h"
#include "desktop/output_history.h"

namespace velto {

class AppHandle;
struct DesktopState;

inline constexpr const char* kDrawingsFolderName = "2D";
// stem.dxf, then stem-1.dxf up to stem-99.dxf.
inline constexpr int kDrawingNameAttempts = 100;

// The blocking body. `name` is the source image's file name and only gives
// the stem; `content` is written byte for byte.
Result<SavedOutput> save_dxf_output(const AppHandle& app, DesktopState& state, std::string_view name,
                                    std::string_view content);

// Command save_dxf: the body on a blocking thread, answered in wire form;
// "OUTPUT_TASK" when that step ends without a result.
Result<nlohmann::ordered_json> save_dxf(const AppHandle& app, DesktopState& state, std::string_view name,
                                        std::string_view content, const RunBlocking& run_blocking);

}  // namespace velto

#endif  // VELTO_DESKTOP_DRAWINGS_SAVE_DXF_H_
