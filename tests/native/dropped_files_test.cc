#include "shell/dropped_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "test_support.h"

namespace velto {
namespace {

using Outcome = DroppedOpen::Outcome;
using Paths = std::vector<std::string>;

TEST(LocalPathsFromUriList, KeepsLocalFilesInOrderOnce) {
  struct Case {
    const char* list;
    Paths paths;
  };
  const Case cases[] = {
      {"file:///home/a/photo.png\r\nfile:///home/a/b.jpg\r\n", {"/home/a/photo.png", "/home/a/b.jpg"}},
      {"file:///tmp/a%20b%23%25.png", {"/tmp/a b#%.png"}},
      {"file:///tmp/caf%C3%A9.png\nfile:///tmp/caf%c3%a9.png", {"/tmp/café.png"}},
      {"FILE://LocalHost/tmp/x.png", {"/tmp/x.png"}},
      {"  file:///tmp/x.png  \n\n# a comment\n#file:///tmp/y.png", {"/tmp/x.png"}},
      {"file:///tmp/x.png\nfile:///tmp/x.png\nfile:///tmp/y.png", {"/tmp/x.png", "/tmp/y.png"}},
      {"file:///tmp/x.png", {"/tmp/x.png"}},  // no line end
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(local_paths_from_uri_list(c.list), c.paths) << c.list;
}

TEST(LocalPathsFromUriList, SkipsWhatNamesNoFileOfThisMachine) {
  const char* refused[] = {
      "https://example.com/a.png",  // another scheme
      "file://server/share/a.png",  // another machine
      "file:relative.png",
      "file://",
      "file:///tmp/a%2Fb.png",  // a '/' inside a name
      "file:///tmp/a%00.png",   // a NUL
      "file:///tmp/a%4.png",    // a broken escape
      "file:///tmp/a%",
      "file:///tmp/a.png?x=1",
      "file:///tmp/a.png#top",
      "data:image/png;base64,AAAA",
  };
  for (const char* uri : refused) EXPECT_EQ(local_paths_from_uri_list(uri), Paths()) << uri;
  EXPECT_EQ(local_paths_from_uri_list("https://x/a.png\r\nfile:///tmp/b.png\r\nfile://server/c.png"), Paths{"/tmp/b.png"});
}

void write_file(const std::string& path, std::size_t size, char fill = 'x') {
  std::ofstream(path, std::ios::binary) << std::string(size, fill);
}

std::string read_all(int fd) {
  std::string bytes;
  char chunk[4096];
  for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<std::size_t>(n));
  return bytes;
}

TEST(OpenDroppedFile, OpensRegularFilesUpToTheLimitWithoutReading) {
  testing::TempDir dir;
  write_file(dir / "small.png", 10, 'a');
  DroppedOpen opened = open_dropped_file(dir / "small.png", 10);
  ASSERT_EQ(opened.outcome, Outcome::kOpened);
  EXPECT_EQ(opened.size, 10u);
  EXPECT_EQ(read_all(opened.file.get()), std::string(10, 'a'));

  write_file(dir / "big.png", 11);
  EXPECT_EQ(open_dropped_file(dir / "big.png", 10).outcome, Outcome::kTooLarge);
  write_file(dir / "empty.png", 0);
  EXPECT_EQ(open_dropped_file(dir / "empty.png", 10).size, 0u);

  ASSERT_EQ(::symlink((dir / "small.png").c_str(), (dir / "link.png").c_str()), 0);
  EXPECT_EQ(read_all(open_dropped_file(dir / "link.png", 10).file.get()), std::string(10, 'a'));
}

TEST(OpenDroppedFile, RefusesWhatIsNoRegularFile) {
  testing::TempDir dir;
  ASSERT_EQ(::mkdir((dir / "folder.png").c_str(), 0700), 0);
  EXPECT_EQ(open_dropped_file(dir / "folder.png", 10).outcome, Outcome::kNotRegular);
  // A FIFO without a writer would block a plain open.
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  EXPECT_EQ(open_dropped_file(dir / "pipe.png", 10).outcome, Outcome::kNotRegular);
  EXPECT_EQ(open_dropped_file(dir / "gone.png", 10).outcome, Outcome::kUnreadable);
  EXPECT_EQ(open_dropped_file("/dev/zero", 10).outcome, Outcome::kNotRegular);
  for (Outcome refused : {Outcome::kNotRegular, Outcome::kUnreadable}) EXPECT_EQ(dropped_file_status(refused), 404);
  EXPECT_EQ(dropped_file_status(Outcome::kTooLarge), 413);
}

TEST(OpenDroppedFile, TheLimitIsThePickedFileLimit) {
  testing::TempDir dir;
  // Sparse files: nothing is written but their size.
  for (auto [size, outcome] : {std::pair{kDroppedFileMaxBytes, Outcome::kOpened},
                               std::pair{kDroppedFileMaxBytes + 1, Outcome::kTooLarge}}) {
    std::string path = dir / ("photo-" + std::to_string(size) + ".png");
    { std::ofstream touch(path); }
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
    EXPECT_EQ(open_dropped_file(path, kDroppedFileMaxBytes).outcome, outcome) << size;
  }
}

TEST(DropHandout, ServesTheLatestDropsPathsByItsKey) {
  DropHandout handout;
  EXPECT_FALSE(handout.path_of("/.velto-drop//0"));
  Paths addresses = handout.hand_out("k1", {"/a.png", "/b.png"});
  EXPECT_EQ(addresses, (Paths{"/.velto-drop/k1/0", "/.velto-drop/k1/1"}));
  // As often as a run reads it (a retry, "Create 2D instead").
  for (int read = 0; read < 3; ++read) EXPECT_EQ(handout.path_of("/.velto-drop/k1/1"), "/b.png");
  for (const char* other : {"/.velto-drop/k2/0", "/.velto-drop/k1/00", "/.velto-drop/k1/+0", "/.velto-drop/k1/2",
                            "/.velto-drop/k1", "/.velto-drop/k1/", "/.velto-drop/k10/0", "/index.html", "/k1/0"})
    EXPECT_FALSE(handout.path_of(other)) << other;

  // A new drop ends the old one's addresses.
  handout.hand_out("k2", {"/c.png"});
  EXPECT_FALSE(handout.path_of("/.velto-drop/k1/0"));
  EXPECT_EQ(handout.path_of("/.velto-drop/k2/0"), "/c.png");
}

}  // namespace
}  // namespace velto
