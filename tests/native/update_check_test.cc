// check_updates against the loopback update stand-in.
#include "update_fixture.h"

namespace velto::testing {
namespace {

using Json = nlohmann::ordered_json;

const char* kEnterCode = "Enter your access code in Drawing before checking for updates.";
const char* kCheckFailed = "Updates could not be checked. Check your connection and try again later.";

class CheckUpdates : public UpdateTest {
 protected:
  // Fills the slot with a found update, so a test can see it kept or replaced.
  void find_update() {
    publish("0.1.51", "#!/bin/sh\n", {"version:0.1.51"});
    ASSERT_TRUE(check());
    ASSERT_TRUE(pending_.slot.lock()->has_value());
    standin_->clear_requests();
  }
  bool pending_has(const std::string& version) {
    auto slot = pending_.slot.lock();
    return slot->has_value() && (*slot)->version == version;
  }
  void expect_failure(const char* code, const char* message) {
    auto result = check();
    ASSERT_FALSE(result) << result.value().dump();
    EXPECT_EQ(result.error().code, code);
    EXPECT_EQ(result.error().message, message);
    ASSERT_FALSE(issues().empty());
    EXPECT_EQ(issues().back().message, message);
  }
};

TEST_F(CheckUpdates, TheAccessCodeRule) {
  find_update();
  const std::string upper = std::string(63, 'c') + "C";
  for (const std::optional<std::string>& code :
       {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>(std::string(63, 'c')),
        std::optional<std::string>(std::string(65, 'c')), std::optional<std::string>(upper),
        std::optional<std::string>(std::string(63, 'c') + "g"),
        std::optional<std::string>(std::string(32, 'c') + " " + std::string(31, 'c'))}) {
    auto result = check(code);
    ASSERT_FALSE(result) << code.value_or("(missing)");
    EXPECT_EQ(result.error().code, "UPDATE_ACCESS");
    EXPECT_EQ(result.error().message, kEnterCode);
  }
  EXPECT_EQ(issues().size(), 7u);
  EXPECT_TRUE(requests_for(kManifestPath).empty());
  EXPECT_TRUE(pending_has("0.1.51"));  // a refused code leaves the slot alone
}

TEST_F(CheckUpdates, SurroundingWhiteSpaceIsTrimmedAndTheTrimmedCodeSent) {
  publish("0.1.51", "#!/bin/sh\n", {"version:0.1.51"});
  auto result = check(" \t" + kCode + "\r\n\xc2\xa0");
  ASSERT_TRUE(result) << result.error().message;
  auto requests = requests_for(kManifestPath);
  ASSERT_EQ(requests.size(), 1u);  // one attempt
  EXPECT_EQ(requests[0]["method"], "GET");
  EXPECT_EQ(requests[0]["headers"]["authorization"], "Bearer " + kCode);
  EXPECT_EQ(requests[0]["headers"]["accept"], "application/json");
  EXPECT_EQ(requests[0]["headers"]["user-agent"], "velto-updater/0.1.50");
}

TEST_F(CheckUpdates, WithoutAValidConfigurationNothingIsAsked) {
  find_update();
  for (const std::string& text : {nlohmann::json{{"endpoint", "http://127.0.0.1/updates/latest.json"},
                                                 {"publicKey", public_key_}}.dump(),
                                  nlohmann::json{{"endpoint", endpoint_}, {"publicKey", " \t "}}.dump(),
                                  nlohmann::json{{"endpoint", endpoint_}}.dump(), std::string("not json")}) {
    config_text_ = text;
    for (const std::optional<std::string>& code : {std::optional<std::string>(), std::optional<std::string>(kCode)}) {
      auto result = check(code);
      ASSERT_TRUE(result) << text;
      EXPECT_EQ(result.value().dump(), R"({"status":"notConfigured"})");
    }
  }
  EXPECT_TRUE(issues().empty());
  EXPECT_TRUE(requests_for(kManifestPath).empty());
  EXPECT_TRUE(pending_has("0.1.51"));
}

TEST_F(CheckUpdates, AnEndpointOfOnlyTheSchemeIsAnInvalidAddress) {
  config_text_ = nlohmann::json{{"endpoint", "https://"}, {"publicKey", public_key_}}.dump();
  expect_failure("UPDATE_CONFIG", "The update address is invalid. Contact Velto support.");
  auto no_code = check(std::nullopt);  // the code is checked first
  EXPECT_EQ(no_code.error().code, "UPDATE_ACCESS");
}

TEST_F(CheckUpdates, NoContentIsUpToDateAndEmptiesTheSlot) {
  find_update();
  standin_->serve(kManifestPath, {204});
  auto result = check();
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result.value().dump(), R"({"status":"upToDate"})");
  EXPECT_FALSE(pending_.slot.lock()->has_value());
  EXPECT_TRUE(issues().empty());
}

TEST_F(CheckUpdates, ANewerReleaseIsAvailableAndKept) {
  publish("0.1.51", "#!/bin/sh\n", {"version:0.1.51"});
  auto result = check();
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result.value().dump(), R"({"status":"available","version":"0.1.51"})");
  auto slot = pending_.slot.lock();
  ASSERT_TRUE(slot->has_value());
  EXPECT_EQ((*slot)->download_url, standin_->url(kInstallerPath));
  EXPECT_EQ((*slot)->headers.at(0).second, "Bearer " + kCode);
}

