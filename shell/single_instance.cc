#include "shell/single_instance.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace velto {
namespace {

bool socket_address(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  if (path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.data(), path.size());
  return true;
}

bool same_user(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == geteuid();
}

bool write_all(int fd, std::string_view bytes, std::chrono::steady_clock::time_point deadline) {
  while (!bytes.empty()) {
    ssize_t written = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (written > 0) {
      bytes.remove_prefix(static_cast<size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd waiting{fd, POLLOUT, 0};
      poll(&waiting, 1, static_cast<int>(left.count()));
      continue;
    }
    return false;
  }
  return true;
}

bool record_socket_path(int lock_fd, const std::string& path) {
  return ftruncate(lock_fd, 0) == 0 && pwrite(lock_fd, path.data(), path.size(), 0) == static_cast<ssize_t>(path.size());
}

// One folder's lock: ours, held by another process, or not to be had there.
struct LockAttempt {
  enum class Outcome { kOurs, kHeld, kUnusable } outcome;
  int fd = -1;
  std::string error;
};

LockAttempt take_lock(const std::string& folder, std::string_view identifier) {
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  std::string path = folder + "/" + std::string(identifier) + ".lock";
  // Close-on-exec: a program we start (an installer) must not inherit the guard.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    return {LockAttempt::Outcome::kUnusable, -1,
            "the single-instance lock " + path + " cannot be opened: " + std::strerror(errno)};
  }
  // A lock file another user made, or a second name of some other file, is
  // not ours to use: its holder could keep us out, and recording the
  // socket's path would overwrite that file.
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() || info.st_nlink != 1) {
    close(fd);
    return {LockAttempt::Outcome::kUnusable, -1,
            "the single-instance lock " + path + " is not a file of this user's own"};
  }
  int locked;
  do {
    locked = flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) return {LockAttempt::Outcome::kOurs, fd, {}};
  if (errno == EWOULDBLOCK) return {LockAttempt::Outcome::kHeld, fd, {}};
  LockAttempt failed{LockAttempt::Outcome::kUnusable, -1,
                     "the single-instance lock " + path + " cannot be taken: " + std::strerror(errno)};
  close(fd);
  return failed;
}

// Two names of one folder would be two opens of one file, and an flock
// conflicts with another open of its own file.
bool named_before(const std::vector<std::string>& folders, size_t index) {
  for (size_t i = 0; i < index; ++i) {
    std::error_code error;
    if (folders[i] == folders[index] || std::filesystem::equivalent(folders[i], folders[index], error)) return true;
  }
  return false;
}

}  // namespace

std::string handoff_message(const std::vector<std::string>& args, const std::string& cwd) {
  nlohmann::ordered_json message;
  message["args"] = args;
  message["cwd"] = cwd;
  return message.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::string instance_folder(const std::string& fallback) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code error;
  if (runtime && runtime[0] == '/' && std::filesystem::is_directory(runtime, error)) return runtime;
  return fallback;
}

SingleInstance::SingleInstance(Role role, std::vector<Lock> locks, std::string socket_path)
    : role_(role), locks_(std::move(locks)), socket_path_(std::move(socket_path)) {}

SingleInstance::~SingleInstance() {
  if (listen_fd_ >= 0) close(listen_fd_);
  for (const Lock& lock : locks_) close(lock.fd);
}

std::unique_ptr<SingleInstance> SingleInstance::acquire(const std::vector<std::string>& lock_folders,
                                                        const std::string& socket_folder,
                                                        std::string_view identifier, std::string* error,
                                                        const std::string& stand_in) {
  std::error_code made;
  std::filesystem::create_directories(socket_folder, made);
  const std::string socket_path = socket_folder + "/" + std::string(identifier) + ".sock";
  std::vector<std::string> folders = lock_folders;
  std::vector<Lock> held;
  std::string failures;
  for (size_t i = 0; i < folders.size(); ++i) {
    if (named_before(folders, i)) continue;
    LockAttempt attempt = take_lock(folders[i], identifier);
    if (attempt.outcome == LockAttempt::Outcome::kHeld) {
      for (const Lock& lock : held) close(lock.fd);
      return std::unique_ptr<SingleInstance>(
          new SingleInstance(Role::kSecond, {Lock{folders[i], attempt.fd}}, socket_path));
    }
    if (attempt.outcome == LockAttempt::Outcome::kOurs) {
      held.push_back(Lock{folders[i], attempt.fd});
    } else {
      failures += (failures.empty() ? "" : "; ") + attempt.error;
      if (i == 0 && !stand_in.empty()) folders.push_back(stand_in);
    }
  }
  if (held.empty()) {
    *error = failures.empty() ? "no folder was given for the single-instance lock" : failures;
    return nullptr;
  }
  std::unique_ptr<SingleInstance> guard(new SingleInstance(Role::kFirst, std::move(held), socket_path));
  guard->start_listening();
  return guard;
}

bool SingleInstance::holds_lock_in(const std::string& folder) const {
  if (role_ != Role::kFirst) return false;
  for (const Lock& lock : locks_) {
    if (lock.folder == folder) return true;
  }
  return false;
}

void SingleInstance::start_listening() {
  sockaddr_un address;
  if (!socket_address(socket_path_, &address)) return;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return;
  // We hold the lock, so a socket file left here belongs to a dead instance.
  unlink(socket_path_.c_str());
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      chmod(socket_path_.c_str(), 0600) != 0 || listen(fd, 8) != 0) {
    close(fd);
    return;
  }
  listen_fd_ = fd;
  // A second start may see another runtime folder (or none): the lock file
  // tells it where we listen. Unrecorded, it tries its own runtime folder.
  for (const Lock& lock : locks_) record_socket_path(lock.fd, socket_path_);
}

std::string SingleInstance::running_socket_path() const {
  char buffer[sizeof(sockaddr_un::sun_path)];
  ssize_t got = locks_.empty() ? -1 : pread(locks_.front().fd, buffer, sizeof buffer, 0);
  if (got > 0 && buffer[0] == '/') return std::string(buffer, static_cast<size_t>(got));
  return socket_path_;
}

int SingleInstance::accept_peer() {
  if (listen_fd_ < 0) return -1;
  while (true) {
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return -1;
    if (same_user(fd)) return fd;
    close(fd);  // another user's process has nothing to say to us
  }
}

bool SingleInstance::hand_over(const std::vector<std::string>& args, const std::string& cwd,
                               std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // The running instance may hold the lock before it listens: retry until the deadline.
  int fd = -1;
  while (true) {
    sockaddr_un address;
    if (!socket_address(running_socket_path(), &address)) return false;
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
    close(fd);
    fd = -1;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  bool acknowledged = false;
  if (same_user(fd) && write_all(fd, handoff_message(args, cwd), deadline)) {
    std::string reply;
    char buffer[16];
    while (reply.size() < kHandoffAck.size()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd waiting{fd, POLLIN, 0};
      if (poll(&waiting, 1, static_cast<int>(left.count())) <= 0) continue;
      ssize_t got = recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      reply.append(buffer, static_cast<size_t>(got));
    }
    acknowledged = reply.starts_with(kHandoffAck);
  }
  close(fd);
  return acknowledged;
}

bool HandoffReader::read_from(int fd) {
  char buffer[4096];
  while (message_.size() < kLimit) {
    ssize_t got = recv(fd, buffer, std::min(sizeof buffer, kLimit - message_.size()), 0);
    if (got > 0) {
      message_.append(buffer, static_cast<size_t>(got));
      if (message_.find('\n') != std::string::npos) return true;
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    return true;  // closed or failed
  }
  return true;
}

}  // namespace velto
