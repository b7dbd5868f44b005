// Standard Base64 ("A"-"Z", "a"-"z", "0"-"9", "+", "/", "=" padding).
#ifndef VELTO_CORE_BASE64_H_
#define VELTO_CORE_BASE64_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velto {

// The length of the padded Base64 text of `bytes` bytes.
inline constexpr std::size_t base64_length(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

// Only canonical text decodes: a length that is a multiple of 4, padding
// only at the end, no whitespace, and the unused low bits of the last
// symbol zero. Any other text gives nothing.
std::optional<std::string> decode_base64_strict(std::string_view text);

std::string encode_base64(std::string_view bytes);

}  // namespace velto

#endif  // VELTO_CORE_BASE64_H_
