#include "desktop/drawings/read_output_dxf.h"

#include "core/app_handle.h"
#include "core/desktop_state.h"
#include "desktop/drawings/saved_file.h"
#include "desktop/output_history.h"
#include "desktop/settings/state_file.h"
#include "desktop/settings/utf8.h"

namespace velto {

Result<nlohmann::ordered_json> read_output_dxf(const AppHandle& app, DesktopState& state, std::string_view id) {
  auto path = find_saved_output(state, id);
  if (!path) return report_error(app, "OUTPUT_NOT_FOUND", "This drawing is not in Velto's output history.");
  if (!is_existing_file(*path)) return report_error(app, "OUTPUT_MISSING", "This drawing was moved or deleted.");
  FileRead read = read_whole_file(*path);
  if (read.outcome != FileRead::Outcome::kRead || !is_valid_utf8(read.bytes))
    return report_error(app, "OUTPUT_READ", "This drawing preview could not be read from disk.");
  return nlohmann::ordered_json(std::move(read.bytes));
}

}  // namespace velto
