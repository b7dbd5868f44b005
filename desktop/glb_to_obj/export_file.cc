#include "desktop/glb_to_obj/export_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "core/write_all.h"

namespace velto {
namespace {

constexpr uint64_t kMaxReadSize = uint64_t{1} << 32;

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closing can be the first place a write failure shows.
  bool close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

}  // namespace

std::string describe_error(int error) { return std::generic_category().message(error); }

std::string read_file_bytes(const std::string& path, std::string& bytes) {
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return describe_error(errno);
  struct stat info;
  if (::fstat(file.get(), &info) != 0) return describe_error(errno);
  if (S_ISDIR(info.st_mode)) return describe_error(EISDIR);
  if (static_cast<uint64_t>(info.st_size) > kMaxReadSize) return describe_error(EFBIG);
  bytes.clear();
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char chunk[1 << 16];
  for (;;) {
    ssize_t n = ::read(file.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return describe_error(errno);
    if (n == 0) return "";
    if (bytes.size() + static_cast<std::size_t>(n) > kMaxReadSize) return describe_error(EFBIG);
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
}

std::string write_file_bytes(const std::string& path, std::string_view bytes) {
  Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (file.get() < 0) return describe_error(errno);
  if (!write_all(file.get(), bytes)) return describe_error(errno);
  if (!file.close()) return describe_error(errno);
  return "";
}

BufferedFile::~BufferedFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::string BufferedFile::create(const std::string& path) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) return describe_error(errno);
  buffer_.reserve(kFlushSize + 4096);
  return "";
}

std::string BufferedFile::flush() {
  const bool ok = write_all(fd_, buffer_);
  buffer_.clear();
  return ok ? "" : describe_error(errno);
}

std::string BufferedFile::finish() {
  std::string failure = flush();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && failure.empty()) failure = describe_error(errno);
  return failure;
}

}  // namespace velto
