#include "shell/single_instance.h"

#include <filesystem>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shell/guard_folders.h"
#include "test_support.h"

namespace velto {
namespace {

using namespace std::chrono_literals;

bool readable(int fd, int ms) {
  pollfd waiting{fd, POLLIN, 0};
  return poll(&waiting, 1, ms) > 0;
}

// The running instance's side of one hand-over: accept, read, acknowledge.
std::string serve_one(SingleInstance& first) {
  if (!readable(first.listen_fd(), 3000)) return "no connection";
  int peer = first.accept_peer();
  if (peer < 0) return "refused";
  HandoffReader reader;
  while (!reader.read_from(peer)) readable(peer, 1000);
  send(peer, kHandoffAck.data(), kHandoffAck.size(), MSG_NOSIGNAL);
  close(peer);
  return reader.message();
}

TEST(SingleInstance, TheSecondStartHandsItsArgumentsToTheFirst) {
  testing::TempDir dir;
  std::string error;
  auto first = SingleInstance::acquire({dir.path() + "/guard"}, dir.path() + "/guard", "com.sarn.desktop", &error);
  ASSERT_TRUE(first) << error;
  EXPECT_EQ(first->role(), SingleInstance::Role::kFirst);
  ASSERT_GE(first->listen_fd(), 0);
  EXPECT_EQ(std::filesystem::status(first->socket_path()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  auto second = SingleInstance::acquire({dir.path() + "/guard"}, dir.path() + "/guard", "com.sarn.desktop", &error);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->role(), SingleInstance::Role::kSecond);
  EXPECT_EQ(second->listen_fd(), -1);

  auto served = std::async(std::launch::async, [&] { return serve_one(*first); });
  EXPECT_TRUE(second->hand_over({"--x", "a b"}, "/work dir", 3s));
  auto message = nlohmann::json::parse(served.get());
  EXPECT_EQ(message["args"], (std::vector<std::string>{"--x", "a b"}));
  EXPECT_EQ(message["cwd"], "/work dir");
}

// A start without XDG_RUNTIME_DIR (cron, su, some remote sessions) puts
// its socket elsewhere, yet meets the running instance at the lock in the
// config folder and finds its socket there.
TEST(SingleInstance, StartsWithAndWithoutARuntimeFolderShareOneGuard) {
  testing::TempDir dir;
  std::string error;
  auto first = SingleInstance::acquire({dir / "config", dir / "run"}, dir / "run", "com.sarn.desktop", &error);
  ASSERT_TRUE(first) << error;
  EXPECT_EQ(first->socket_path(), dir / "run/com.sarn.desktop.sock");
  EXPECT_TRUE(first->holds_lock_in(dir / "config"));
  EXPECT_TRUE(first->holds_lock_in(dir / "run"));
  auto second = SingleInstance::acquire({dir / "config", dir / "other"}, dir / "other", "com.sarn.desktop", &error);
  ASSERT_TRUE(second) << error;
  EXPECT_EQ(second->role(), SingleInstance::Role::kSecond);
  EXPECT_FALSE(second->holds_lock_in(dir / "config"));
  EXPECT_FALSE(std::filesystem::exists(dir / "other/com.sarn.desktop.lock"));

  auto served = std::async(std::launch::async, [&] { return serve_one(*first); });
  EXPECT_TRUE(second->hand_over({}, "/", 3s));
  EXPECT_EQ(nlohmann::json::parse(served.get())["cwd"], "/");
}

// A config folder that takes no new file (here immutable) cannot hold the
// lock: the runtime folder holds it and the program still starts once.
TEST(SingleInstance, TheRuntimeFolderHoldsTheLockWhenTheConfigFolderCannot) {
  testing::TempDir dir;
  std::filesystem::create_directory(dir / "config");
  testing::ChattrGuard immutable(dir / "config", "i");
  VELTO_SKIP_UNLESS_HELD(immutable);
  std::string error;
  auto first = SingleInstance::acquire({dir / "config", dir / "run"}, dir / "run", "com.sarn.desktop", &error);
  ASSERT_TRUE(first) << error;
  EXPECT_EQ(first->role(), SingleInstance::Role::kFirst);
  EXPECT_FALSE(first->holds_lock_in(dir / "config"));
  EXPECT_TRUE(first->holds_lock_in(dir / "run"));
  EXPECT_TRUE(testing::list_folder(dir / "config").empty());

  auto second = SingleInstance::acquire({dir / "config", dir / "run"}, dir / "run", "com.sarn.desktop", &error);
  ASSERT_TRUE(second) << error;
  EXPECT_EQ(second->role(), SingleInstance::Role::kSecond);
  auto served = std::async(std::launch::async, [&] { return serve_one(*first); });
  EXPECT_TRUE(second->hand_over({}, "/x", 3s));
  EXPECT_EQ(nlohmann::json::parse(served.get())["cwd"], "/x");
}

// An instance that could lock only the runtime folder is met there by a
// later start that can lock the config folder again; that start lets go
// of the config folder's lock, so the running instance stays the only one.
TEST(SingleInstance, ALaterStartMeetsAnInstanceLockedOnlyInTheRuntimeFolder) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir / "config/com.sarn.desktop.lock");  // no lock can be made there
  std::string error;
  auto first = SingleInstance::acquire({dir / "config", dir / "run"}, dir / "run", "com.sarn.desktop", &error);
  ASSERT_TRUE(first) << error;
  EXPECT_FALSE(first->holds_lock_in(dir / "config"));

