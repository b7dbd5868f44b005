// The HTTP client over libcurl.
#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "desktop/updates/http_client.h"

namespace velto {
namespace {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Download {
  std::string body;
  size_t max_body = 0;
  bool too_large = false;
  TransferLimits limits;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  bool too_slow = false;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
  auto* download = static_cast<Download*>(user);
  size_t bytes = size * count;
  if (bytes > download->max_body - download->body.size()) {
    download->too_large = true;
    return 0;  // ends the transfer with a write error
  }
  download->body.append(data, bytes);
  return bytes;
}

// Called about once a second and whenever data moves; a non-zero answer
// ends the transfer.
int check_rate(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  auto* download = static_cast<Download*>(user);
  const TransferLimits& limits = download->limits;
  auto elapsed = std::chrono::steady_clock::now() - download->start;
  if (limits.min_rate == 0 || elapsed < limits.rate_grace) return 0;
  double seconds = std::chrono::duration<double>(elapsed).count();
  download->too_slow = static_cast<double>(received) < static_cast<double>(limits.min_rate) * seconds;
  return download->too_slow ? 1 : 0;
}

void set_limits(CURL* easy, const HttpRequest& request, Download& download) {
  const TransferLimits& limits = request.limits;
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connect.count()));
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall.count()));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT, static_cast<long>(limits.total.count()));
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, check_rate);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &download);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body));
}

void set_security(CURL* easy) {
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
  // A redirect to another scheme, host or port loses the Authorization
  // header (curl 7.83 and later); never let it through.
  curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  // OpenSSL's own override of its trust store, which curl's built-in
  // bundle path would otherwise hide.
  const char* bundle = std::getenv("SSL_CERT_FILE");
  if (bundle && *bundle) curl_easy_setopt(easy, CURLOPT_CAINFO, bundle);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
}

curl_slist* header_list(const HttpRequest& request) {
  curl_slist* list = nullptr;
  for (const auto& [name, value] : request.headers) {
    curl_slist* grown = curl_slist_append(list, (name + ": " + value).c_str());
    if (!grown) {
      curl_slist_free_all(list);
      return nullptr;
    }
    list = grown;
  }
  return list;
}

class CurlHttpClient : public HttpClient {
 public:
  CurlHttpClient() { curl_global_init(CURL_GLOBAL_DEFAULT); }

  HttpResponse get(const HttpRequest& request) override {
    HttpResponse response;
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<curl_slist, ListDeleter> headers(header_list(request));
    if (!easy || (!headers && !request.headers.empty())) {
      response.failure = "the HTTP client could not be set up";
      return response;
    }
    Download download{{}, request.max_body, false, request.limits};
    curl_easy_setopt(easy.get(), CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &download);
    set_limits(easy.get(), request, download);
    set_security(easy.get());
    CURLcode code = curl_easy_perform(easy.get());
    if (code != CURLE_OK) {
      response.failure = download.too_large  ? "the body is larger than allowed"
                         : download.too_slow ? "the transfer was slower than allowed"
                                             : curl_easy_strerror(code);
      return response;
    }
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &response.status);
    response.received = true;
    response.body = std::move(download.body);
    return response;
  }
};

}  // namespace

HttpClient& system_http_client() {
  static CurlHttpClient client;
  return client;
}

}  // namespace velto
