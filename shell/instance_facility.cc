#include "shell/instance_facility.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include <glib-unix.h>
#include <glib.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velto {
namespace {

constexpr auto kHandOverTimeout = std::chrono::seconds(3);
constexpr guint kPeerTimeoutMs = 2000;

struct Listener {
  SingleInstance* guard;
  std::function<void()> on_second_start;
};

// One connected second start, read without blocking the loop.
struct Peer {
  int fd;
  HandoffReader reader;
  const Listener* listener;
  guint watch = 0;
  guint timeout = 0;
};

void drop(Peer* peer) {
  if (peer->watch) g_source_remove(peer->watch);
  if (peer->timeout) g_source_remove(peer->timeout);
  close(peer->fd);
  delete peer;
}

gboolean on_peer_timeout(gpointer data) {
  auto* peer = static_cast<Peer*>(data);
  peer->timeout = 0;
  drop(peer);
  return G_SOURCE_REMOVE;
}

gboolean on_peer_data(gint, GIOCondition, gpointer data) {
  auto* peer = static_cast<Peer*>(data);
  if (!peer->reader.read_from(peer->fd)) return G_SOURCE_CONTINUE;
  // The message is taken and its contents ignored: a second start only
  // brings the running window forward.
  send(peer->fd, kHandoffAck.data(), kHandoffAck.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  std::function<void()> on_second_start = peer->listener->on_second_start;
  peer->watch = 0;  // removed by returning G_SOURCE_REMOVE
  drop(peer);
  try {
    if (on_second_start) on_second_start();
  } catch (...) {
    // The running instance carries on whatever the hand-over did.
  }
  return G_SOURCE_REMOVE;
}

gboolean on_incoming(gint, GIOCondition, gpointer data) {
  auto* listener = static_cast<Listener*>(data);
  int fd;
  while ((fd = listener->guard->accept_peer()) >= 0) {
    auto* peer = new Peer{fd, {}, listener};
    peer->watch = g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_peer_data, peer);
    peer->timeout = g_timeout_add(kPeerTimeoutMs, on_peer_timeout, peer);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  if (!args.empty()) args.erase(args.begin());
  return args;
}

InstanceFacility::InstanceFacility(GuardFolders folders, std::string identifier,
                                   std::function<void()> on_second_start)
    : folders_(std::move(folders)),
      identifier_(std::move(identifier)),
      on_second_start_(std::move(on_second_start)) {}

std::optional<std::string> InstanceFacility::initialise() {
  std::string error;
  guard_ = SingleInstance::acquire(folders_.locks, folders_.socket, identifier_, &error, folders_.stand_in);
  if (!guard_) return error;
  if (guard_->role() == SingleInstance::Role::kSecond) {
    char* cwd = g_get_current_dir();
    guard_->hand_over(own_arguments(), cwd, kHandOverTimeout);
    g_free(cwd);
    end_process(0);  // whether or not the running instance took it
  }
  if (guard_->listen_fd() >= 0) {
    // Lives as long as the process, like the guard.
    auto* listener = new Listener{guard_.get(), on_second_start_};
    g_unix_fd_add(guard_->listen_fd(), G_IO_IN, on_incoming, listener);
  } else {
    std::fprintf(stderr, "Velto: a second start cannot reach this instance (%s)\n", guard_->socket_path().c_str());
  }
  return std::nullopt;
}

}  // namespace velto
