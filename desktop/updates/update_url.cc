#include "desktop/updates/update_url.h"

#include <curl/curl.h>

#include <memory>

namespace velto {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextDeleter {
  void operator()(char* text) const { curl_free(text); }
};

std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned int flags = 0) {
  char* raw = nullptr;
  if (curl_url_get(url, which, &raw, flags) != CURLUE_OK || raw == nullptr) return std::nullopt;
  std::unique_ptr<char, TextDeleter> owned(raw);
  return std::string(raw);
}

std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

void replace_placeholder(std::string& text, std::string_view name, std::string_view value) {
  std::string plain = "{{" + std::string(name) + "}}";
  std::string encoded = "%7B%7B" + std::string(name) + "%7D%7D";
  replace_all(text, plain, value);
  replace_all(text, encoded, value);
}

}  // namespace

std::optional<ParsedUrl> parse_absolute_url(std::string_view text) {
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) return std::nullopt;
  // Any control character or space: curl would otherwise accept or mangle it.
  for (char c : text) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return std::nullopt;
  }
  std::string copy(text);
  if (curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return std::nullopt;
  auto scheme = part(url.get(), CURLUPART_SCHEME);
  auto host = part(url.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return std::nullopt;
  auto port = part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  return ParsedUrl{lower(*scheme), lower(*host), port.value_or("")};
}

bool same_origin(const ParsedUrl& a, const ParsedUrl& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

std::string fill_endpoint(std::string endpoint, const EndpointValues& values) {
  replace_placeholder(endpoint, "current_version", values.current_version);
  replace_placeholder(endpoint, "target", values.target);
  replace_placeholder(endpoint, "arch", values.arch);
  replace_placeholder(endpoint, "bundle_type", values.bundle_type);
  return endpoint;
}

}  // namespace velto