TEST_F(CheckUpdates, OnlyAGreaterVersionIsAvailable) {
  struct Case {
    const char* version;
    const char* status;
  };
  // Against our 0.1.50: a pre-release of our numbers is older; build
  // metadata counts after everything else, and an equal version is never
  // offered.
  const Case cases[] = {{"0.1.50", "upToDate"},         {"0.1.49", "upToDate"},    {"0.1.50-rc.1", "upToDate"},
                        {"0.1.50-rc.1+b2", "upToDate"}, {"v0.1.50", "upToDate"},   {"0.1.50+b2", "available"},
                        {"0.1.51-rc.1", "available"},   {"0.1.51+b2", "available"}, {"1.0.0", "available"}};
  for (const Case& c : cases) {
    find_update();
    standin_->serve(kManifestPath, {200, manifest(c.version, standin_->url(kInstallerPath), "s")});
    auto result = check();
    ASSERT_TRUE(result) << c.version;
    EXPECT_EQ(result.value()["status"], c.status) << c.version;
    EXPECT_EQ(pending_.slot.lock()->has_value(), std::string(c.status) == "available") << c.version;
  }
}

TEST_F(CheckUpdates, TheBuildsInstallerKindIsLookedUpFirst) {
  installer_kind_ = "appimage";
  nlohmann::json platforms = {{"linux-x86_64", {{"url", "https://a.example/plain"}, {"signature", "s"}}},
                              {"linux-x86_64-appimage", {{"url", "https://a.example/appimage"}, {"signature", "s"}}}};
  standin_->serve(kManifestPath, {200, nlohmann::json{{"version", "0.1.51"}, {"platforms", platforms}}.dump()});
  ASSERT_TRUE(check());
  EXPECT_EQ((*pending_.slot.lock())->download_url, "https://a.example/appimage");
}

TEST_F(CheckUpdates, FailuresLeaveTheSlotAsItWas) {
  struct Case {
    const char* what;
    StandinRoute route;
  };
  const std::string url = standin_->url(kInstallerPath);
  const Case cases[] = {
      {"newer without our platform", {200, manifest("0.1.51", url, "s", "windows-x86_64")}},
      {"bad pub_date",
       {200, R"({"version":"0.1.51","pub_date":"13/12/2026","url":")" + url + R"(","signature":"s"})"}},
      {"not JSON", {200, "<html>not json</html>"}},
      {"not found", {404, "{\"message\":\"401 Unauthorized\"}"}},
      {"server error", {500}},
      {"moved without a place", {302}},
  };
  for (const Case& c : cases) {
    find_update();
    standin_->serve(kManifestPath, c.route);
    SCOPED_TRACE(c.what);
    expect_failure("UPDATE_CHECK", kCheckFailed);
    EXPECT_TRUE(pending_has("0.1.51"));
  }
}

TEST_F(CheckUpdates, OnlyTheServicesOwn401BlamesTheCode) {
  find_update();
  standin_->serve(kManifestPath, {401, "{}"});
  expect_failure("UPDATE_ACCESS", "Check your access code in Drawing and try again.");
  EXPECT_TRUE(pending_has("0.1.51"));
}

TEST_F(CheckUpdates, TheServiceMustProveItsName) {
  find_update();
  for (const std::string& endpoint : {standin_->untrusted_url(kManifestPath), standin_->wrong_host_url(kManifestPath)}) {
    SCOPED_TRACE(endpoint);
    standin_->serve(kManifestPath, {200, manifest("0.1.52", standin_->url(kInstallerPath), "s")});
    endpoint_ = endpoint;
    expect_failure("UPDATE_CHECK", kCheckFailed);
    EXPECT_TRUE(pending_has("0.1.51"));
  }
  endpoint_ = standin_->localhost_url(kManifestPath);  // the trusted name
  EXPECT_TRUE(check());
}

TEST_F(CheckUpdates, AStalledServiceEndsTheCheck) {
  check_limits_.stall = std::chrono::seconds(1);
  for (const char* stall : {"before", "body"}) {
    SCOPED_TRACE(stall);
    find_update();
    standin_->serve(kManifestPath, {200, manifest("0.1.52", standin_->url(kInstallerPath), "s"), false, stall});
    expect_failure("UPDATE_CHECK", kCheckFailed);
    EXPECT_TRUE(pending_has("0.1.51"));
  }
}

TEST_F(CheckUpdates, ATricklingServiceMeetsTheOverallLimit) {
  check_limits_.total = std::chrono::seconds(2);
  find_update();
  // 2 bytes a second never stalls, but the manifest would take minutes.
  standin_->serve(kManifestPath, {200, manifest("0.1.52", standin_->url(kInstallerPath), "s"), false, {}, 2});
  expect_failure("UPDATE_CHECK", kCheckFailed);
  EXPECT_TRUE(pending_has("0.1.51"));
}

TEST_F(CheckUpdates, APoisonedSlotIsBusyAndKeepsItsContent) {
  find_update();
  try {
    auto slot = pending_.slot.lock();
    throw std::runtime_error("a holder failed");
  } catch (const std::runtime_error&) {
  }
  publish("0.1.52", "#!/bin/sh\n", {"version:0.1.52"});
  expect_failure("UPDATE_BUSY", "Restart Velto before checking again.");
}

}  // namespace
}  // namespace velto::testing
