// The system opener of the desktop: GIO's default handler for a file URI,
// and the file manager's ShowItems over D-Bus to reveal a file.
#ifndef VELTO_SHELL_OPENER_GIO_H_
#define VELTO_SHELL_OPENER_GIO_H_

#include <string>

#include "core/platform.h"

namespace velto {

// Any thread: it touches no GTK object.
class GioSystemOpener : public SystemOpener {
 public:
  // GIO's default program for the type, else the first one listed for it.
  bool open_path(const std::string& path) override;
  // Asks the file manager to select the file and answers at once; its
  // answer arrives on the main loop, and when it refuses, the file's folder
  // opens instead. Without a session bus the folder opens now.
  bool reveal_path(const std::string& path) override;
};

}  // namespace velto

#endif  // VELTO_SHELL_OPENER_GIO_H_
