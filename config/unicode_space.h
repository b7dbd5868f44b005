// Trimming Unicode white space (the White_Space property) from UTF-8 text.
#ifndef VELTO_CONFIG_UNICODE_SPACE_H_
#define VELTO_CONFIG_UNICODE_SPACE_H_

#include <string_view>

namespace velto {

std::string_view trim_unicode_space(std::string_view text);

}  // namespace velto

#endif  // VELTO_CONFIG_UNICODE_SPACE_H_
