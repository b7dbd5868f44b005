// Standard Base64 (RFC 4648 alphabet, "=" padding).
#ifndef VELTO_CORE_BASE64_H_
#define VELTO_CORE_BASE64_H_

#include <string>
#include <string_view>

namespace velto {

std::string base64_encode(std::string_view bytes);

}  // namespace velto

#endif  // VELTO_CORE_BASE64_H_
