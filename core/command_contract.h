// The 24 command names of the page ⇄ native contract and how each runs.
#ifndef VELTO_CORE_COMMAND_CONTRACT_H_
#define VELTO_CORE_COMMAND_CONTRACT_H_

#include <span>
#include <string_view>

#include "core/command_services.h"
#include "core/dispatcher.h"

namespace velto {

struct ContractCommand {
  std::string_view name;
  Runs runs;
};

std::span<const ContractCommand> command_contract();

// The program's command table: every area's commands. A name outside the
// contract has no row, so it is "not found".
CommandTable program_commands(const CommandServices& services);

}  // namespace velto

#endif  // VELTO_CORE_COMMAND_CONTRACT_H_
