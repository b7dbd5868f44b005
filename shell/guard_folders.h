// Where the single-instance guard works: the folders of its locks and of
// its socket.
#ifndef VELTO_SHELL_GUARD_FOLDERS_H_
#define VELTO_SHELL_GUARD_FOLDERS_H_

#include <optional>
#include <string>
#include <vector>

namespace velto {

struct GuardFolders {
  std::vector<std::string> locks;  // in their order of preference
  std::string socket;
  std::string stand_in;  // also locked where the config folder cannot be
};

// The lock lives beside the state files it protects, in the config folder,
// and also in the runtime folder, which holds it alone when no lock can be
// made in the config folder (one that refuses new files, or cannot be
// created: the setup step then ends the start with exit code 101, without
// a message box). Such an instance also locks the runtime folder of a start
// without XDG_RUNTIME_DIR (a private folder of the temporary folder), so a
// later start from a shell, which may lock the config folder by then,
// still meets it there. The socket is in the runtime folder.
GuardFolders guard_folders(const std::optional<std::string>& config_folder);

}  // namespace velto

#endif  // VELTO_SHELL_GUARD_FOLDERS_H_