  std::filesystem::remove(dir / "config/com.sarn.desktop.lock");
  auto second = SingleInstance::acquire({dir / "config", dir / "run"}, dir / "run", "com.sarn.desktop", &error);
  ASSERT_TRUE(second) << error;
  EXPECT_EQ(second->role(), SingleInstance::Role::kSecond);
  int lock = open((dir / "config/com.sarn.desktop.lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  EXPECT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);  // released by the second start
  close(lock);
  auto served = std::async(std::launch::async, [&] { return serve_one(*first); });
  EXPECT_TRUE(second->hand_over({}, "/", 3s));
  served.get();
}

// Instances with config folders of their own and runtime folders of their
// own stay apart: only one that cannot lock its config folder takes the
// stand-in folder's lock.
TEST(SingleInstance, TheStandInIsLockedOnlyWhereTheFirstFolderCannotBe) {
  testing::TempDir dir;
  std::string error;
  auto one = SingleInstance::acquire({dir / "a/config", dir / "a/run"}, dir / "a/run", "com.sarn.desktop", &error,
                                     dir / "stand-in");
  ASSERT_TRUE(one) << error;
  EXPECT_FALSE(one->holds_lock_in(dir / "stand-in"));
  EXPECT_FALSE(std::filesystem::exists(dir / "stand-in/com.sarn.desktop.lock"));
  auto other = SingleInstance::acquire({dir / "b/config", dir / "b/run"}, dir / "b/run", "com.sarn.desktop", &error,
                                       dir / "stand-in");
  ASSERT_TRUE(other) << error;
  EXPECT_EQ(other->role(), SingleInstance::Role::kFirst);

  std::filesystem::create_directories(dir / "c/config/com.sarn.desktop.lock");  // no lock can be made there
  auto locked_out = SingleInstance::acquire({dir / "c/config", dir / "c/run"}, dir / "c/run", "com.sarn.desktop",
                                            &error, dir / "stand-in");
  ASSERT_TRUE(locked_out) << error;
  EXPECT_EQ(locked_out->role(), SingleInstance::Role::kFirst);
  EXPECT_TRUE(locked_out->holds_lock_in(dir / "stand-in"));
  EXPECT_TRUE(locked_out->holds_lock_in(dir / "c/run"));
}

// A start with a lock file planted in its runtime folder (one that was
// once open to others) is the first, guarded by its config folder alone.
void expect_the_planted_lock_unused(const testing::TempDir& dir) {
  std::string error;
  auto first = SingleInstance::acquire({dir / "config", dir / "run"}, dir / "run", "com.sarn.desktop", &error);
  ASSERT_TRUE(first) << error;
  EXPECT_EQ(first->role(), SingleInstance::Role::kFirst);
  EXPECT_TRUE(first->holds_lock_in(dir / "config"));
  EXPECT_FALSE(first->holds_lock_in(dir / "run"));
}

// Another user holding it does not make this start the second, nor send it
// to the socket their file names.
TEST(SingleInstance, ALockFileOfAnotherUserIsNotUsed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  testing::TempDir dir;
  std::filesystem::create_directories(dir / "run");
  const std::string planted = dir / "run/com.sarn.desktop.lock";
  testing::write_file(planted, "/elsewhere/their.sock");
  ASSERT_EQ(chown(planted.c_str(), 65534, 65534), 0);
  int held = open(planted.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);  // as their process would
  expect_the_planted_lock_unused(dir);
  close(held);
}

// A second name of a file of ours is not overwritten with the socket's path.
TEST(SingleInstance, ALockFileThatIsAnotherFilesSecondNameIsNotUsed) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir / "run");
  testing::write_file(dir / "notes", "keep");
  ASSERT_EQ(link((dir / "notes").c_str(), (dir / "run/com.sarn.desktop.lock").c_str()), 0);
  expect_the_planted_lock_unused(dir);
  EXPECT_EQ(testing::read_file(dir / "notes"), "keep");
}

TEST(SingleInstance, OneFolderNamedTwiceIsLockedOnce) {
  testing::TempDir dir;
  std::string error;
  auto first = SingleInstance::acquire({dir.path(), dir.path() + "/."}, dir.path(), "com.sarn.desktop", &error);
  ASSERT_TRUE(first) << error;
  EXPECT_EQ(first->role(), SingleInstance::Role::kFirst);
}

TEST(SingleInstance, IsKeyedByTheIdentifierAndFreedWithTheProcess) {
  testing::TempDir dir;
  std::string error;
  auto first = SingleInstance::acquire({dir.path()}, dir.path(), "com.sarn.desktop", &error);
  auto other = SingleInstance::acquire({dir.path()}, dir.path(), "another.app", &error);
  EXPECT_EQ(other->role(), SingleInstance::Role::kFirst);
  first.reset();  // the lock goes with its holder, the stale socket stays behind
  EXPECT_TRUE(std::filesystem::exists(dir / "com.sarn.desktop.sock"));
  auto next = SingleInstance::acquire({dir.path()}, dir.path(), "com.sarn.desktop", &error);
  EXPECT_EQ(next->role(), SingleInstance::Role::kFirst);
  EXPECT_GE(next->listen_fd(), 0);  // the stale socket was replaced
}

TEST(SingleInstance, AHandOverNobodyTakesGivesUpAtItsDeadline) {
  testing::TempDir dir;
  std::string error;
  auto first = SingleInstance::acquire({dir.path()}, dir.path(), "com.sarn.desktop", &error);
  auto second = SingleInstance::acquire({dir.path()}, dir.path(), "com.sarn.desktop", &error);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(second->hand_over({}, "/", 300ms));  // connected, never acknowledged
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);

