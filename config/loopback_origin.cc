#include "config/loopback_origin.h"

#include <algorithm>
#include <cctype>

namespace velto::config {

std::optional<std::string> loopback_host(std::string_view origin) {
  constexpr std::string_view kScheme = "https://";
  if (!origin.starts_with(kScheme)) return std::nullopt;
  std::string_view rest = origin.substr(kScheme.size());
  size_t colon = rest.find(':');
  std::string_view host = rest.substr(0, colon);
  if (colon != std::string_view::npos) {
    std::string_view port = rest.substr(colon + 1);
    if (port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); })) {
      return std::nullopt;
    }
  }
  if (host != "localhost" && host != "127.0.0.1") return std::nullopt;
  return std::string(host);
}

}  // namespace velto::config
