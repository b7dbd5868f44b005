// Small UTF-8 helpers for file names, which on this system are bytes.
#ifndef VELTO_DESKTOP_SETTINGS_UTF8_H_
#define VELTO_DESKTOP_SETTINGS_UTF8_H_

#include <string>
#include <string_view>

namespace velto {

// Each invalid byte becomes U+FFFD.
std::u32string decode_utf8_lossy(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

bool has_non_ascii(std::string_view bytes);

}  // namespace velto

#endif  // VELTO_DESKTOP_SETTINGS_UTF8_H_
