// Handing a saved output back to the page, and showing it in the file
// manager.
#ifndef VELTO_DESKTOP_MODEL_OUTPUT_OUTPUT_READBACK_H_
#define VELTO_DESKTOP_MODEL_OUTPUT_OUTPUT_READBACK_H_

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace velto {

class AppHandle;
class SystemOpener;
struct DesktopState;

// The read_output_glb command: the whole file of the history record `id`
// in Base64. "OUTPUT_NOT_FOUND", "OUTPUT_MISSING" or "OUTPUT_READ", each
// reported.
Result<std::string> read_output_glb(const AppHandle& app, DesktopState& state, std::string_view id);

// The reveal_output_folder command (answers null): shows the record's file
// selected in its folder; without a usable record, opens the output folder.
// "FOLDER_OPEN" and "FOLDER_UNAVAILABLE" are reported; the output folder's
// own errors are answered as they are.
Status reveal_output_folder(const AppHandle& app, DesktopState& state, SystemOpener& opener,
                            const std::optional<std::string>& id);

}  // namespace velto

#endif  // VELTO_DESKTOP_MODEL_OUTPUT_OUTPUT_READBACK_H_
