// What a downloaded update is, told by its first bytes: on this system an
// installer is a program (ELF or a "#!" script), or a ZIP archive holding
// exactly one.
#ifndef VELTO_DESKTOP_UPDATES_INSTALLER_FILE_H_
#define VELTO_DESKTOP_UPDATES_INSTALLER_FILE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velto {

enum class InstallerKind { kProgram, kZip, kUnknown };

InstallerKind installer_kind(std::string_view bytes);

// The program to run: the download itself, or the one program inside its
// ZIP archive; nothing for any other download.
std::optional<std::string> installer_program(std::string download, size_t max_size);

}  // namespace velto

#endif  // VELTO_DESKTOP_UPDATES_INSTALLER_FILE_H_
