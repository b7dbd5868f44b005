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

FileVersion version_of(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_size),
          static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

std::optional<DroppedFile> regular_dropped_file(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return DroppedFile{path, info.st_dev, info.st_ino, version_of(info)};
}

DroppedOpen open_dropped_file(const DroppedFile& dropped) {
  using Outcome = DroppedOpen::Outcome;
  // Not blocking: a FIFO dropped in place of a file must not hold the open.
  OwnedFd file(::open(dropped.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.get() < 0) return {Outcome::kUnreadable, {}, {}};
  struct stat info;
  if (::fstat(file.get(), &info) != 0) return {Outcome::kUnreadable, {}, {}};
  if (!S_ISREG(info.st_mode)) return {Outcome::kNotRegular, {}, {}};
  // Checked on what was opened, so a swap after this check changes nothing.
  if (info.st_dev != dropped.device || info.st_ino != dropped.inode) return {Outcome::kReplaced, {}, {}};
  if (version_of(info) != dropped.version) return {Outcome::kChanged, {}, {}};
  return {Outcome::kOpened, std::move(file), dropped.version};
}

std::vector<std::string> DropHandout::hand_out(const std::string& key, std::vector<DroppedFile> files) {
  std::vector<std::string> addresses;
  if (key.empty() || files.empty()) return addresses;
  auto& slots = drops_[key];
  for (DroppedFile& file : files) {
    addresses.push_back(std::string(kPrefix) + key + "/" + std::to_string(slots.size()));
    slots.emplace_back(std::move(file));
  }
  return addresses;
}

std::optional<DropHandout::Place> DropHandout::place_of(std::string_view address) {
  if (!address.starts_with(kPrefix)) return std::nullopt;
  address.remove_prefix(kPrefix.size());
  std::size_t slash = address.find('/');
  if (slash == 0 || slash == std::string_view::npos) return std::nullopt;
  std::string_view digits = address.substr(slash + 1);
  std::size_t index = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
      std::to_string(index) != digits)
    return std::nullopt;
  return Place{std::string(address.substr(0, slash)), index};
}

std::optional<DroppedFile> DropHandout::file_of(std::string_view address) const {
  std::optional<Place> place = place_of(address);
  if (!place) return std::nullopt;
  auto drop = drops_.find(place->key);
  if (drop == drops_.end() || place->index >= drop->second.size()) return std::nullopt;
  return drop->second[place->index];
}

void DropHandout::release(std::string_view address) {
  std::optional<Place> place = place_of(address);
  if (!place) return;
  auto drop = drops_.find(place->key);
  if (drop == drops_.end() || place->index >= drop->second.size()) return;
  drop->second[place->index].reset();
  bool any = false;
  for (const auto& slot : drop->second) any = any || slot.has_value();
  if (!any) drops_.erase(drop);
}

}  // namespace velto
