// The stream under which the page reads a dropped file: a feed reads the
// file ahead on a thread of its own (dropped_file_feed.h), so about a
// megabyte of it at most is held here and no read of the stream waits on
// the disk. The stream is pollable: its asynchronous reads wait in the
// reader's main loop, each a short read of what the feed has sent. It gives
// exactly the size the file had at the drop, the length the page was told,
// and fails when the file was cut short, grew or was written over by the
// time the last byte was read: a file changed while read is never handed
// out as an image.
#ifndef VELTO_SHELL_DROPPED_FILE_STREAM_H_
#define VELTO_SHELL_DROPPED_FILE_STREAM_H_

#include <cstdint>

#include "shell/dropped_files.h"

typedef struct _GInputStream GInputStream;

namespace velto {

// A new stream of `file`, as it was at the drop (`version`); the file is
// closed once the stream is, or is gone. Null when its feed cannot start.
GInputStream* dropped_file_stream_new(OwnedFd file, FileVersion version);

}  // namespace velto

#endif  // VELTO_SHELL_DROPPED_FILE_STREAM_H_
