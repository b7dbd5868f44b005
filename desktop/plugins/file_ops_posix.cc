// The plugin file operations on POSIX calls.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "desktop/plugins/file_ops.h"

namespace velto::plugins {
namespace {

FsErrorKind kind_of(int errno_value) {
  switch (errno_value) {
    case ENOENT:
    case ENOTDIR:
      return FsErrorKind::kNotFound;
    case EACCES:
    case EPERM:
      return FsErrorKind::kPermissionDenied;
    case EEXIST:
      return FsErrorKind::kAlreadyExists;
    case EINVAL:
      return FsErrorKind::kInvalidInput;
    default:
      return FsErrorKind::kOther;
  }
}

FsError last_error() { return system_error(errno); }

// The path itself is not a folder (as opposed to a path below a file).
FsError not_a_folder() { return FsError{FsErrorKind::kInvalidInput, std::strerror(ENOTDIR)}; }

EntryInfo info_of(const struct stat& info) {
  EntryInfo entry;
  entry.mode = info.st_mode & 07777;
  if (S_ISREG(info.st_mode)) entry.kind = EntryKind::kFile;
  else if (S_ISDIR(info.st_mode)) entry.kind = EntryKind::kFolder;
  else if (S_ISLNK(info.st_mode)) entry.kind = EntryKind::kLink;
  return entry;
}

FsResult<std::string> read_regular(int fd, const std::string& path) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return last_error();
  if (!S_ISREG(info.st_mode)) return FsError{FsErrorKind::kInvalidInput, path + " is not a regular file."};
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return last_error();
    if (n == 0) return bytes;
    if (bytes.size() + static_cast<size_t>(n) > kMaxReadBytes) {
      std::string cap = std::to_string(kMaxReadBytes >> 20);
      return FsError{FsErrorKind::kInvalidData, path + " is larger than " + cap + " MiB."};
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

FsStatus make_folder(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return std::nullopt;
  int error = errno;
  struct stat info;
  if (error == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return std::nullopt;
  return system_error(error);
}

class PosixFileOps : public FileOps {
 public:
  FsResult<EntryInfo> status(const std::string& path) override {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return last_error();
    return info_of(info);
  }

  FsResult<EntryInfo> link_status(const std::string& path) override {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return last_error();
    return info_of(info);
  }

  // Never blocks: a FIFO or a device opens at once and is refused, being
  // no regular file; a file over the cap is refused once the cap is passed.
  FsResult<std::string> read(const std::string& path) override {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return last_error();
    FsResult<std::string> bytes = read_regular(fd, path);
    ::close(fd);
    return bytes;
  }

  FsResult<std::vector<std::string>> list(const std::string& folder) override {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) {
      struct stat info;
      if (errno == ENOTDIR && ::stat(folder.c_str(), &info) == 0) return not_a_folder();
      return last_error();
    }
    std::vector<std::string> names;
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(dir.get());
      if (!entry) break;
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(std::move(name));
    }
    if (errno != 0) return last_error();
    return names;
  }

  FsStatus create_folders(const std::string& path) override {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      if (path[slash - 1] == '/') continue;
      if (FsStatus failed = make_folder(path.substr(0, slash))) return failed;
    }
    return make_folder(path);
  }

  FsResult<FileHandle> create_new(const std::string& path) override {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return last_error();
    return fd;
  }

  FsStatus write(FileHandle file, std::string_view bytes) override {
    while (!bytes.empty()) {
      ssize_t n = ::write(file, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return last_error();
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return std::nullopt;
  }

  FsStatus flush(FileHandle file) override { return ::fsync(file) == 0 ? FsStatus() : last_error(); }
  FsStatus close(FileHandle file) override { return ::close(file) == 0 ? FsStatus() : last_error(); }

  FsStatus set_mode(const std::string& path, uint32_t mode) override {
    return ::chmod(path.c_str(), mode) == 0 ? FsStatus() : last_error();
  }

  FsStatus rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? FsStatus() : last_error();
  }

  FsStatus remove_file(const std::string& path) override {
    return ::unlink(path.c_str()) == 0 ? FsStatus() : last_error();
  }

  FsStatus remove_tree(const std::string& path) override {
    FsResult<EntryInfo> info = link_status(path);
    if (!info) return info.error();
    if (info.value().kind == EntryKind::kLink) return remove_file(path);
    if (info.value().kind != EntryKind::kFolder) return not_a_folder();
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error) return system_error(error.value());
    return std::nullopt;
  }
};

}  // namespace

FsError system_error(int errno_value) { return FsError{kind_of(errno_value), std::strerror(errno_value)}; }

FileOps& system_file_ops() {
  static PosixFileOps ops;
  return ops;
}

}  // namespace velto::plugins
