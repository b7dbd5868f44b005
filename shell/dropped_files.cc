#include "shell/dropped_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

OwnedFd::~OwnedFd() {
  if (fd_ >= 0) ::close(fd_);
}

OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

DroppedOpen open_dropped_file(const std::string& path, std::uint64_t max_bytes) {
  using Outcome = DroppedOpen::Outcome;
  // Not blocking: a FIFO dropped in place of a file must not hold the open.
  OwnedFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.get() < 0) return {Outcome::kUnreadable, {}, 0};
  struct stat info;
  if (::fstat(file.get(), &info) != 0) return {Outcome::kUnreadable, {}, 0};
  if (!S_ISREG(info.st_mode)) return {Outcome::kNotRegular, {}, 0};
  auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > max_bytes) return {Outcome::kTooLarge, {}, 0};
  return {Outcome::kOpened, std::move(file), size};
}

int dropped_file_status(DroppedOpen::Outcome outcome) {
  switch (outcome) {
    case DroppedOpen::Outcome::kOpened:
      return 200;
    case DroppedOpen::Outcome::kTooLarge:
      return 413;
    case DroppedOpen::Outcome::kNotRegular:
    case DroppedOpen::Outcome::kUnreadable:
      break;
  }
  return 404;
}

std::vector<std::string> DropHandout::hand_out(std::string key, std::vector<std::string> paths) {
  key_ = std::move(key);
  paths_ = std::move(paths);
  std::vector<std::string> addresses;
  for (std::size_t i = 0; i < paths_.size(); ++i) addresses.push_back(std::string(kPrefix) + key_ + "/" + std::to_string(i));
  return addresses;
}

std::optional<std::string> DropHandout::path_of(std::string_view address) const {
  if (key_.empty() || !address.starts_with(kPrefix)) return std::nullopt;
  address.remove_prefix(kPrefix.size());
  if (!address.starts_with(key_) || address.substr(key_.size()).size() < 2 || address[key_.size()] != '/')
    return std::nullopt;
  std::string_view digits = address.substr(key_.size() + 1);
  std::size_t index = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  if (error != std::errc() || end != digits.data() + digits.size() || std::to_string(index) != digits)
    return std::nullopt;
  if (index >= paths_.size()) return std::nullopt;
  return paths_[index];
}

}  // namespace velto
