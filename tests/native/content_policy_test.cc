#include "config/content_policy.h"

#include <array>

#include <gtest/gtest.h>

#include "tools/asset_digest.h"

namespace velto::config {
namespace {

constexpr char kBase[] =
    "default-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; "
    "script-src 'self'; connect-src 'self' ipc: velto://localhost https://cloud.example; "
    "object-src 'none'; base-uri 'self'; frame-ancestors 'none'; worker-src 'self' blob:";

TEST(ContentPolicy, HasTheNineDirectivesInOrder) {
  EXPECT_EQ(base_policy("velto://localhost", "https://cloud.example"), kBase);
}

TEST(ContentPolicy, PageGetsEveryScriptDigestAndOnlyItsOwnInlineDigests) {
  const std::array<ScriptDigest, 2> scripts{{{"/a.js", "'sha256-A'"}, {"/b.js", "'sha256-B'"}}};
  const std::array<ScriptDigest, 2> inlines{{{"/index.html", "'sha256-I'"}, {"/other.html", "'sha256-O'"}}};
  FileTable table{{}, scripts, inlines};
  std::string policy = policy_for_page(table, "/index.html", "velto://localhost", "https://cloud.example");
  EXPECT_NE(policy.find("; script-src 'self' 'sha256-A' 'sha256-B' 'sha256-I'; connect-src"), std::string::npos)
      << policy;
  EXPECT_EQ(policy.find("'sha256-O'"), std::string::npos);
  EXPECT_EQ(policy.find("nonce"), std::string::npos);
}

TEST(ScriptDigest, IsSha256InBase64AndIgnoresCrLf) {
  // SHA-256 of the empty text.
  EXPECT_EQ(tools::script_digest(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  std::string digest = tools::script_digest("a();\r\nb();\r\n");
  EXPECT_EQ(digest.size(), 53u);
  EXPECT_EQ(digest, tools::script_digest("a();\nb();\n"));
  EXPECT_NE(digest, tools::script_digest("a();\rb();\r"));  // a lone CR is kept
}

TEST(InlineScripts, TakesOnlyScriptsThatRunInline) {
  std::string html =
      "<html><head><script src=\"app.js\"></script>\r\n"
      "<SCRIPT>one();\r\n</SCRIPT>"
      "<script type=\"module\">two()</script>"
      "<script type='application/json'>{}</script>"
      "<scripted>no</scripted>"
      "<script data-src=\"x\">three()</script></head></html>";
  auto scripts = tools::inline_scripts(html);
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_EQ(scripts[0], "one();\n");
  EXPECT_EQ(scripts[1], "two()");
  EXPECT_EQ(scripts[2], "three()");
}

}  // namespace
}  // namespace velto::config
