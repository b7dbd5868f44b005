// Saving a downloaded model into the output folder's "3D" subfolder, with
// its OBJ export and a history record.
#ifndef VELTO_DESKTOP_MODEL_OUTPUT_SAVE_GLB_H_
#define VELTO_DESKTOP_MODEL_OUTPUT_SAVE_GLB_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.h"
#include "desktop/drawings/blocking_step.h"

namespace velto {

class AppHandle;
struct DesktopState;

// The Base64 length of the largest model (128 MiB).
inline constexpr std::size_t kMaxGlbBase64Length = 178956972;

// The blocking body: checks, writes "<stem>.glb" (or "<stem>-<n>.glb",
// n up to 99) exclusively and flushed, exports it to OBJ beside it (a
// failed export is ignored) and records it in the history. Answers the
// saved file's name.
Result<std::string> save_glb_output(const AppHandle& app, DesktopState& state, std::string_view name,
                                    std::string_view encoded);

// The save_glb command: the body on the blocking pool; "OUTPUT_TASK" when
// it does not finish.
Result<std::string> save_glb(const AppHandle& app, DesktopState& state, std::string_view name,
                             std::string_view encoded, const RunBlocking& run_blocking);

}  // namespace velto

#endif  // VELTO_DESKTOP_MODEL_OUTPUT_SAVE_GLB_H_
