// How a command body hands a step to the blocking pool of the task runtime
// without knowing the runtime: the dispatcher passes its own runner.
#ifndef VELTO_DESKTOP_DRAWINGS_BLOCKING_STEP_H_
#define VELTO_DESKTOP_DRAWINGS_BLOCKING_STEP_H_

#include <functional>

namespace velto {

// Runs `step` on a blocking thread and waits for it; it never returns while
// the step still runs, so the step may use the caller's locals. False when
// the step ended without finishing: it threw, was dropped or never started.
using RunBlocking = std::function<bool(std::function<void()> step)>;

}  // namespace velto

#endif  // VELTO_DESKTOP_DRAWINGS_BLOCKING_STEP_H_
