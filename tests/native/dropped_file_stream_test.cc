#include "shell/dropped_file_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <gio/gio.h>

#include "test_support.h"

namespace velto {
namespace {

// Far more than the feed reads ahead of its reader (about a megabyte), so a
// change made before the stream is read comes before the feed's end.
constexpr std::size_t kBig = 8 * 1024 * 1024;

std::string content_of_size(std::size_t size) {
  std::string content(size, '\0');
  for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 7919) >> 3);
  return content;
}

GInputStream* stream_of(const std::string& path) {
  DroppedOpen opened = open_dropped_file(regular_dropped_file(path).value());
  EXPECT_EQ(opened.outcome, DroppedOpen::Outcome::kOpened);
  return dropped_file_stream_new(std::move(opened.file), opened.version);
}

// Reads the stream to its end in pieces of `piece` bytes; false on a failure.
bool read_through(GInputStream* stream, std::size_t piece, std::string& bytes) {
  std::string buffer(piece, '\0');
  for (;;) {
    GError* error = nullptr;
    gssize n = g_input_stream_read(stream, buffer.data(), buffer.size(), nullptr, &error);
    if (n < 0) {
      g_error_free(error);
      return false;
    }
    if (n == 0) return true;
    bytes.append(buffer.data(), static_cast<std::size_t>(n));
  }
}

// The asynchronous reads WebKit makes: 8 KiB pieces, each asked for once
// the last one came, in a main loop of the test's own.
class AsyncReader {
 public:
  explicit AsyncReader(GInputStream* stream, GCancellable* cancellable = nullptr, std::size_t stop_after = SIZE_MAX)
      : stream_(stream), cancellable_(cancellable), stop_after_(stop_after) {}

  // Until the end, a failure, or `stop_after` bytes; true at the end.
  bool run(std::string& bytes) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    ask();
    g_main_loop_run(loop_);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    bytes = std::move(bytes_);
    return ended_;
  }

 private:
  void ask() {
    g_input_stream_read_async(stream_, buffer_, sizeof buffer_, G_PRIORITY_DEFAULT, cancellable_, on_read, this);
  }

  static void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<AsyncReader*>(data);
    GError* error = nullptr;
    gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
    if (error) g_error_free(error);
    if (n > 0) self->bytes_.append(self->buffer_, static_cast<std::size_t>(n));
    self->ended_ = n == 0;
    if (n > 0 && self->bytes_.size() < self->stop_after_) {
      self->ask();
    } else {
      g_main_loop_quit(self->loop_);
    }
  }

  GInputStream* stream_;
  GCancellable* cancellable_;
  std::size_t stop_after_;
  GMainLoop* loop_ = nullptr;
  char buffer_[8192];
  std::string bytes_;
  bool ended_ = false;
};

bool read_async(GInputStream* stream, std::string& bytes) { return AsyncReader(stream).run(bytes); }

// Whether this process still has a descriptor of the file at `path`.
bool holds_open(const std::string& path) {
  std::filesystem::path file = std::filesystem::canonical(path);
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path(), error) == file) return true;
  }
  return false;
}

// Polls `state` until it holds, for a few seconds at most.
bool eventually(const std::function<bool()>& state) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!state()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(DroppedFileStream, GivesTheFileWholeInThePiecesAskedFor) {
  testing::TempDir dir;
  for (std::size_t size : {std::size_t{0}, std::size_t{5000}, kBig + 3}) {
    std::string content = content_of_size(size);
    std::ofstream(dir / "photo.png", std::ios::binary) << content;
    for (std::size_t piece : {1u, 4096u, 100000u}) {
      if (size > 5000 && piece == 1) continue;  // a byte at a time says nothing more
      GInputStream* stream = stream_of(dir / "photo.png");
      std::string bytes;
      EXPECT_TRUE(read_through(stream, piece, bytes)) << size << " " << piece;
      EXPECT_TRUE(bytes == content) << size << " " << piece;
      g_object_unref(stream);
    }
  }
}

