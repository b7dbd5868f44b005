// The platform services that command bodies are given by the program.
#ifndef VELTO_CORE_COMMAND_SERVICES_H_
#define VELTO_CORE_COMMAND_SERVICES_H_

#include "core/platform.h"
#include "desktop/window/capture.h"

namespace velto {

struct CommandServices {
  SystemOpener& opener;
  ProgramLauncher& launcher;
  ScreenReader read_screen;
};

}  // namespace velto

#endif  // VELTO_CORE_COMMAND_SERVICES_H_
