// Runs tests/standin/update-standin.js for a test: a loopback HTTPS update
// service with certificates made now, whose answers the test sets per path.
#ifndef VELTO_TESTS_NATIVE_UPDATE_STANDIN_H_
#define VELTO_TESTS_NATIVE_UPDATE_STANDIN_H_

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velto::testing {

struct StandinRoute {
  int status = 200;
  std::optional<std::string> body;  // nothing: an empty body
  bool chunked = false;             // no declared length
  std::optional<std::string> stall;  // "before" or "body"
  int trickle = 0;                   // bytes a second after the headers; 0: all at once
  std::optional<std::string> location;  // of a redirect
};

class UpdateStandin {
 public:
  // Starts the service in `dir` and waits until it listens; throws when it
  // cannot start.
  explicit UpdateStandin(const std::string& dir);
  ~UpdateStandin();  // ends it by closing its input, and waits for it
  UpdateStandin(const UpdateStandin&) = delete;
  UpdateStandin& operator=(const UpdateStandin&) = delete;

  // https://127.0.0.1:<port><path>, on the listener with a trusted
  // certificate, the same certificate on another port, one for another host
  // name, or an untrusted one.
  std::string url(const std::string& path) const { return at(trusted_, path); }
  std::string other_port_url(const std::string& path) const { return at(other_, path); }
  std::string wrong_host_url(const std::string& path) const { return at(wrong_host_, path); }
  std::string untrusted_url(const std::string& path) const { return at(untrusted_, path); }
  // http://127.0.0.1:<port><path>: the plain HTTP listener.
  std::string plain_url(const std::string& path) const;
  // The same trusted listener under the name "localhost".
  std::string localhost_url(const std::string& path) const;
  // The file to name in SSL_CERT_FILE.
  const std::string& bundle() const { return bundle_; }

  // Replaces the route of `path` (the others stay).
  void serve(const std::string& path, const StandinRoute& route);
  // Every request so far: {listener, method, path, headers}; the listener is
  // "trusted", "other", "wrongHost", "untrusted" or "plain".
  std::vector<nlohmann::json> requests() const;
  void clear_requests();

 private:
  std::string at(int port, const std::string& path) const;
  // Ends the service by closing its input, and waits for it.
  void stop();

  std::string dir_;
  pid_t pid_ = -1;
  int input_ = -1;
  int trusted_ = 0, other_ = 0, wrong_host_ = 0, untrusted_ = 0, plain_ = 0;
  std::string bundle_;
  nlohmann::json routes_ = nlohmann::json::object();
  int files_ = 0;
};

}  // namespace velto::testing

#endif  // VELTO_TESTS_NATIVE_UPDATE_STANDIN_H_
