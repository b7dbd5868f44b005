#include "shell/dropped_file_stream.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <gio/gio.h>
#include <glib-unix.h>

#include "shell/dropped_file_feed.h"

namespace {

// WebKit sends each piece read to the web process as a message of its own,
// and a message over 4 KiB goes through a shared memory mapping of its own,
// which costs several times what the piece does: pieces stay a little under.
constexpr gsize kLargestPiece = 3840;

// Reads the feed's socket: the file's bytes, then the feed's word on them.
struct VeltoDroppedStream {
  GInputStream parent;
  int socket;
  std::uint64_t given;
  std::uint64_t size;
  bool ended;
};

struct VeltoDroppedStreamClass {
  GInputStreamClass parent_class;
};

void pollable_init(GPollableInputStreamInterface* iface);

// Pollable, so GInputStream's asynchronous reads wait on the socket in the
// caller's main loop rather than on a thread per piece.
G_DEFINE_TYPE_WITH_CODE(VeltoDroppedStream, velto_dropped_stream, G_TYPE_INPUT_STREAM,
                        G_IMPLEMENT_INTERFACE(G_TYPE_POLLABLE_INPUT_STREAM, pollable_init))

VeltoDroppedStream* self_of(gpointer stream) { return reinterpret_cast<VeltoDroppedStream*>(stream); }

void close_socket(VeltoDroppedStream* self) {
  if (self->socket >= 0) ::close(self->socket);
  self->socket = -1;
}

gssize fail_changed(GError** error) {
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, "The dropped file changed, or failed, while it was read.");
  return -1;
}

// What is in the socket now, never waiting: -1 with `would_block` set when
// nothing is there yet.
gssize receive(VeltoDroppedStream* self, void* buffer, gsize count, bool& would_block, GError** error) {
  ssize_t n;
  do {
    n = ::recv(self->socket, buffer, count, MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  would_block = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  if (n < 0 && !would_block) {
    int code = errno;
    g_set_error(error, G_IO_ERROR, g_io_error_from_errno(code), "The dropped file could not be read: %s",
                g_strerror(code));
  }
  return n;
}

gssize read_now(VeltoDroppedStream* self, void* buffer, gsize count, bool& would_block, GError** error) {
  would_block = false;
  if (self->ended || count == 0) return 0;
  if (self->given < self->size) {
    count = std::min<gsize>(count, kLargestPiece);
    count = static_cast<gsize>(std::min<std::uint64_t>(count, self->size - self->given));
    gssize n = receive(self, buffer, count, would_block, error);
    if (n == 0) return fail_changed(error);  // the feed ended short of the size, without its word
    if (n > 0) self->given += static_cast<std::uint64_t>(n);
    return n;
  }
  char word = 0;
  gssize n = receive(self, &word, 1, would_block, error);
  if (n < 0) return n;
  if (n == 0 || word != velto::kFeedWhole) return fail_changed(error);
  self->ended = true;
  return 0;
}

gssize read_nonblocking(GPollableInputStream* stream, void* buffer, gsize count, GError** error) {
  bool would_block = false;
  gssize n = read_now(self_of(stream), buffer, count, would_block, error);
  if (would_block) g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK, "Not yet read from the disk.");
  return n;
}

// Waits until the socket has something or `cancellable` is cancelled.
bool wait_readable(int socket, GCancellable* cancellable, GError** error) {
  GPollFD fds[2] = {{socket, G_IO_IN, 0}, {-1, 0, 0}};
  int count = cancellable && g_cancellable_make_pollfd(cancellable, &fds[1]) ? 2 : 1;
  while (g_poll(fds, count, -1) < 0 && errno == EINTR) {
  }
  if (count == 2) g_cancellable_release_fd(cancellable);
  return !g_cancellable_set_error_if_cancelled(cancellable, error);
}

gssize read_blocking(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
  VeltoDroppedStream* self = self_of(stream);
  for (;;) {
    if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
    bool would_block = false;
    gssize n = read_now(self, buffer, count, would_block, error);
    if (!would_block) return n;
    if (!wait_readable(self->socket, cancellable, error)) return -1;
  }
}

gboolean can_poll(GPollableInputStream*) { return TRUE; }

gboolean is_readable(GPollableInputStream* stream) {
  VeltoDroppedStream* self = self_of(stream);
  if (self->ended || self->socket < 0) return TRUE;
  GPollFD fd = {self->socket, G_IO_IN, 0};
  return g_poll(&fd, 1, 0) > 0;
}

GSource* create_source(GPollableInputStream* stream, GCancellable* cancellable) {
  GSource* socket_ready = g_unix_fd_source_new(self_of(stream)->socket, G_IO_IN);
  GSource* source = g_pollable_source_new_full(stream, socket_ready, cancellable);
  g_source_unref(socket_ready);
  return source;
}

// The feed ends once the socket is closed.
gboolean close_stream(GInputStream* stream, GCancellable*, GError**) {
  close_socket(self_of(stream));
  return TRUE;
}

void finalize(GObject* object) {
  close_socket(self_of(object));
  G_OBJECT_CLASS(velto_dropped_stream_parent_class)->finalize(object);
}

void pollable_init(GPollableInputStreamInterface* iface) {
  iface->can_poll = can_poll;
  iface->is_readable = is_readable;
  iface->create_source = create_source;
  iface->read_nonblocking = read_nonblocking;
}

void velto_dropped_stream_class_init(VeltoDroppedStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = read_blocking;
  G_INPUT_STREAM_CLASS(klass)->close_fn = close_stream;
}

void velto_dropped_stream_init(VeltoDroppedStream* self) {
  self->socket = -1;
  self->given = 0;
  self->size = 0;
  self->ended = false;
}

}  // namespace

namespace velto {

GInputStream* dropped_file_stream_new(OwnedFd file, FileVersion version) {
  std::optional<OwnedFd> socket = start_file_feed(std::move(file), version);
  if (!socket) return nullptr;
  auto* stream = static_cast<VeltoDroppedStream*>(g_object_new(velto_dropped_stream_get_type(), nullptr));
  stream->socket = socket->release();
  stream->size = version.size;
  return G_INPUT_STREAM(stream);
}

}  // namespace velto
