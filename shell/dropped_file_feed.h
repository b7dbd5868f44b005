// The disk side of a dropped file's stream, without GLib: a thread of its
// own reads the opened file in large pieces and sends them down a local
// socket, whose buffer bounds how far it reads ahead (about a megabyte),
// so the page's reader never waits on the disk and never holds the file
// whole. After exactly the size at the drop comes one byte, the feed's
// word: kWhole when the file still is as it was at the drop, kChanged
// otherwise. A feed that cannot go on (the file cut short or unreadable)
// ends without its word. Once the reader's end is closed the feed ends
// too, closing the file, with at most one piece read in vain.
#ifndef VELTO_SHELL_DROPPED_FILE_FEED_H_
#define VELTO_SHELL_DROPPED_FILE_FEED_H_

#include <optional>

#include "shell/dropped_files.h"

namespace velto {

inline constexpr char kFeedWhole = 'Y';
inline constexpr char kFeedChanged = 'N';

// Starts feeding `file`, as it was at the drop (`version`), to the socket
// answered: the reader's end. Nothing when no socket or thread could be had.
std::optional<OwnedFd> start_file_feed(OwnedFd file, FileVersion version);

}  // namespace velto

#endif  // VELTO_SHELL_DROPPED_FILE_FEED_H_
