// Writing a whole buffer to a file descriptor.
#ifndef VELTO_CORE_FD_WRITE_H_
#define VELTO_CORE_FD_WRITE_H_

#include <string_view>

namespace velto {

// Writes every byte, going on after interruptions and short writes; false
// on an error or when the descriptor takes nothing more.
bool write_all(int fd, std::string_view bytes);

}  // namespace velto

#endif  // VELTO_CORE_FD_WRITE_H_
