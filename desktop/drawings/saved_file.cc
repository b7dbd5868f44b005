#include "desktop/drawings/saved_file.h"

#include <sys/stat.h>

namespace velto {

bool is_existing_file(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace velto
