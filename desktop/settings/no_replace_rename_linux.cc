#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "desktop/settings/no_replace_rename.h"

namespace velto {
namespace {

// Some file systems (NFS, eCryptfs homes) refuse the flag: a hard link
// never replaces its target either, and the old name then goes.
int link_then_unlink(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  if (::unlink(from.c_str()) != 0) {
    int error = errno;
    ::unlink(to.c_str());  // one name, as a rename leaves it
    return error;
  }
  return 0;
}

}  // namespace

int rename_no_replace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int error = errno;
  if (error == EINVAL || error == ENOSYS) return link_then_unlink(from, to);
  return error;
}

}  // namespace velto
