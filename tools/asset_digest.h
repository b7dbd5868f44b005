// Build-time helpers of the asset embedding tool: script digests for the
// page's content security policy.
#ifndef VELTO_TOOLS_ASSET_DIGEST_H_
#define VELTO_TOOLS_ASSET_DIGEST_H_

#include <string>
#include <string_view>
#include <vector>

namespace velto::tools {

// Every CR LF pair replaced by LF.
std::string normalize_line_ends(std::string_view text);

// "'sha256-" + Base64 of SHA-256(normalized text) + "'".
std::string script_digest(std::string_view text);

// The texts of the inline scripts of an HTML page (script elements
// without src whose type runs as script), as the parser sees them.
std::vector<std::string> inline_scripts(std::string_view html);

}  // namespace velto::tools

#endif  // VELTO_TOOLS_ASSET_DIGEST_H_
