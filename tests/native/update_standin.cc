/*
 * Runs a Node script as a child process that plays the update service on several ports, and drives
 * it through files in a shared folder. The constructor reads the ports as JSON from the first line
 * the child writes. serve rewrites routes.json to set what each path answers, and requests reads
 * the log the child keeps in requests.jsonl. stop closes the child's input and waits for it to
 * exit; it runs both from the destructor and when startup fails.
 */
#include "update_standin.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "test_support.h"

// Passed to posix_spawnp so node is found on the parent's PATH and the child gets the same
// environment.
extern char** environ;

namespace velto::testing {
namespace {

// One line from the descriptor; what came before the end of the stream
// when no line end arrives.
std::string read_line(int fd) {
  // Reads one byte at a time and retries after a signal. End of stream or a read error returns
  // what was read so far, possibly empty.
  std::string line;
  char c;
  while (true) {
    ssize_t got = ::read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || c == '\n') return line;
    line.push_back(c);
  }
}

// The pipe ends are duplicated onto the child's stdin and stdout. The originals carry O_CLOEXEC,
// so the child keeps only descriptors 0 and 1. Returns -1 when the spawn fails.
pid_t spawn_standin(const std::string& dir, int input, int output) {
  std::string script = std::string(VELTO_SOURCE_DIR) + "/tests/standin/update-standin.js";
  std::vector<std::string> argv = {"node", script, dir};
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input, 0);
  posix_spawn_file_actions_adddup2(&actions, output, 1);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, "node", &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

}  // namespace

UpdateStandin::UpdateStandin(const std::string& dir) : dir_(dir) {
  int input[2], output[2];
  if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0)
    throw std::runtime_error("no pipe for the update stand-in");
  pid_ = spawn_standin(dir, input[0], output[1]);
  ::close(input[0]);
  ::close(output[1]);
  input_ = input[1];
  // The parent's copies of the child's ends are closed first, so a child that dies before writing
  // gives end of stream instead of blocking. A failed spawn yields an empty line, which fails the
  // parse below.
  std::string line = pid_ > 0 ? read_line(output[0]) : std::string();
  ::close(output[0]);
  nlohmann::json ports = nlohmann::json::parse(line, nullptr, false);
  if (!ports.is_object()) {
    stop();
    throw std::runtime_error("the update stand-in did not start: " + line);
  }
  trusted_ = ports["trusted"];
  other_ = ports["other"];
  plain_ = ports["plain"];
  wrong_host_ = ports["wrongHost"];
  untrusted_ = ports["untrusted"];
  bundle_ = ports["bundle"];
}

UpdateStandin::~UpdateStandin() { stop(); }

// Idempotent: both fields are set to -1, so a second call does nothing. The wait is retried only
// when a signal interrupted it.
void UpdateStandin::stop() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
  if (pid_ > 0) {
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
}

std::string UpdateStandin::at(int port, const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port) + path;
}

std::string UpdateStandin::localhost_url(const std::string& path) const {
  return "https://localhost:" + std::to_string(trusted_) + path;
}

std::string UpdateStandin::plain_url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(plain_) + path;
}

// Each body goes to a new numbered file, so files named by earlier routes stay intact. A route
// replaces any earlier one for the same path, and the whole map is rewritten each time.
void UpdateStandin::serve(const std::string& path, const StandinRoute& route) {
  nlohmann::json entry = {{"status", route.status}, {"length", route.chunked ? "none" : "declared"}};
  if (route.body) {
    std::string name = "body-" + std::to_string(++files_);
    write_file(dir_ + "/" + name, *route.body);
    entry["file"] = name;
  }
  if (route.stall) entry["stall"] = *route.stall;
  if (route.trickle > 0) entry["trickle"] = route.trickle;
  if (route.location) entry["location"] = *route.location;
  routes_[path] = entry;
  // Written aside and renamed, so the service never reads half a file.
  write_file(dir_ + "/routes.json.new", routes_.dump());
  if (std::rename((dir_ + "/routes.json.new").c_str(), (dir_ + "/routes.json").c_str()) != 0)
    throw std::runtime_error("cannot set the stand-in's routes");
}

// One JSON object per line; a malformed line makes the parse throw. clear_requests empties the
// file.
std::vector<nlohmann::json> UpdateStandin::requests() const {
  std::ifstream in(dir_ + "/requests.jsonl");
  std::vector<nlohmann::json> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

void UpdateStandin::clear_requests() { write_file(dir_ + "/requests.jsonl", ""); }

}  // namespace velto::testing
