#include "shell/dropped_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <set>

#include "desktop/settings/choose_output_folder.h"

namespace velto {
namespace {

std::string_view trimmed(std::string_view line) {
  constexpr std::string_view kSpace = " \t\r";
  std::size_t first = line.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(kSpace) - first + 1);
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::vector<std::string> local_paths_from_uri_list(std::string_view list) {
  std::vector<std::string> paths;
  std::set<std::string> seen;
  while (!list.empty()) {
    std::size_t end = list.find('\n');
    std::string_view line = trimmed(list.substr(0, end));
    list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    std::optional<std::string> path = local_path_from_file_uri(line);
    if (path && seen.insert(*path).second) paths.push_back(std::move(*path));
  }
  return paths;
}

DroppedRead read_dropped_file(const std::string& path, std::size_t max_bytes) {
  using Outcome = DroppedRead::Outcome;
  // Not blocking: a FIFO dropped in place of a file must not hold the open.
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.get() < 0) return {Outcome::kUnreadable, {}};
  struct stat info;
  if (::fstat(file.get(), &info) != 0) return {Outcome::kUnreadable, {}};
  if (!S_ISREG(info.st_mode)) return {Outcome::kNotRegular, {}};
  if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) return {Outcome::kTooLarge, {}};
  DroppedRead read{Outcome::kRead, {}};
  read.bytes.reserve(static_cast<std::size_t>(info.st_size));
  char chunk[1 << 16];
  for (;;) {
    ssize_t n = ::read(file.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {Outcome::kUnreadable, {}};
    if (n == 0) return read;
    // It may have grown since it was looked at.
    if (read.bytes.size() + static_cast<std::size_t>(n) > max_bytes) return {Outcome::kTooLarge, {}};
    read.bytes.append(chunk, static_cast<std::size_t>(n));
  }
}

config::PageResponse dropped_file_response(const DroppedRead& read) {
  config::PageResponse response{200, "application/octet-stream", {}, std::nullopt};
  switch (read.outcome) {
    case DroppedRead::Outcome::kRead:
      response.body = read.bytes;
      break;
    case DroppedRead::Outcome::kTooLarge:
      response.status = 413;
      break;
    case DroppedRead::Outcome::kNotRegular:
    case DroppedRead::Outcome::kUnreadable:
      response.status = 404;
      break;
  }
  return response;
}

std::vector<std::string> DropHandout::hand_out(std::string key, std::vector<std::string> paths) {
  key_ = std::move(key);
  paths_.clear();
  std::vector<std::string> addresses;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    paths_[i] = std::move(paths[i]);
    addresses.push_back(std::string(kPrefix) + key_ + "/" + std::to_string(i));
  }
  return addresses;
}

std::optional<std::string> DropHandout::claim(std::string_view address) {
  if (key_.empty() || !address.starts_with(kPrefix)) return std::nullopt;
  address.remove_prefix(kPrefix.size());
  if (!address.starts_with(key_) || address.substr(key_.size()).size() < 2 || address[key_.size()] != '/')
    return std::nullopt;
  std::string_view digits = address.substr(key_.size() + 1);
  std::size_t index = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  if (error != std::errc() || end != digits.data() + digits.size() || std::to_string(index) != digits)
    return std::nullopt;
  auto found = paths_.find(index);
  if (found == paths_.end()) return std::nullopt;
  std::string path = std::move(found->second);
  paths_.erase(found);
  return path;
}

}  // namespace velto
