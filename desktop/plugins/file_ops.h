// The file operations the plugin installers use, behind one interface so
// tests can record every change and make any single one of them fail.
#ifndef VELTO_DESKTOP_PLUGINS_FILE_OPS_H_
#define VELTO_DESKTOP_PLUGINS_FILE_OPS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace velto::plugins {

// Only the text reaches the user; callers tell apart "not found" alone.
enum class FsErrorKind { kNotFound, kPermissionDenied, kAlreadyExists, kInvalidInput, kInvalidData, kOther };

struct FsError {
  FsErrorKind kind = FsErrorKind::kOther;
  std::string text;
};

using FsStatus = std::optional<FsError>;
template <typename T>
using FsResult = Result<T, FsError>;

// The most a read takes in: far above any plugin file or acaddoc.lsp.
inline constexpr size_t kMaxReadBytes = size_t{16} << 20;

// The system's message for an errno value. A path below a regular file
// (ENOTDIR) counts as not found, as it does on the plugins' home system.
FsError system_error(int errno_value);

inline bool is_not_found(const FsError& error) { return error.kind == FsErrorKind::kNotFound; }

enum class EntryKind { kFile, kFolder, kLink, kOther };

struct EntryInfo {
  EntryKind kind = EntryKind::kOther;
  uint32_t mode = 0;  // permission bits; "read-only" is the owner write bit clear
};

// A handle of a file opened for writing by create_new.
using FileHandle = int;

class FileOps {
 public:
  virtual ~FileOps() = default;

  // Follows a link at the end of the path.
  virtual FsResult<EntryInfo> status(const std::string& path) = 0;
  // Does not follow a link at the end of the path.
  virtual FsResult<EntryInfo> link_status(const std::string& path) = 0;
  // A regular file's bytes (following a link at the end of the path), at
  // most kMaxReadBytes; anything else, such as a FIFO or a device, is
  // unreadable.
  virtual FsResult<std::string> read(const std::string& path) = 0;
  // Entry names in the order the system lists them, without "." and "..".
  virtual FsResult<std::vector<std::string>> list(const std::string& folder) = 0;

  // The folder and every missing parent.
  virtual FsStatus create_folders(const std::string& path) = 0;
  // Opens a new file for writing; fails when anything has that name.
  virtual FsResult<FileHandle> create_new(const std::string& path) = 0;
  virtual FsStatus write(FileHandle file, std::string_view bytes) = 0;
  // Flushes the file's data to the disk.
  virtual FsStatus flush(FileHandle file) = 0;
  // Releases the handle also when it fails.
  virtual FsStatus close(FileHandle file) = 0;
  virtual FsStatus set_mode(const std::string& path, uint32_t mode) = 0;
  // Replaces the target.
  virtual FsStatus rename(const std::string& from, const std::string& to) = 0;
  virtual FsStatus remove_file(const std::string& path) = 0;
  // A folder with everything in it, or a link itself. Refuses a regular
  // file, so a user's file of that name is never deleted by mistake.
  virtual FsStatus remove_tree(const std::string& path) = 0;
};

// Whether something is at the path (following a link at its end). Only
// "not found" means it is not; any other failure is the answer.
inline FsResult<bool> path_exists(FileOps& ops, const std::string& path) {
  FsResult<EntryInfo> info = ops.status(path);
  if (info) return true;
  if (is_not_found(info.error())) return false;
  return info.error();
}

// The operations of this system.
FileOps& system_file_ops();

}  // namespace velto::plugins

#endif  // VELTO_DESKTOP_PLUGINS_FILE_OPS_H_
