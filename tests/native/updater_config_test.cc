#include <gtest/gtest.h>

#include "config/updater_config.h"

namespace velto {
namespace {

TEST(UpdaterConfig, ValidityRule) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {R"({"endpoint": "https://cloud.example/updates/latest.json", "publicKey": "RWQ="})", true},
      {R"({"endpoint": "https://x", "publicKey": " k "})", true},
      // Only the prefix is checked here; the check itself refuses the address.
      {R"({"endpoint": "https://", "publicKey": "k"})", true},
      {R"({"endpoint": "http://cloud.example/u.json", "publicKey": "k"})", false},
      {R"({"endpoint": "https://cloud.example/u.json", "publicKey": " \t\n"})", false},
      {R"({"endpoint": "https://cloud.example/u.json", "publicKey": ""})", false},
      {"{\"endpoint\": \"https://cloud.example/u.json\", \"publicKey\": \"\u00a0\u3000\"}", false},
      {R"({"endpoint": "https://cloud.example/u.json"})", false},
      {R"({"endpoint": 1, "publicKey": "k"})", false},
      {R"([])", false},
      {"not json", false},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_updater_config(c.text).has_value(), c.valid) << c.text;
  EXPECT_EQ(parse_updater_config(R"({"endpoint": "https://x", "publicKey": " k "})")->public_key, " k ");
}

TEST(UpdaterConfig, ThisBuildWithoutAKeyHasNone) {
  // The default build carries no update key, so updates are not configured.
  EXPECT_EQ(updater_config().has_value(), std::string(VELTO_TEST_UPDATE_KEY).size() > 0);
}

}  // namespace
}  // namespace velto
