// Shared fixtures of the native tests: temporary folders, fake platform
// folders, immutable-attribute guards and file helpers.
#ifndef VELTO_TESTS_NATIVE_TEST_SUPPORT_H_
#define VELTO_TESTS_NATIVE_TEST_SUPPORT_H_

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/platform.h"

namespace velto::testing {

// A fresh folder under $TMPDIR, removed (attributes undone) at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

class FakeKnownFolders : public KnownFolders {
 public:
  std::optional<std::string> roaming;
  std::optional<std::string> docs;
  std::optional<std::string> local;
  std::optional<std::string> roaming_app_data() const override { return roaming; }
  std::optional<std::string> documents() const override { return docs; }
  std::optional<std::string> local_app_data() const override { return local; }
};

// An opener and a launcher that never start anything.
class NoOpener : public SystemOpener {
 public:
  bool open_path(const std::string&) override { return false; }
  bool reveal_path(const std::string&) override { return false; }
};
class NoLauncher : public ProgramLauncher {
 public:
  bool launch(const std::vector<std::string>&) override { return false; }
};

// `chattr +i` (or +a) on a path for the guard's life. Root ignores mode
// bits, so this is how tests make a folder refuse creates or deletes.
class ChattrGuard {
 public:
  ChattrGuard(std::string path, const std::string& flag);
  ~ChattrGuard();
  bool active() const { return active_; }
  // Why the flag could not be set, for a skipped test.
  std::string why_inactive() const;

 private:
  std::string path_;
  std::string flag_;
  bool active_ = false;
};

// Skips the rest of a test when the guard could not set its flag: the flag
// needs root and a file system that has it (tmpfs and many others do not).
#define VELTO_SKIP_UNLESS_HELD(guard) \
  if (!(guard).active()) GTEST_SKIP() << (guard).why_inactive()

// Sets environment variables for one test and restores them after.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv();
  // Null unsets the variable.
  void set(const char* name, const char* value);

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// Runs a program (argv, no shell); the exit status or -1.
int run_program(const std::vector<std::string>& argv);

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool exists(const std::string& path);
// Names in a folder, sorted.
std::vector<std::string> list_folder(const std::string& folder);

// Runs `body` in a child process: its exit status (0 when `body` answered
// true, 1 when false or it threw; `body` may also _exit with a status of
// its own), or -1 when the child could not start or did not exit. With a
// guard, a child still running when the guard has passed is killed and the
// answer is kStillRunning, so a call that blocks cannot hang the suite; a
// guarded child also gets at most 4 GiB of address space (outside
// AddressSanitizer), so a read without end fails rather than fill memory.
int run_in_child(const std::function<bool()>& body,
                 std::optional<std::chrono::milliseconds> guard = std::nullopt);
inline constexpr int kStillRunning = -2;

// Runs `body` in a child process in which every renameat2 call fails
// with `error`, as on file systems that refuse RENAME_NOREPLACE. The
// child's exit status: 0 when `body` answered true, 1 when false, 77 when
// the system cannot filter system calls.
int with_renameat2_refused(int error, const std::function<bool()>& body);
inline constexpr int kCannotFilter = 77;

// Freezes now_millis() at `millis` (negative: before 1970) for its life.
class FrozenClock {
 public:
  explicit FrozenClock(long long millis);
  ~FrozenClock();

 private:
  void* previous_;
};

}  // namespace velto::testing

#endif  // VELTO_TESTS_NATIVE_TEST_SUPPORT_H_
