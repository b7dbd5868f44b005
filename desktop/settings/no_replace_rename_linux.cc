#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

#include "desktop/settings/no_replace_rename.h"

namespace velto {

int rename_no_replace(const std::string& from, const std::string& to) {
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

}  // namespace velto
