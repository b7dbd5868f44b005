// The folder picker: GTK's file chooser in folder mode, run on the main
// thread while the calling blocking thread waits for the answer.
#ifndef VELTO_SHELL_GTK_FOLDER_PICKER_H_
#define VELTO_SHELL_GTK_FOLDER_PICKER_H_

#include "core/shell_port.h"

namespace velto {

class GtkFolderPicker : public FolderPicker {
 public:
  // Never call from the main thread: it would wait for itself.
  FolderChoice pick_folder(const std::string& title, const std::optional<std::string>& start) override;
};

}  // namespace velto

#endif  // VELTO_SHELL_GTK_FOLDER_PICKER_H_
