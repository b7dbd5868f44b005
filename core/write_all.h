// Writing a whole buffer to a file descriptor, across short writes and
// interruptions.
#ifndef VELTO_CORE_WRITE_ALL_H_
#define VELTO_CORE_WRITE_ALL_H_

#include <string_view>

namespace velto {

// False when a write fails; errno then tells why (EIO when the file took
// nothing).
bool write_all(int fd, std::string_view bytes);

}  // namespace velto

#endif  // VELTO_CORE_WRITE_ALL_H_
