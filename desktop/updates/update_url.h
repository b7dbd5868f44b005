// Addresses of the update service: parsing and the endpoint's placeholders.
#ifndef VELTO_DESKTOP_UPDATES_UPDATE_URL_H_
#define VELTO_DESKTOP_UPDATES_UPDATE_URL_H_

#include <optional>
#include <string>
#include <string_view>

namespace velto {

struct ParsedUrl {
  std::string scheme;  // lower case
  std::string host;    // lower case
  std::string port;    // the scheme's own when none is written; empty when unknown
};

// An absolute URL with a scheme and a host; nothing for "https://" alone,
// relative addresses or text with spaces or control characters.
std::optional<ParsedUrl> parse_absolute_url(std::string_view text);

// The same scheme, host and port.
bool same_origin(const ParsedUrl& a, const ParsedUrl& b);

struct EndpointValues {
  std::string current_version;
  std::string target;
  std::string arch;
  std::string bundle_type;
};

// Replaces {{current_version}}, {{target}}, {{arch}} and {{bundle_type}},
// plain or percent-encoded ("%7B%7Btarget%7D%7D").
std::string fill_endpoint(std::string endpoint, const EndpointValues& values);

}  // namespace velto

#endif  // VELTO_DESKTOP_UPDATES_UPDATE_URL_H_
