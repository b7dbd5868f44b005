#include "config/app_config.h"

#include <stdexcept>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace velto::config {
namespace {

TEST(SemanticVersion, ParsesReleaseAndPreRelease) {
  EXPECT_EQ(parse_semantic_version("0.1.50"), (SemanticVersion{0, 1, 50, "", ""}));
  EXPECT_EQ(parse_semantic_version("1.2.3-rc.1+build.7"), (SemanticVersion{1, 2, 3, "rc.1", "build.7"}));
}

TEST(SemanticVersion, RefusesMalformedText) {
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3+", "1..3",
                           "1.2.3-a..b", " 1.2.3", "-1.2.3", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parse_semantic_version(text)) << text;
  }
}

TEST(AppConfig, CarriesTheProgramIdentityAndWindowMain) {
  AppConfig config = make_app_config("0.1.50", "https://cloud.example", "KEY");
  EXPECT_EQ(config.identifier, "com.sarn.desktop");
  EXPECT_EQ(config.product_name, "Velto");
  EXPECT_EQ(config.package.name, "Velto");
  EXPECT_EQ(config.package.short_name, "velto");
  EXPECT_EQ(config.package.version, (SemanticVersion{0, 1, 50, "", ""}));
  EXPECT_EQ(config.page_url, "velto://localhost/index.html");

  const WindowConfig& window = config.window;
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.title, "Velto");
  EXPECT_EQ(window.width, 560);
  EXPECT_EQ(window.height, 640);
  EXPECT_TRUE(window.centered && window.visible && window.focused && window.transparent && window.always_on_top);
  EXPECT_FALSE(window.decorations || window.resizable || window.shadow || window.skip_taskbar ||
               window.shell_takes_file_drops || window.incognito);
}

TEST(AppConfig, RefusesAVersionThatIsNotSemantic) {
  EXPECT_THROW(make_app_config("0.1", "https://cloud.example", ""), std::runtime_error);
}

TEST(AppConfig, UpdaterSettingsEqualTheEmbeddedUpdateConfiguration) {
  AppConfig config = make_app_config("0.1.50", "https://cloud.example", "RWQkey+/=");
  ASSERT_EQ(config.updater.endpoints.size(), 1u);
  EXPECT_EQ(config.updater.endpoints[0], "https://cloud.example/updates/latest.json");
  EXPECT_TRUE(config.updater.require_signed_version);

  std::string text = embedded_update_config(config);
  EXPECT_EQ(text,
            "{\n  \"endpoint\": \"https://cloud.example/updates/latest.json\",\n  \"publicKey\": \"RWQkey+/=\"\n}");
  auto parsed = nlohmann::json::parse(text);
  EXPECT_EQ(parsed["endpoint"], config.updater.endpoints[0]);
  EXPECT_EQ(parsed["publicKey"], config.updater.pubkey);
}

TEST(AppConfig, ThisBuildParses) { EXPECT_NO_THROW(build_app_config()); }

}  // namespace
}  // namespace velto::config
