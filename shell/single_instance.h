// The single-instance guard: an flock on "<id>.lock" decides which
// process runs. The lock lives in the config folder beside the state files
// it protects, whatever the session's runtime folder is; where no lock can
// be made there, the runtime folder holds it. The running one listens on
// the UNIX socket "<id>.sock" in the runtime folder, names it in the lock
// file, and there a second start hands over its arguments and working
// folder. Only peers of the same user are heard.
#ifndef VELTO_SHELL_SINGLE_INSTANCE_H_
#define VELTO_SHELL_SINGLE_INSTANCE_H_

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

class SingleInstance {
 public:
  enum class Role { kFirst, kSecond };

  // Takes the lock in each of `lock_folders` where one can be made, so
  // that starts which could make a lock in fewer of them still meet; a
  // lock another process holds makes this start the second. The first
  // instance listens in `socket_folder`. Creates the folders. Nothing, with
  // `error` set, when no lock can be made in any of them. Where the first
  // folder holds no lock, the lock is taken in `stand_in` too.
  static std::unique_ptr<SingleInstance> acquire(const std::vector<std::string>& lock_folders,
                                                 const std::string& socket_folder, std::string_view identifier,
                                                 std::string* error, const std::string& stand_in = {});
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  Role role() const { return role_; }
  // First instance: whether it holds the lock in `folder` (one of the
  // acquired folders, as given).
  bool holds_lock_in(const std::string& folder) const;

  // First instance: the listening socket (non-blocking), or -1 when it
  // could not be opened; the guard itself still holds.
  int listen_fd() const { return listen_fd_; }
  // First instance: a pending connection from a peer of the same user,
  // non-blocking, or -1 (none pending, or a stranger, who is turned away).
  int accept_peer();

  // Second start: sends the arguments and folder to the socket the lock
  // file names (else the one in its own socket folder) and waits up to
  // `timeout` for the running instance to take them. True when it
  // acknowledged.
  bool hand_over(const std::vector<std::string>& args, const std::string& cwd,
                 std::chrono::milliseconds timeout);

  const std::string& socket_path() const { return socket_path_; }

 private:
  struct Lock {
    std::string folder;
    int fd;
  };
  SingleInstance(Role role, std::vector<Lock> locks, std::string socket_path);
  void start_listening();
  std::string running_socket_path() const;

  Role role_;
  // First instance: the locks it holds. Second start: the one it found held.
  std::vector<Lock> locks_;
  int listen_fd_ = -1;
  std::string socket_path_;
};

// Collects one hand-over message: a line of at most kLimit bytes.
class HandoffReader {
 public:
  static constexpr size_t kLimit = 64 * 1024;
  // Reads what the non-blocking `fd` has. True once the message is complete
  // (a line end, the peer closed, an error, or the limit reached).
  bool read_from(int fd);
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

// The acknowledgement the running instance writes back.
inline constexpr std::string_view kHandoffAck = "ok\n";

// The message a second start sends: one JSON line {"args":[…],"cwd":…}.
std::string handoff_message(const std::vector<std::string>& args, const std::string& cwd);

// The runtime folder: $XDG_RUNTIME_DIR when it is an absolute folder, else
// `fallback` (a private folder of the temporary folder).
std::string instance_folder(const std::string& fallback);

}  // namespace velto

#endif  // VELTO_SHELL_SINGLE_INSTANCE_H_