  first.reset();
  std::filesystem::remove(dir / "com.sarn.desktop.sock");
  EXPECT_FALSE(second->hand_over({}, "/", 200ms));  // nobody listens at all
}

TEST(SingleInstance, NoLockInAnyFolderIsAnError) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir / "config/com.sarn.desktop.lock");
  std::filesystem::create_directories(dir / "run/com.sarn.desktop.lock");
  std::string error;
  EXPECT_FALSE(SingleInstance::acquire({dir / "config", dir / "run"}, dir / "run", "com.sarn.desktop", &error));
  EXPECT_NE(error.find(dir / "config/com.sarn.desktop.lock"), std::string::npos) << error;
  EXPECT_NE(error.find(dir / "run/com.sarn.desktop.lock"), std::string::npos) << error;
}

TEST(SingleInstance, TheLockIsNotInheritedByProgramsWeStart) {
  testing::TempDir dir;
  std::string error;
  auto first = SingleInstance::acquire({dir.path()}, dir.path(), "com.sarn.desktop", &error);
  ASSERT_EQ(first->role(), SingleInstance::Role::kFirst);
  // A program started from here (an installer) keeps none of the guard's descriptors.
  int status = testing::run_program(
      {"/bin/sh", "-c", "test \"$(ls -l /proc/$$/fd | grep -c com.sarn.desktop)\" = 0"});
  EXPECT_EQ(status, 0);
}

