// Files dropped on window "main" from another program, without GTK: the
// local paths of a text/uri-list, the addresses under which the page reads
// them while it holds them, and the opening of the very file that was dropped.
#ifndef VELTO_SHELL_DROPPED_FILES_H_
#define VELTO_SHELL_DROPPED_FILES_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

// The paths of the file: URIs of a text/uri-list, in order, each once;
// comments and URIs that name no local file (local_path_from_file_uri)
// are skipped.
std::vector<std::string> local_paths_from_uri_list(std::string_view list);

// What tells a file rewritten in place from the same file as it was: its
// size and its modification time, to the nanosecond.
struct FileVersion {
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  bool operator==(const FileVersion&) const = default;
};

FileVersion version_of(const struct stat& info);

// A dropped file as it was at the drop: its path (a link is followed), the
// file that path named then and that file's version.
struct DroppedFile {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  FileVersion version;
  bool operator==(const DroppedFile&) const = default;
};

// The file at `path` now, when it is a regular file; nothing otherwise.
std::optional<DroppedFile> regular_dropped_file(const std::string& path);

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
  enum class Outcome { kOpened, kNotRegular, kReplaced, kChanged, kUnreadable };
  Outcome outcome = Outcome::kUnreadable;
  OwnedFd file;         // with kOpened
  FileVersion version;  // with kOpened: the drop's
};

// Opens the dropped file for reading when its path still names that very
// file, as a regular file of any size, as it was at the drop; nothing of
// it is read. A file replaced since the drop (another file, or a link to
// one, in its place) or changed in place is never opened for the page, as
// WebKit refuses a picked file changed since the pick.
DroppedOpen open_dropped_file(const DroppedFile& file);

// The dropped files the page holds, each under an address of the page's
// origin that holds a key made for its drop. A later drop adds its own; an
// address serves until the page gives it back (or the page is loaded anew).
// Main thread.
class DropHandout {
 public:
  static constexpr std::string_view kPrefix = "/.velto-drop/";

  // Keeps `files` under `key`; answers their addresses, in order.
  std::vector<std::string> hand_out(const std::string& key, std::vector<DroppedFile> files);
  // The file an address names while the page holds it; nothing for any other.
  std::optional<DroppedFile> file_of(std::string_view address) const;
  // The page lets the file of `address` go; an unknown address changes nothing.
  void release(std::string_view address);
  void clear() { drops_.clear(); }

 private:
  struct Place {
    std::string key;
    std::size_t index = 0;
  };
  static std::optional<Place> place_of(std::string_view address);

  // Per drop key, its files by index; a file given back leaves an empty slot.
  std::map<std::string, std::vector<std::optional<DroppedFile>>, std::less<>> drops_;
};

}  // namespace velto

#endif  // VELTO_SHELL_DROPPED_FILES_H_
