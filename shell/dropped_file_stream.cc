#include "shell/dropped_file_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <gio/gio.h>

namespace {

struct VeltoDroppedStream {
  GInputStream parent;
  int fd;
  std::uint64_t given;
  velto::FileVersion version;
};

struct VeltoDroppedStreamClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(VeltoDroppedStream, velto_dropped_stream, G_TYPE_INPUT_STREAM)

VeltoDroppedStream* self_of(GInputStream* stream) { return reinterpret_cast<VeltoDroppedStream*>(stream); }

void close_fd(VeltoDroppedStream* self) {
  if (self->fd >= 0) ::close(self->fd);
  self->fd = -1;
}

gssize fail_changed(GError** error) {
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, "The dropped file changed while it was read.");
  return -1;
}

gssize read_piece(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
  VeltoDroppedStream* self = self_of(stream);
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  // One byte past the size is enough to tell the file grew.
  std::uint64_t room = self->version.size - self->given + 1;
  if (count > room) count = static_cast<gsize>(room);
  ssize_t n;
  do {
    n = ::read(self->fd, buffer, count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    int code = errno;
    g_set_error(error, G_IO_ERROR, g_io_error_from_errno(code), "The dropped file could not be read: %s",
                g_strerror(code));
    return -1;
  }
  self->given += static_cast<std::uint64_t>(n);
  if (self->given > self->version.size) return fail_changed(error);
  if (n == 0 && count > 0 && self->given < self->version.size) return fail_changed(error);  // cut short
  // At the end: written over in place meanwhile, at the same size.
  struct stat info;
  if (n == 0 && count > 0 && (::fstat(self->fd, &info) != 0 || velto::version_of(info) != self->version))
    return fail_changed(error);
  return n;
}

gboolean close_stream(GInputStream* stream, GCancellable*, GError**) {
  close_fd(self_of(stream));
  return TRUE;
}

void finalize(GObject* object) {
  close_fd(reinterpret_cast<VeltoDroppedStream*>(object));
  G_OBJECT_CLASS(velto_dropped_stream_parent_class)->finalize(object);
}

void velto_dropped_stream_class_init(VeltoDroppedStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = finalize;
  // The asynchronous reads of GInputStream run these on its worker threads.
  G_INPUT_STREAM_CLASS(klass)->read_fn = read_piece;
  G_INPUT_STREAM_CLASS(klass)->close_fn = close_stream;
}

void velto_dropped_stream_init(VeltoDroppedStream* self) {
  self->fd = -1;
  self->given = 0;
  self->version = {};
}

}  // namespace

namespace velto {

GInputStream* dropped_file_stream_new(OwnedFd file, FileVersion version) {
  auto* stream = static_cast<VeltoDroppedStream*>(g_object_new(velto_dropped_stream_get_type(), nullptr));
  stream->fd = file.release();
  stream->version = version;
  return G_INPUT_STREAM(stream);
}

}  // namespace velto
