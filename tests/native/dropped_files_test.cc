#include "shell/dropped_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>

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

DroppedFile dropped(const std::string& path) {
  std::optional<DroppedFile> file = regular_dropped_file(path);
  EXPECT_TRUE(file) << path;
  return file.value_or(DroppedFile{path});
}

TEST(OpenDroppedFile, OpensTheDroppedFileOfAnySizeWithoutReading) {
  testing::TempDir dir;
  write_file(dir / "small.png", 10, 'a');
  DroppedOpen opened = open_dropped_file(dropped(dir / "small.png"));
  ASSERT_EQ(opened.outcome, Outcome::kOpened);
  EXPECT_EQ(opened.version.size, 10u);
  EXPECT_EQ(read_all(opened.file.get()), std::string(10, 'a'));

  write_file(dir / "empty.png", 0);
  EXPECT_EQ(open_dropped_file(dropped(dir / "empty.png")).version.size, 0u);
  // Sparse: nothing is written but its size, far past what a line-art
  // request takes; what is done with it is the page's to decide.
  std::string big = dir / "big.png";
  { std::ofstream touch(big); }
  ASSERT_EQ(::truncate(big.c_str(), 3'000'000'000), 0);
  EXPECT_EQ(dropped(big).version.size, 3'000'000'000u);
  EXPECT_EQ(open_dropped_file(dropped(big)).version.size, 3'000'000'000u);

  // A dropped link to an image reads the image.
  ASSERT_EQ(::symlink((dir / "small.png").c_str(), (dir / "link.png").c_str()), 0);
  EXPECT_EQ(read_all(open_dropped_file(dropped(dir / "link.png")).file.get()), std::string(10, 'a'));
}

TEST(OpenDroppedFile, RefusesWhatIsNoLongerTheDroppedRegularFile) {
  testing::TempDir dir;
  for (const char* name : {"photo.png", "private.txt", "folder.png", "pipe.png", "gone.png", "swapped.png", "linked.png"})
    write_file(dir / name, 10, 'p');
  std::map<std::string, DroppedFile> at_drop;
  for (const char* name : {"photo.png", "folder.png", "pipe.png", "gone.png", "swapped.png", "linked.png"})
    at_drop[name] = dropped(dir / name);

  auto replace = [&](const char* name) { ASSERT_EQ(::unlink((dir / name).c_str()), 0); };
  replace("folder.png");
  ASSERT_EQ(::mkdir((dir / "folder.png").c_str(), 0700), 0);
  replace("pipe.png");  // a FIFO without a writer would block a plain open
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  replace("gone.png");
  // Made before the old one goes, so they cannot share an inode number.
  write_file(dir / "other.png", 10, 's');  // another file under the same name
  ASSERT_EQ(::rename((dir / "other.png").c_str(), (dir / "swapped.png").c_str()), 0);
  // A link to a file the user never dropped.
  ASSERT_EQ(::symlink((dir / "private.txt").c_str(), (dir / "new-link").c_str()), 0);
  ASSERT_EQ(::rename((dir / "new-link").c_str(), (dir / "linked.png").c_str()), 0);

  const std::pair<const char*, Outcome> cases[] = {
      {"photo.png", Outcome::kOpened},     {"folder.png", Outcome::kNotRegular}, {"pipe.png", Outcome::kNotRegular},
      {"gone.png", Outcome::kUnreadable},  {"swapped.png", Outcome::kReplaced}, {"linked.png", Outcome::kReplaced},
  };
  for (auto [name, outcome] : cases) {
    DroppedOpen opened = open_dropped_file(at_drop[name]);
    EXPECT_EQ(opened.outcome, outcome) << name;
    EXPECT_EQ(opened.file.get() >= 0, outcome == Outcome::kOpened) << name;
  }
  EXPECT_FALSE(regular_dropped_file("/dev/zero"));
  EXPECT_FALSE(regular_dropped_file(dir / "folder.png"));
  EXPECT_FALSE(regular_dropped_file(dir / "gone.png"));
}

// Sets the modification time of `path`, to the nanosecond.
void set_modified(const std::string& path, std::int64_t modified_ns) {
  const timespec times[2] = {{0, UTIME_OMIT}, {modified_ns / 1'000'000'000, modified_ns % 1'000'000'000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

TEST(OpenDroppedFile, RefusesTheDroppedFileChangedInPlace) {
  testing::TempDir dir;
  std::string path = dir / "same.png";
  // Each change keeps the file (its inode); the coarse clock of the file
  // system may leave the time as it was, so each sets the time it means.
  struct Case {
    const char* change;
    std::function<void(const DroppedFile&)> apply;
    Outcome outcome;
  };
  auto rewrite = [&](std::size_t size, char fill) {
    std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out << std::string(size, fill);
  };
  const Case cases[] = {
      {"none", [](const DroppedFile&) {}, Outcome::kOpened},
      {"read only", [&](const DroppedFile&) { EXPECT_EQ(read_all(open_dropped_file(dropped(path)).file.get()).size(), 10u); },
       Outcome::kOpened},
      // dd conv=notrunc: other bytes of the same size, a nanosecond later.
      {"same size rewritten", [&](const DroppedFile& at_drop) {
         rewrite(10, 'q');
         set_modified(path, at_drop.version.modified_ns + 1);
       }, Outcome::kChanged},
      {"touched", [&](const DroppedFile& at_drop) { set_modified(path, at_drop.version.modified_ns - 1); },
       Outcome::kChanged},
      // cat other.png > same.png, its time put back: the size alone tells.
      {"longer", [&](const DroppedFile& at_drop) {
         write_file(path, 12, 'q');
         set_modified(path, at_drop.version.modified_ns);
       }, Outcome::kChanged},
      {"shorter", [&](const DroppedFile& at_drop) {
         ASSERT_EQ(::truncate(path.c_str(), 9), 0);
         set_modified(path, at_drop.version.modified_ns);
       }, Outcome::kChanged},
  };
  for (const Case& c : cases) {
    write_file(path, 10, 'p');
    DroppedFile at_drop = dropped(path);
    c.apply(at_drop);
    DroppedOpen opened = open_dropped_file(at_drop);
    EXPECT_EQ(opened.outcome, c.outcome) << c.change;
    EXPECT_EQ(opened.file.get() >= 0, c.outcome == Outcome::kOpened) << c.change;
    if (c.outcome == Outcome::kOpened) {
      EXPECT_EQ(opened.version, at_drop.version) << c.change;
      EXPECT_EQ(read_all(opened.file.get()), std::string(10, 'p')) << c.change;
    }
    ASSERT_EQ(::unlink(path.c_str()), 0);
  }
}

TEST(DropHandout, ServesEachDropsFilesUntilThePageGivesThemBack) {
  const DroppedFile a{"/a.png", 1, 10}, b{"/b.png", 1, 11}, c{"/c.png", 1, 12};
  DropHandout handout;
  EXPECT_FALSE(handout.file_of("/.velto-drop//0"));
  Paths first = handout.hand_out("k1", {a, b});
  EXPECT_EQ(first, (Paths{"/.velto-drop/k1/0", "/.velto-drop/k1/1"}));
  // As often as a run reads it (a retry, "Create 2D instead").
  for (int read = 0; read < 3; ++read) EXPECT_EQ(handout.file_of("/.velto-drop/k1/1"), b);
  for (const char* other : {"/.velto-drop/k2/0", "/.velto-drop/k1/00", "/.velto-drop/k1/+0", "/.velto-drop/k1/2",
                            "/.velto-drop/k1", "/.velto-drop/k1/", "/.velto-drop/k10/0", "/.velto-drop//0",
                            "/index.html", "/k1/0"})
    EXPECT_FALSE(handout.file_of(other)) << other;

  // A later drop, taken or not, leaves the files of the earlier one served.
  EXPECT_EQ(handout.hand_out("k2", {c}), Paths{"/.velto-drop/k2/0"});
  EXPECT_EQ(handout.file_of("/.velto-drop/k1/0"), a);
  EXPECT_EQ(handout.file_of("/.velto-drop/k2/0"), c);

  // Given back one by one; unknown addresses change nothing.
  for (const char* unknown : {"/.velto-drop/k3/0", "/.velto-drop/k1/7", "/.velto-drop/k1", "/index.html"})
    handout.release(unknown);
  handout.release("/.velto-drop/k2/0");
  EXPECT_FALSE(handout.file_of("/.velto-drop/k2/0"));
  handout.release("/.velto-drop/k1/0");
  EXPECT_FALSE(handout.file_of("/.velto-drop/k1/0"));
  EXPECT_EQ(handout.file_of("/.velto-drop/k1/1"), b);
  // The page loaded anew holds nothing.
  handout.clear();
  EXPECT_FALSE(handout.file_of("/.velto-drop/k1/1"));
}

}  // namespace
}  // namespace velto