TEST(SingleInstance, PeersOfAnotherUserAreTurnedAway) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  testing::TempDir dir;
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);  // let the stranger reach the socket
  std::string error;
  auto first = SingleInstance::acquire({dir.path()}, dir.path(), "com.sarn.desktop", &error);
  chmod(first->socket_path().c_str(), 0777);
  pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", first->socket_path().c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(4);
    const char line[] = "{}\n";
    send(fd, line, sizeof line - 1, MSG_NOSIGNAL);
    char reply[8];
    _exit(recv(fd, reply, sizeof reply, 0) > 0 ? 5 : 0);  // 0: we were hung up on
  }
  ASSERT_TRUE(readable(first->listen_fd(), 3000));
  int accepted = first->accept_peer();
  EXPECT_EQ(accepted, -1);
  if (accepted >= 0) close(accepted);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(HandoffReader, StopsAtALineEndOrItsLimit) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
  HandoffReader reader;
  send(pair[1], "{\"args\"", 7, 0);
  EXPECT_FALSE(reader.read_from(pair[0]));  // nothing more yet
  send(pair[1], ":[]}\nrest", 9, 0);
  EXPECT_TRUE(reader.read_from(pair[0]));
  close(pair[0]);
  close(pair[1]);

  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
  std::thread writer([fd = pair[1]] {
    std::string chunk(8192, 'x');
    for (int i = 0; i < 20; ++i) send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
  });
  HandoffReader flood;
  while (!flood.read_from(pair[0])) readable(pair[0], 1000);
  EXPECT_EQ(flood.message().size(), HandoffReader::kLimit);
  close(pair[0]);
  writer.join();
  close(pair[1]);
}

TEST(SingleInstance, FolderFollowsTheRuntimeDirectory) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  std::string keep = saved ? saved : "";
  setenv("XDG_RUNTIME_DIR", "/", 1);
  EXPECT_EQ(instance_folder("/fallback"), "/");
  for (const char* value : {"", "relative/dir", "/no/such/folder"}) {
    setenv("XDG_RUNTIME_DIR", value, 1);
    EXPECT_EQ(instance_folder("/fallback"), "/fallback") << value;
  }
  if (saved) setenv("XDG_RUNTIME_DIR", keep.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
}

// An instance that could lock only its session's runtime folder, and a
// later start from a shell without XDG_RUNTIME_DIR, whose runtime folder
// is one of the temporary folder: the later start still finds it running.
TEST(GuardFolders, AStartWithoutARuntimeFolderMeetsAnInstanceLockedOnlyInItsRuntimeFolder) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir / "run");
  std::filesystem::create_directories(dir / "tmp");
  std::filesystem::create_directories(dir / "config/com.sarn.desktop.lock");  // no lock can be made there
  testing::ScopedEnv env;
  env.set("TMPDIR", (dir / "tmp").c_str());
  env.set("XDG_RUNTIME_DIR", (dir / "run").c_str());
  std::string error;
  GuardFolders session = guard_folders(dir / "config");
  auto first = SingleInstance::acquire(session.locks, session.socket, "com.sarn.desktop", &error, session.stand_in);
  ASSERT_TRUE(first) << error;
  EXPECT_FALSE(first->holds_lock_in(dir / "config"));
  EXPECT_EQ(first->socket_path(), dir / "run/com.sarn.desktop.sock");

  std::filesystem::remove(dir / "config/com.sarn.desktop.lock");
  env.set("XDG_RUNTIME_DIR", nullptr);
  GuardFolders shell = guard_folders(dir / "config");
  auto second = SingleInstance::acquire(shell.locks, shell.socket, "com.sarn.desktop", &error, shell.stand_in);
  ASSERT_TRUE(second) << error;
  EXPECT_EQ(second->role(), SingleInstance::Role::kSecond);
  auto served = std::async(std::launch::async, [&] { return serve_one(*first); });
  EXPECT_TRUE(second->hand_over({}, "/from-a-shell", 3s));
  EXPECT_EQ(nlohmann::json::parse(served.get())["cwd"], "/from-a-shell");
}

}  // namespace
}  // namespace velto
