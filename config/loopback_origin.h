// The host of an HTTPS origin that names this machine (localhost or
// 127.0.0.1), for test-only trust that must never reach a real service.
#ifndef VELTO_CONFIG_LOOPBACK_ORIGIN_H_
#define VELTO_CONFIG_LOOPBACK_ORIGIN_H_

#include <optional>
#include <string>
#include <string_view>

namespace velto::config {

// "https://localhost:47613" gives "localhost"; anything but a bare HTTPS
// origin on a loopback host gives nothing.
std::optional<std::string> loopback_host(std::string_view origin);

}  // namespace velto::config

#endif  // VELTO_CONFIG_LOOPBACK_ORIGIN_H_
