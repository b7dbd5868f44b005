// The stream under which the page reads a dropped file: the file is read in
// the pieces its reader asks for, so no more of it than one piece is ever
// held here, and the stream fails once more than `max_bytes` came (a file
// that grows while the page reads it is never handed out past the limit).
#ifndef VELTO_SHELL_DROPPED_FILE_STREAM_H_
#define VELTO_SHELL_DROPPED_FILE_STREAM_H_

#include <cstdint>

#include "shell/dropped_files.h"

typedef struct _GInputStream GInputStream;

namespace velto {

// A new stream that owns `file` and closes it with itself.
GInputStream* dropped_file_stream_new(OwnedFd file, std::uint64_t max_bytes);

}  // namespace velto

#endif  // VELTO_SHELL_DROPPED_FILE_STREAM_H_
