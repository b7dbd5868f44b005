// The platform services that command bodies are given by the program.
#ifndef VELTO_CORE_COMMAND_SERVICES_H_
#define VELTO_CORE_COMMAND_SERVICES_H_

#include "core/platform.h"

namespace velto {

struct CommandServices {
  SystemOpener& opener;
  ProgramLauncher& launcher;
};

}  // namespace velto

#endif  // VELTO_CORE_COMMAND_SERVICES_H_
