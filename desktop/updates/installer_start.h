// Putting a verified installer on disk and starting it.
#ifndef VELTO_DESKTOP_UPDATES_INSTALLER_START_H_
#define VELTO_DESKTOP_UPDATES_INSTALLER_START_H_

#include <string>
#include <string_view>

namespace velto {

class ProgramLauncher;

// Writes `program` into a new folder under `temp_root` that only this user
// can enter, as an executable of a fixed name, and starts it detached with
// "--passive --update". False when any step failed; what was written is
// then removed again.
bool start_installer(std::string_view program, const std::string& temp_root, ProgramLauncher& launcher);

}  // namespace velto

#endif  // VELTO_DESKTOP_UPDATES_INSTALLER_START_H_
