// The program's run function: builds the application context on a thread
// of its own, assembles the shell with its facilities and hooks, and runs
// the event loop for the rest of the process's life.
#ifndef VELTO_CORE_RUN_H_
#define VELTO_CORE_RUN_H_

#include <functional>
#include <optional>

#include "config/app_context.h"

namespace velto {

// Returns only after a start-up failure report; the process then ends with 0.
void run();

// Runs `build` on a thread with an 8 MiB stack while the caller waits.
// Ends the process with exit code 101 when the thread cannot be created or
// `build` throws.
config::AppContext build_context_on_thread(const std::function<config::AppContext()>& build);

inline constexpr size_t kContextStackBytes = 8 * 1024 * 1024;

}  // namespace velto

#endif  // VELTO_CORE_RUN_H_
