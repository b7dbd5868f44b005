#include "config/content_policy.h"

namespace velto::config {
namespace {

constexpr std::string_view kScriptSrc = "script-src 'self'";

}  // namespace

std::string base_policy(std::string_view page_origin, std::string_view cloud_origin) {
  std::string connect = "connect-src 'self' ipc: " + std::string(page_origin) + " " + std::string(cloud_origin);
  const std::string directives[] = {
      "default-src 'self'",
      "img-src 'self' data: blob:",
      "style-src 'self' 'unsafe-inline'",
      std::string(kScriptSrc),
      connect,
      "object-src 'none'",
      "base-uri 'self'",
      "frame-ancestors 'none'",
      "worker-src 'self' blob:",
  };
  std::string policy;
  for (const std::string& directive : directives) {
    if (!policy.empty()) policy += "; ";
    policy += directive;
  }
  return policy;
}

std::string policy_for_page(const FileTable& table, std::string_view key, std::string_view page_origin,
                            std::string_view cloud_origin) {
  std::string script_src(kScriptSrc);
  for (const ScriptDigest& digest : table.script_digests) {
    script_src += " ";
    script_src += digest.digest;
  }
  for (const ScriptDigest& digest : table.inline_digests) {
    if (key != digest.key) continue;
    script_src += " ";
    script_src += digest.digest;
  }
  std::string policy = base_policy(page_origin, cloud_origin);
  policy.replace(policy.find(kScriptSrc), kScriptSrc.size(), script_src);
  return policy;
}

}  // namespace velto::config
