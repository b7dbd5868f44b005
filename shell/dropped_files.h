// Files dropped on window "main" from another program, without GTK: the
// local paths of a text/uri-list, the one-time addresses under which the
// page may fetch them, and the read of one file under the picked-file limit.
#ifndef VELTO_SHELL_DROPPED_FILES_H_
#define VELTO_SHELL_DROPPED_FILES_H_

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/page_serving.h"

namespace velto {

// The page refuses a bigger image before it sends or decodes it, so a
// dropped file is never read beyond it.
inline constexpr std::size_t kDroppedFileMaxBytes = 20'000'000;

// The paths of the file: URIs of a text/uri-list, in order, each once;
// comments and URIs that name no local file (local_path_from_file_uri)
// are skipped.
std::vector<std::string> local_paths_from_uri_list(std::string_view list);

struct DroppedRead {
  enum class Outcome { kRead, kNotRegular, kTooLarge, kUnreadable };
  Outcome outcome = Outcome::kUnreadable;
  std::string bytes;  // with kRead
};

// Reads a regular file of at most `max_bytes` bytes, through one open.
DroppedRead read_dropped_file(const std::string& path, std::size_t max_bytes);

// What the page gets for a read: the bytes, or a status without them.
config::PageResponse dropped_file_response(const DroppedRead& read);

// The paths of the last drop, each given out once, by an address of the
// page's origin that holds a key made for that drop. A new drop replaces
// the old one. Main thread.
class DropHandout {
 public:
  static constexpr std::string_view kPrefix = "/.velto-drop/";

  // Keeps `paths` under `key`; answers their addresses, in order.
  std::vector<std::string> hand_out(std::string key, std::vector<std::string> paths);
  // The path an address names, once; nothing for any other address.
  std::optional<std::string> claim(std::string_view address);

 private:
  std::string key_;
  std::map<std::size_t, std::string> paths_;  // by index, until claimed
};

}  // namespace velto

#endif  // VELTO_SHELL_DROPPED_FILES_H_
