#include "tests/native/test_support.h"

#include "core/clock.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

#if defined(__SANITIZE_ADDRESS__)
#define VELTO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELTO_ASAN 1
#endif
#endif

namespace velto::testing {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/velto-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  run_program({"chattr", "-R", "-i", "-a", path_});
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

ChattrGuard::ChattrGuard(std::string path, const std::string& flag) : path_(std::move(path)), flag_(flag) {
  active_ = run_program({"chattr", "+" + flag_, path_}) == 0;
}

std::string ChattrGuard::why_inactive() const {
  if (::geteuid() != 0) return "chattr +" + flag_ + " needs root; this run is not root";
  return "chattr +" + flag_ + " was refused on " + path_ + " (the file system lacks the flag, or chattr is missing)";
}

ChattrGuard::~ChattrGuard() {
  if (active_) run_program({"chattr", "-" + flag_, path_});
}

void ScopedEnv::set(const char* name, const char* value) {
  if (!saved_.count(name)) {
    const char* old = std::getenv(name);
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  if (value) ::setenv(name, value, 1);
  else ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  for (auto& [name, value] : saved_) {
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
}

int run_program(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

int run_in_child(const std::function<bool()>& body, std::optional<std::chrono::milliseconds> guard) {
  pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
#ifndef VELTO_ASAN
    // A read without end fails at 4 GiB instead of filling the machine.
    // (AddressSanitizer reserves far more address space than that.)
    if (guard) {
      rlimit limit{4ull << 30, 4ull << 30};
      ::setrlimit(RLIMIT_AS, &limit);
    }
#endif
    bool passed = false;
    try {
      passed = body();
    } catch (...) {
    }
    ::_exit(passed ? 0 : 1);
  }
  if (guard) {
    // Waits on the child's pidfd, so the guard is a bound, not a pause.
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    if (pidfd >= 0) {
      pollfd exited{pidfd, POLLIN, 0};
      int ready = ::poll(&exited, 1, static_cast<int>(guard->count()));
      ::close(pidfd);
      if (ready == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return kStillRunning;
      }
    }
  }
  int status = 0;
  if (::waitpid(child, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

int with_renameat2_refused(int error, const std::function<bool()>& body) {
  return run_in_child([&] {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
      ::_exit(kCannotFilter);
    return body();
  });
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> list_folder(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

namespace {
std::atomic<long long> g_frozen_millis{0};
std::chrono::system_clock::time_point frozen_now() {
  return std::chrono::system_clock::time_point(std::chrono::milliseconds(g_frozen_millis.load()));
}
}  // namespace

FrozenClock::FrozenClock(long long millis) {
  g_frozen_millis = millis;
  previous_ = reinterpret_cast<void*>(set_wall_clock_for_testing(&frozen_now));
}

FrozenClock::~FrozenClock() { set_wall_clock_for_testing(reinterpret_cast<WallClock>(previous_)); }

}  // namespace velto::testing
