// The real program launcher: posix_spawn from an argv vector, in a new
// session so the program outlives us and never shares our terminal.
#ifndef VELTO_CORE_PROGRAM_LAUNCHER_H_
#define VELTO_CORE_PROGRAM_LAUNCHER_H_

#include <string>
#include <vector>

#include "core/platform.h"

namespace velto {

class SpawnProgramLauncher : public ProgramLauncher {
 public:
  // argv[0] without a slash is looked up on PATH. The child is reaped by a
  // detached thread, so finished programs leave no zombie behind.
  bool launch(const std::vector<std::string>& argv) override;
};

// The one launcher of the process.
ProgramLauncher& system_program_launcher();

}  // namespace velto

#endif  // VELTO_CORE_PROGRAM_LAUNCHER_H_
