// Writing a file that another program may be reading: a temporary file
// beside it, flushed to the disk, then renamed over it.
#ifndef VELTO_DESKTOP_PLUGINS_SAFE_REPLACE_H_
#define VELTO_DESKTOP_PLUGINS_SAFE_REPLACE_H_

#include <string>
#include <string_view>

#include "desktop/plugins/file_ops.h"

namespace velto::plugins {

// "<process id>-<nanoseconds since 1970>", the unique part of the names of
// temporary files and of the recovery folder.
std::string process_time_stamp();

// The target with its extension (or, without one, nothing) replaced by
// "velto-<stamp>.tmp": acaddoc.lsp -> acaddoc.velto-<stamp>.tmp.
std::string temporary_path_for(const std::string& target, const std::string& stamp);

// Replaces or creates the target with exactly `bytes`, keeping an existing
// target's mode. Refuses a target that is not a regular file or is
// read-only; a failure leaves the target as it was and no temporary file.
FsStatus safe_replace(FileOps& ops, const std::string& target, std::string_view bytes);

}  // namespace velto::plugins

#endif  // VELTO_DESKTOP_PLUGINS_SAFE_REPLACE_H_
