// The file check shared by the commands that act on a saved output.
#ifndef VELTO_DESKTOP_DRAWINGS_SAVED_FILE_H_
#define VELTO_DESKTOP_DRAWINGS_SAVED_FILE_H_

#include <string>

namespace velto {

// True for an existing regular file (after symbolic links); a folder, a
// device or a missing path is not one.
bool is_existing_file(const std::string& path);

}  // namespace velto

#endif  // VELTO_DESKTOP_DRAWINGS_SAVED_FILE_H_
