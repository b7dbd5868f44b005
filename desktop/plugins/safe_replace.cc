#include "desktop/plugins/safe_replace.h"

#include <sys/stat.h>
#include <unistd.h>

#include "core/clock.h"

namespace velto::plugins {
namespace {

// Writes, flushes and closes a newly created file; the handle is released
// whatever happens.
FsStatus fill(FileOps& ops, FileHandle file, std::string_view bytes) {
  FsStatus failed = ops.write(file, bytes);
  if (!failed) failed = ops.flush(file);
  FsStatus closed = ops.close(file);
  return failed ? failed : closed;
}

// Whether the target exists, and its mode when it does.
FsResult<std::optional<uint32_t>> existing_mode(FileOps& ops, const std::string& target) {
  FsResult<EntryInfo> info = ops.link_status(target);
  if (!info) {
    if (is_not_found(info.error())) return std::optional<uint32_t>();
    return info.error();
  }
  if (info.value().kind != EntryKind::kFile)
    return FsError{FsErrorKind::kInvalidInput, "The target is not a regular file."};
  if ((info.value().mode & S_IWUSR) == 0)
    return FsError{FsErrorKind::kPermissionDenied, "The target file is read-only."};
  return std::optional<uint32_t>(info.value().mode);
}

}  // namespace

std::string process_time_stamp() { return std::to_string(::getpid()) + "-" + std::to_string(now_nanos()); }

std::string temporary_path_for(const std::string& target, const std::string& stamp) {
  size_t name_start = target.rfind('/') + 1;  // 0 without a slash
  size_t dot = target.rfind('.');
  std::string stem = target;
  if (dot != std::string::npos && dot > name_start) stem.resize(dot);
  return stem + ".velto-" + stamp + ".tmp";
}

FsStatus safe_replace(FileOps& ops, const std::string& target, std::string_view bytes) {
  FsResult<std::optional<uint32_t>> mode = existing_mode(ops, target);
  if (!mode) return mode.error();
  std::string temporary = temporary_path_for(target, process_time_stamp());
  FsResult<FileHandle> file = ops.create_new(temporary);
  if (!file) return file.error();
  FsStatus failed = fill(ops, file.value(), bytes);
  if (!failed && mode.value()) failed = ops.set_mode(temporary, *mode.value());
  if (!failed) failed = ops.rename(temporary, target);
  if (failed) ops.remove_file(temporary);
  return failed;
}

}  // namespace velto::plugins
