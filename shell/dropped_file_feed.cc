#include "shell/dropped_file_feed.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <system_error>
#include <thread>

namespace velto {
namespace {

constexpr std::size_t kPiece = 256 * 1024;
// The kernel doubles it for its own bookkeeping and caps it at wmem_max.
constexpr int kSocketBuffer = 512 * 1024;

// False once the reader is gone; never a SIGPIPE, which would end the program.
bool send_all(int socket, const char* bytes, std::size_t count) {
  while (count > 0) {
    ssize_t sent = ::send(socket, bytes, count, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes += sent;
    count -= static_cast<std::size_t>(sent);
  }
  return true;
}

// How many bytes of `count` from `offset` it read: fewer at the file's end.
std::size_t read_at(int file, char* bytes, std::size_t count, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(file, bytes + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

bool still_as_dropped(int file, const FileVersion& version) {
  struct stat info;
  return ::fstat(file, &info) == 0 && version_of(info) == version;
}

void feed(OwnedFd file, FileVersion version, OwnedFd socket) noexcept try {
  auto piece = std::make_unique<char[]>(kPiece);
  for (std::uint64_t sent = 0; sent < version.size;) {
    std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, version.size - sent));
    std::size_t got = read_at(file.get(), piece.get(), count, sent);
    if (got == 0 || !send_all(socket.get(), piece.get(), got)) return;
    sent += got;
  }
  char word = still_as_dropped(file.get(), version) ? kFeedWhole : kFeedChanged;
  send_all(socket.get(), &word, 1);
} catch (...) {
  // Ends without its word: the reader fails the stream.
}

}  // namespace

std::optional<OwnedFd> start_file_feed(OwnedFd file, FileVersion version) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return std::nullopt;
  OwnedFd reader(ends[0]);
  OwnedFd writer(ends[1]);
  ::setsockopt(writer.get(), SOL_SOCKET, SO_SNDBUF, &kSocketBuffer, sizeof kSocketBuffer);
  try {
    // Detached: it may wait on a slow disk, which no caller should wait for;
    // it ends by itself once the file is sent or its reader is gone.
    std::thread(feed, std::move(file), version, std::move(writer)).detach();
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  return reader;
}

}  // namespace velto
