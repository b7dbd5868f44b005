#include "desktop/settings/state_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <string_view>

#include "core/clock.h"
#include "core/write_all.h"
#include "desktop/settings/no_replace_rename.h"

namespace velto {
namespace {

constexpr const char* kCannotSave = "Velto cannot save its settings. Check available space and folder permissions.";
constexpr const char* kNotUpdated = "Velto could not update its settings. Your previous settings were retained.";

// "outputs.json" -> "outputs": the part a temporary file's name starts with.
std::string temporary_stem(std::string name) {
  auto dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

// "outputs.json" -> "outputs.<ms>.tmp" in the same folder.
std::string temporary_path(const std::string& target) {
  std::string folder = parent_folder(target);
  std::string stem = temporary_stem(target.substr(folder.empty() ? 0 : folder.size() + 1));
  return join_path(folder, stem + "." + std::to_string(now_millis()) + ".tmp");
}

// Exactly the names temporary_path makes for `stem`: the milliseconds as
// std::to_string writes them.
bool is_temporary_of(std::string_view entry, std::string_view stem) {
  constexpr std::string_view kSuffix = ".tmp";
  if (entry.size() < stem.size() + 2 + kSuffix.size() || !entry.starts_with(stem) || entry[stem.size()] != '.' ||
      !entry.ends_with(kSuffix))
    return false;
  std::string_view digits = entry.substr(stem.size() + 1, entry.size() - stem.size() - 1 - kSuffix.size());
  std::uint64_t millis = 0;
  auto [end, failed] = std::from_chars(digits.data(), digits.data() + digits.size(), millis);
  return failed == std::errc() && end == digits.data() + digits.size() && std::to_string(millis) == digits;
}

// Whether the file's last change lies more than kStaleTemporaryMillis
// before now; a time stamp ahead of the clock is never stale.
bool unchanged_for_long(const struct stat& info) {
  const std::uint64_t now = now_millis();
  const auto seconds = static_cast<std::uint64_t>(std::max<std::int64_t>(info.st_mtim.tv_sec, 0));
  if (seconds > now / 1000) return false;  // also keeps the sum below from overflowing
  const std::uint64_t changed = seconds * 1000 + static_cast<std::uint64_t>(info.st_mtim.tv_nsec) / 1000000;
  return now > changed && now - changed > kStaleTemporaryMillis;
}

void sync_folder(const std::string& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string parent_folder(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string join_path(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

FileRead read_whole_file(const std::string& path) {
  FileRead read;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    read.outcome = (errno == ENOENT || errno == ENOTDIR) ? FileRead::Outcome::kMissing : FileRead::Outcome::kFailed;
    return read;
  }
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      read.bytes.clear();
      return read;
    }
    if (n == 0) break;
    read.bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  read.outcome = FileRead::Outcome::kRead;
  return read;
}

std::optional<std::string> pretty_json_text(const nlohmann::ordered_json& value) {
  try {
    return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
  } catch (const nlohmann::ordered_json::type_error&) {
    return std::nullopt;
  }
}

Status write_json_file(const std::string& path, const nlohmann::ordered_json& value) {
  auto text = pretty_json_text(value);
  if (!text) return new_error_record("SETTINGS_ENCODE", "Settings could not be prepared. Try again.");

  const std::string temp = temporary_path(path);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return new_error_record("SETTINGS_WRITE", kCannotSave);
  bool written = write_all(fd, *text) && ::fsync(fd) == 0;
  written = (::close(fd) == 0) && written;
  if (!written) {
    ::unlink(temp.c_str());
    return new_error_record("SETTINGS_WRITE", kCannotSave);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return new_error_record("SETTINGS_WRITE", kNotUpdated);
  }
  sync_folder(parent_folder(path));
  return std::nullopt;
}

void remove_stale_temporaries(const std::string& folder, const std::vector<std::string>& target_names) {
  std::vector<std::string> stems;
  for (const std::string& name : target_names) stems.push_back(temporary_stem(name));
  DIR* listing = ::opendir(folder.c_str());
  if (!listing) return;
  const int fd = ::dirfd(listing);
  while (const dirent* entry = ::readdir(listing)) {
    std::string_view name = entry->d_name;
    bool ours = false;
    for (const std::string& stem : stems) ours = ours || is_temporary_of(name, stem);
    struct stat info {};
    if (ours && ::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
        unchanged_for_long(info)) {
      ::unlinkat(fd, entry->d_name, 0);  // a failure leaves it for the next start
    }
  }
  ::closedir(listing);
}

int set_aside_invalid(const std::string& path, const std::string& base) {
  const std::string aside =
      join_path(parent_folder(path), base + "-invalid-" + std::to_string(now_millis()) + ".json");
  return rename_no_replace(path, aside);
}

}  // namespace velto
