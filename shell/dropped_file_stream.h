// The stream under which the page reads a dropped file: the file is read in
// the pieces its reader asks for, so no more of it than one piece is ever
// held here. It gives exactly the `size` bytes the file had when it was
// opened, the length the page was told, and fails when the file holds more
// or fewer than that by the time they are read: a file changed while read
// is never handed out as an image.
#ifndef VELTO_SHELL_DROPPED_FILE_STREAM_H_
#define VELTO_SHELL_DROPPED_FILE_STREAM_H_

#include <cstdint>

#include "shell/dropped_files.h"

typedef struct _GInputStream GInputStream;

namespace velto {

// A new stream that owns `file` and closes it with itself; `version` is the
// file's at the drop.
GInputStream* dropped_file_stream_new(OwnedFd file, FileVersion version);

}  // namespace velto

#endif  // VELTO_SHELL_DROPPED_FILE_STREAM_H_
