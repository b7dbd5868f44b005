#include "shell/dropped_file_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include <gio/gio.h>

#include "test_support.h"

namespace velto {
namespace {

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

TEST(DroppedFileStream, GivesTheFileInThePiecesAskedFor) {
  testing::TempDir dir;
  std::string content;
  for (int i = 0; i < 5000; ++i) content += static_cast<char>(i * 7);
  std::ofstream(dir / "photo.png", std::ios::binary) << content;
  for (std::size_t piece : {1u, 4096u, 100000u}) {
    GInputStream* stream = stream_of(dir / "photo.png");
    std::string bytes;
    EXPECT_TRUE(read_through(stream, piece, bytes)) << piece;
    EXPECT_EQ(bytes, content) << piece;
    g_object_unref(stream);
  }
}

TEST(DroppedFileStream, FailsWhenTheFileChangedWhileRead) {
  testing::TempDir dir;
  std::string path = dir / "photo.png";
  // Each change comes after the open; the coarse clock of the file system
  // may leave the time as it was, so a change of time sets the one it means.
  const std::pair<const char*, std::function<void(const FileVersion&)>> changes[] = {
      {"grown", [&](const FileVersion&) { ASSERT_EQ(::truncate(path.c_str(), 11), 0); }},
      {"cut short", [&](const FileVersion&) { ASSERT_EQ(::truncate(path.c_str(), 9), 0); }},
      {"rewritten, same size", [&](const FileVersion& at_open) {
         std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out) << std::string(10, 'b');
         const timespec times[2] = {{0, UTIME_OMIT}, {at_open.modified_ns / 1'000'000'000, at_open.modified_ns % 1'000'000'000 + 1}};
         ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
       }},
  };
  for (const auto& [change, apply] : changes) {
    std::ofstream(path, std::ios::binary) << std::string(10, 'a');
    DroppedOpen opened = open_dropped_file(regular_dropped_file(path).value());
    FileVersion at_open = opened.version;
    GInputStream* stream = dropped_file_stream_new(std::move(opened.file), at_open);
    apply(at_open);
    std::string bytes;
    EXPECT_FALSE(read_through(stream, 4, bytes)) << change;
    EXPECT_LE(bytes.size(), 10u) << change;
    g_object_unref(stream);
  }
}

TEST(DroppedFileStream, ClosesTheFileWithItself) {
  testing::TempDir dir;
  std::ofstream(dir / "photo.png", std::ios::binary) << "PNG";
  for (bool close_first : {true, false}) {
    DroppedOpen opened = open_dropped_file(regular_dropped_file(dir / "photo.png").value());
    int fd = opened.file.get();
    GInputStream* stream = dropped_file_stream_new(std::move(opened.file), opened.version);
    if (close_first) {
      EXPECT_TRUE(g_input_stream_close(stream, nullptr, nullptr));
    }
    g_object_unref(stream);
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << close_first;
  }
}

}  // namespace
}  // namespace velto
