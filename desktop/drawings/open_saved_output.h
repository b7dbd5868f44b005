// Command open_saved_output: a saved drawing opened for editing, in
// AutoCAD's launcher when it is installed, else with the default program.
#ifndef VELTO_DESKTOP_DRAWINGS_OPEN_SAVED_OUTPUT_H_
#define VELTO_DESKTOP_DRAWINGS_OPEN_SAVED_OUTPUT_H_

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/platform.h"
#include "core/result.h"
#include "desktop/drawings/blocking_step.h"

namespace velto {

class AppHandle;
struct DesktopState;

// AutoCAD's launcher lives only at this Windows path. Only an absolute path
// is ever looked at, so here the launcher is absent and the system opener
// is used; a file of this name in the working folder is never started.
inline constexpr const char* kAutoCadLauncherPath =
    "C:\\Program Files\\Common Files\\Autodesk Shared\\AcShellEx\\AcLauncher.exe";

struct OpenPrograms {
  SystemOpener& opener;
  ProgramLauncher& launcher;
  std::string launcher_path = kAutoCadLauncherPath;
};

using WaitFor = std::function<void(std::chrono::milliseconds)>;

// The pre-open step: gives a regular file without its owner write bit that
// bit back (the read-only attribute here), then tries up to 10 times, `wait`ing 80 ms after each failure, to open
// the file for reading and writing. Every failure is ignored.
void ensure_output_openable(const std::string& path, const WaitFor& wait = {});

// Null once a program was asked to open the drawing; "OUTPUT_NOT_FOUND",
// "OUTPUT_MISSING" or "OUTPUT_OPEN", all logged. The pre-open step runs
// through `run_blocking`; its outcome does not matter.
Result<nlohmann::ordered_json> open_saved_output(const AppHandle& app, DesktopState& state, std::string_view id,
                                                 const OpenPrograms& programs, const RunBlocking& run_blocking);

}  // namespace velto

#endif  // VELTO_DESKTOP_DRAWINGS_OPEN_SAVED_OUTPUT_H_
