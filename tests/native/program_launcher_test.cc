#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/program_launcher.h"
#include "tests/native/test_support.h"

namespace velto {
namespace {

// Waits up to five seconds for a file the started program writes.
std::string wait_for_file(const std::string& path) {
  for (int i = 0; i < 500 && !testing::exists(path + ".done"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return testing::read_file(path);
}

TEST(ProgramLauncher, StartsTheArgvDetachedInItsOwnSession) {
  testing::TempDir dir;
  const std::string script = dir / "record";
  const std::string out = dir / "out";
  testing::write_file(script,
                      "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.out\"\n"
                      "cat /proc/$$/stat >> \"$0.out\"\ntouch \"$0.out.done\"\n");
  ASSERT_EQ(::chmod(script.c_str(), 0755), 0);

  SpawnProgramLauncher launcher;
  ASSERT_TRUE(launcher.launch({script, "/O", "a b;$(touch x)'\".dxf"}));
  std::istringstream lines(wait_for_file(script + ".out"));
  std::string first, second, stat;
  std::getline(lines, first);
  std::getline(lines, second);
  std::getline(lines, stat);
  EXPECT_EQ(first, "/O");
  EXPECT_EQ(second, "a b;$(touch x)'\".dxf");
  EXPECT_FALSE(testing::exists(dir / "x"));

  // /proc/<pid>/stat: "pid (comm) state ppid pgrp session ..."
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string state, ppid, group, session;
  fields >> state >> ppid >> group >> session;
  EXPECT_EQ(session, stat.substr(0, stat.find(' ')));
}

TEST(ProgramLauncher, TheProgramGetsNoDescriptorBeyondTheStandardThree) {
  testing::TempDir dir;
  const std::string script = dir / "record";
  testing::write_file(script, "#!/bin/sh\nls /proc/$$/fd > \"$0.out\"\ntouch \"$0.out.done\"\n");
  ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
  // Descriptors left open across exec, far above any the shell opens itself.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const int leaked_read = ::fcntl(ends[0], F_DUPFD, 300);
  const int leaked_write = ::fcntl(ends[1], F_DUPFD, 300);
  ::close(ends[0]);
  ::close(ends[1]);
  ASSERT_GE(leaked_read, 300);
  ASSERT_GE(leaked_write, 300);

  SpawnProgramLauncher launcher;
  const bool started = launcher.launch({script});
  std::string listed = started ? wait_for_file(script + ".out") : std::string();
  ::close(leaked_read);
  ::close(leaked_write);
  ASSERT_TRUE(started);
  std::istringstream names(listed);
  std::vector<int> open;
  for (std::string name; names >> name;) open.push_back(std::stoi(name));
  EXPECT_EQ(std::count(open.begin(), open.end(), 0), 1) << listed;
  EXPECT_EQ(std::count(open.begin(), open.end(), leaked_read), 0) << listed;
  EXPECT_EQ(std::count(open.begin(), open.end(), leaked_write), 0) << listed;
}

TEST(ProgramLauncher, MissingProgramIsNotStarted) {
  testing::TempDir dir;
  SpawnProgramLauncher launcher;
  EXPECT_FALSE(launcher.launch({dir / "absent", "/O"}));
  EXPECT_FALSE(launcher.launch({}));
  testing::write_file(dir / "plain", "not a program");
  EXPECT_FALSE(launcher.launch({dir / "plain"}));
}

}  // namespace
}  // namespace velto
