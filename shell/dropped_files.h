// Files dropped on window "main" from another program, without GTK: the
// local paths of a text/uri-list, the addresses under which the page reads
// them, and the opening of one file under the picked-file limit.
#ifndef VELTO_SHELL_DROPPED_FILES_H_
#define VELTO_SHELL_DROPPED_FILES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

// The page refuses a bigger image before it sends or decodes it, so a
// dropped file is never handed out beyond it.
inline constexpr std::uint64_t kDroppedFileMaxBytes = 20'000'000;

// The paths of the file: URIs of a text/uri-list, in order, each once;
// comments and URIs that name no local file (local_path_from_file_uri)
// are skipped.
std::vector<std::string> local_paths_from_uri_list(std::string_view list);

// An open file descriptor, closed with its holder.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd();
  OwnedFd(OwnedFd&& other) noexcept : fd_(other.release()) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept;
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

struct DroppedOpen {
  enum class Outcome { kOpened, kNotRegular, kTooLarge, kUnreadable };
  Outcome outcome = Outcome::kUnreadable;
  OwnedFd file;            // with kOpened
  std::uint64_t size = 0;  // with kOpened
};

// Opens a dropped file for reading when it is, now, a regular file of at
// most `max_bytes` bytes; nothing of it is read.
DroppedOpen open_dropped_file(const std::string& path, std::uint64_t max_bytes);

// The page's status for a file that could not be opened: 413 past the
// limit, 404 for one gone or no longer a regular file.
int dropped_file_status(DroppedOpen::Outcome outcome);

// The paths of the latest drop, under addresses of the page's origin that
// hold a key made for that drop: the page may read them as often as its
// runs need, until the next drop replaces them. Main thread.
class DropHandout {
 public:
  static constexpr std::string_view kPrefix = "/.velto-drop/";

  // Keeps `paths` under `key`; answers their addresses, in order.
  std::vector<std::string> hand_out(std::string key, std::vector<std::string> paths);
  // The path an address of the latest drop names; nothing for any other.
  std::optional<std::string> path_of(std::string_view address) const;

 private:
  std::string key_;
  std::vector<std::string> paths_;
};

}  // namespace velto

#endif  // VELTO_SHELL_DROPPED_FILES_H_
