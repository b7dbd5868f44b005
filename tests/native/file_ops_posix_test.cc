/*
 * Checks that system_file_ops().read refuses anything that is not a regular file and anything over
 * kMaxReadBytes, and reads a file of exactly kMaxReadBytes whole. The test builds a FIFO, a link
 * to /dev/zero, a link to the FIFO, a folder and two sparse files at and just over the cap. It
 * then runs every read in one child run, so that a hanging read cannot stall the test runner.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/plugins/file_ops.h"
#include "tests/native/test_support.h"

namespace velto::plugins {
namespace {

// A FIFO, a device or a file without end must neither block a read nor
// fill memory: only regular files are read, and only up to the cap.
TEST(PosixFileOps, ReadsOnlyRegularFilesUpToTheCap) {
  testing::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", (dir / "zero").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "fifo").c_str(), (dir / "to-fifo").c_str()), 0);
  ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);
  testing::write_file(dir / "at-cap", "");
  // truncate gives an exact size without writing data: at-cap is exactly kMaxReadBytes and
  // over-cap is one byte more, so both sides of the cap are tested.
  ASSERT_EQ(::truncate((dir / "at-cap").c_str(), static_cast<off_t>(kMaxReadBytes)), 0);
  testing::write_file(dir / "over-cap", "");
  ASSERT_EQ(::truncate((dir / "over-cap").c_str(), static_cast<off_t>(kMaxReadBytes + 1)), 0);
  struct Case {
    const char* name;
    const char* refusal;
  };
  const std::vector<Case> cases = {
      {"fifo", " is not a regular file."},   {"zero", " is not a regular file."},
      {"to-fifo", " is not a regular file."}, {"folder", " is not a regular file."},
      {"over-cap", " is larger than 16 MiB."},
  };
  // The reads run through run_in_child with a 30-second limit, so a read that blocks or keeps
  // growing ends there instead of hanging the suite; the test passes only when child is 0.
  int child = testing::run_in_child(
      [&] {
        bool answered = true;
        for (const Case& c : cases) {
          FsResult<std::string> bytes = system_file_ops().read(dir / c.name);
          // A case fails when the read succeeds, when the message is not the path followed by the
          // expected refusal text, or when the error counts as not-found, since a missing file is
          // a different refusal.
          if (bytes.ok() || bytes.error().text != (dir / c.name) + c.refusal || is_not_found(bytes.error())) {
            std::fprintf(stderr, "%s: %s\n", c.name, bytes.ok() ? "read" : bytes.error().text.c_str());
            answered = false;
          }
        }
        FsResult<std::string> whole = system_file_ops().read(dir / "at-cap");
        return answered && whole.ok() && whole.value().size() == kMaxReadBytes;
      },
      std::chrono::seconds(30));
  EXPECT_EQ(child, 0);
}

}  // namespace
}  // namespace velto::plugins
