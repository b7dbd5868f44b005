// Putting files back after a failed change, and saying how far that worked.
#ifndef VELTO_DESKTOP_PLUGINS_ROLLBACK_H_
#define VELTO_DESKTOP_PLUGINS_ROLLBACK_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/plugins/embedded_plugin_files.h"
#include "desktop/plugins/file_ops.h"

namespace velto::plugins {

// (relative name, previous bytes or nothing when the file did not exist),
// in table order.
using Snapshot = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The bundle's table files as they are now; the first read failure other
// than "not found" is the answer.
FsResult<Snapshot> snapshot_bundle_files(FileOps& ops, const std::string& bundle, PluginFileTable table);

// Puts the bundle back: removes it entirely when it did not exist before,
// else rewrites each snapshot file that differs (deleting those that were
// absent). Tries every file; the one error lists every failure.
FsStatus restore_file_set(FileOps& ops, const std::string& bundle, bool existed, const Snapshot& snapshot);

// Makes `path` hold `original` again (deletes it for nothing), writing only
// when it differs. With `make_parent` the missing parent folders come first.
FsStatus put_back_file(FileOps& ops, const std::string& path, const std::optional<std::string>& original,
                       bool make_parent);

// Collects "path: text" failures of a put-back that goes on after each.
class FailureList {
 public:
  void add(const std::string& path, const FsStatus& failure);
  // Nothing when nothing failed; else one error joining them with "; ".
  FsStatus outcome() const;

 private:
  std::vector<std::string> texts_;
};

// E's text, then "<label> restored." or "<label> could not be fully
// restored: <X>. Do not assume the previous state was recovered."
FsError rollback_report(const FsError& error, std::string_view label, const FsStatus& outcome);

}  // namespace velto::plugins

#endif  // VELTO_DESKTOP_PLUGINS_ROLLBACK_H_
