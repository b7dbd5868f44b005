// Files dropped on window "main" from another program, without GTK: the
// local paths of a text/uri-list, the addresses under which the page reads
// them while it holds them, and the opening of the very file that was dropped.
#ifndef VELTO_SHELL_DROPPED_FILES_H_
#define VELTO_SHELL_DROPPED_FILES_H_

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

// A dropped file as it was at the drop: its path (a link is followed), the
// file that path named then and its size.
struct DroppedFile {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  std::uint64_t size = 0;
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
  enum class Outcome { kOpened, kNotRegular, kReplaced, kUnreadable };
  Outcome outcome = Outcome::kUnreadable;
  OwnedFd file;            // with kOpened
  std::uint64_t size = 0;  // with kOpened
};

// Opens the dropped file for reading when its path still names that very
// file, as a regular file of any size; nothing of it is read. A file
// replaced since the drop (another file, or a link to one, in its place)
// is never opened for the page.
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