TEST(DroppedFileStream, ReadsAsynchronouslyInTheMainLoopWithoutAThreadPerPiece) {
  testing::TempDir dir;
  std::string content = content_of_size(kBig + 3);
  std::ofstream(dir / "photo.png", std::ios::binary) << content;
  GInputStream* stream = stream_of(dir / "photo.png");
  // GInputStream hops to a thread for each piece of a stream it cannot poll.
  ASSERT_TRUE(G_IS_POLLABLE_INPUT_STREAM(stream));
  EXPECT_TRUE(g_pollable_input_stream_can_poll(G_POLLABLE_INPUT_STREAM(stream)));
  std::string bytes;
  EXPECT_TRUE(read_async(stream, bytes));
  EXPECT_TRUE(bytes == content);
  g_object_unref(stream);
}

TEST(DroppedFileStream, FailsWhenTheFileChangedWhileRead) {
  testing::TempDir dir;
  std::string path = dir / "photo.png";
  // Each change comes after the open, before the feed's end; the coarse
  // clock of the file system may leave the time as it was, so a change of
  // time sets the one it means.
  const std::pair<const char*, std::function<void(const FileVersion&)>> changes[] = {
      {"grown", [&](const FileVersion&) { ASSERT_EQ(::truncate(path.c_str(), kBig + 1), 0); }},
      {"cut short", [&](const FileVersion&) { ASSERT_EQ(::truncate(path.c_str(), kBig - 1), 0); }},
      {"rewritten, same size", [&](const FileVersion& at_open) {
         std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out) << std::string(10, 'b');
         std::int64_t later = at_open.modified_ns + 1;
         const timespec times[2] = {{0, UTIME_OMIT}, {later / 1'000'000'000, later % 1'000'000'000}};
         ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
       }},
  };
  const std::pair<const char*, std::function<bool(GInputStream*, std::string&)>> reads[] = {
      {"sync", [](GInputStream* stream, std::string& bytes) { return read_through(stream, 4096, bytes); }},
      {"async", read_async},
  };
  for (const auto& [change, apply] : changes) {
    for (const auto& [how, read] : reads) {
      std::ofstream(path, std::ios::binary) << std::string(kBig, 'a');
      DroppedOpen opened = open_dropped_file(regular_dropped_file(path).value());
      FileVersion at_open = opened.version;
      GInputStream* stream = dropped_file_stream_new(std::move(opened.file), at_open);
      apply(at_open);
      std::string bytes;
      EXPECT_FALSE(read(stream, bytes)) << change << ", " << how;
      EXPECT_LE(bytes.size(), kBig) << change << ", " << how;
      g_object_unref(stream);
    }
  }
}

TEST(DroppedFileStream, EndsItsFeedAndClosesTheFileOnceLetGo) {
  testing::TempDir dir;
  std::string path = dir / "photo.png";
  std::ofstream(path, std::ios::binary) << content_of_size(kBig);
  // How the reader lets the stream go: WebKit closes it at the end, drops
  // it at any point when the page gives the address back, or cancels it.
  const std::pair<const char*, std::function<void(GInputStream*)>> endings[] = {
      {"read to the end", [](GInputStream* stream) {
         std::string bytes;
         EXPECT_TRUE(read_async(stream, bytes));
       }},
      {"closed mid-read", [](GInputStream* stream) {
         std::string bytes;
         AsyncReader(stream, nullptr, 100000).run(bytes);
         EXPECT_TRUE(g_input_stream_close(stream, nullptr, nullptr));
       }},
      {"dropped mid-read", [](GInputStream* stream) {
         std::string bytes;
         AsyncReader(stream, nullptr, 100000).run(bytes);
       }},
      {"dropped unread", [](GInputStream*) {}},
      {"cancelled mid-read", [](GInputStream* stream) {
         GCancellable* cancellable = g_cancellable_new();
         std::string bytes;
         AsyncReader(stream, cancellable, 100000).run(bytes);
         g_cancellable_cancel(cancellable);
         EXPECT_FALSE(AsyncReader(stream, cancellable).run(bytes));
         g_object_unref(cancellable);
       }},
  };
  for (const auto& [ending, apply] : endings) {
    GInputStream* stream = stream_of(path);
    ASSERT_NE(stream, nullptr) << ending;
    apply(stream);
    g_object_unref(stream);
    EXPECT_TRUE(eventually([&] { return !holds_open(path); })) << ending;
  }
}

}  // namespace
}  // namespace velto
