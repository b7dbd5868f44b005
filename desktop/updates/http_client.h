// The update code's one way onto the network, behind an interface so that
// the check and the install can be tested against a fake or a loopback
// service.
#ifndef VELTO_DESKTOP_UPDATES_HTTP_CLIENT_H_
#define VELTO_DESKTOP_UPDATES_HTTP_CLIENT_H_

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace velto {

// Without limits one stalled or trickling server would hold a check or an
// install, and every check after it, until the program restarts.
struct TransferLimits {
  std::chrono::seconds connect{20};
  // The transfer is abandoned when fewer than 1 byte per second arrived
  // during this long.
  std::chrono::seconds stall{60};
  // The whole exchange, redirects included.
  std::chrono::seconds total{60};
  // Once `rate_grace` has passed, fewer body bytes than this per second on
  // average since the start end the transfer; 0: no such floor.
  size_t min_rate = 0;
  std::chrono::seconds rate_grace{30};
};

struct HttpRequest {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  // Bodies above this are refused: the declared length is checked first,
  // then the bytes as they arrive.
  size_t max_body = 0;
  TransferLimits limits;
};

struct HttpResponse {
  bool received = false;  // false: nothing usable came back (see `failure`)
  long status = 0;
  std::string body;
  std::string failure;  // for the record only; never shown to the user
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // One GET, HTTPS only (also across redirects), with the system's trust
  // store or $SSL_CERT_FILE. An Authorization header goes only to the
  // request's own origin, also across redirects.
  virtual HttpResponse get(const HttpRequest& request) = 0;
};

// libcurl; the one client of the process.
HttpClient& system_http_client();

}  // namespace velto

#endif  // VELTO_DESKTOP_UPDATES_HTTP_CLIENT_H_
