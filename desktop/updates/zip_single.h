// Taking the one file out of a ZIP archive, as update installers are
// sometimes packed. The archive's own names are never used as paths.
#ifndef VELTO_DESKTOP_UPDATES_ZIP_SINGLE_H_
#define VELTO_DESKTOP_UPDATES_ZIP_SINGLE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velto {

// The content of the archive's only file (folder entries aside). Nothing
// when it holds no file or several, when the file is encrypted, ZIP64,
// neither stored nor deflated, larger than `max_size`, damaged or fails
// its CRC-32.
std::optional<std::string> read_single_zip_file(std::string_view archive, size_t max_size);

}  // namespace velto

#endif  // VELTO_DESKTOP_UPDATES_ZIP_SINGLE_H_
