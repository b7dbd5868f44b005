#include "update_fixture.h"

#include <cstdlib>

#include "config/app_config.h"

namespace velto::testing {

std::unique_ptr<TempDir> UpdateTest::standin_dir_;
std::unique_ptr<UpdateStandin> UpdateTest::standin_;
std::unique_ptr<MinisignSigner> UpdateTest::signer_;
std::string UpdateTest::standin_failure_;

void UpdateTest::SetUpTestSuite() {
  standin_dir_ = std::make_unique<TempDir>();
  signer_ = std::make_unique<MinisignSigner>();
  try {
    standin_ = std::make_unique<UpdateStandin>(standin_dir_->path());
  } catch (const std::exception& error) {
    standin_failure_ = error.what();
    return;
  }
  // The stand-in's own authority; the system's trust store is left alone.
  ::setenv("SSL_CERT_FILE", standin_->bundle().c_str(), 1);
}

void UpdateTest::TearDownTestSuite() {
  ::unsetenv("SSL_CERT_FILE");
  standin_.reset();
  standin_dir_.reset();
  signer_.reset();
}

void UpdateTest::SetUp() {
  ASSERT_TRUE(standin_) << standin_failure_;
  state_ = std::make_shared<DesktopState>(dir_.path(), DesktopState::Settings{}, std::vector<ErrorRecord>{},
                                          DesktopState::History{});
  app_.manage(state_);
  standin_->clear_requests();
  endpoint_ = standin_->url(kManifestPath);
  public_key_ = signer_->public_key_base64();
}

UpdateServices UpdateTest::services() {
  UpdateServices services;
  std::string text = config_text_.value_or(nlohmann::json{{"endpoint", endpoint_}, {"publicKey", public_key_}}.dump());
  services.updater_config = [text] { return parse_updater_config(text); };
  services.settings = config::make_app_config("0.1.50", "https://x", public_key_).updater;
  services.current_version = *config::parse_semantic_version("0.1.50");
  services.installer_kind = installer_kind_;
  services.http = &system_http_client();
  services.check_limits = check_limits_;
  services.download_limits = download_limits_;
  services.max_download = max_download_;
  services.launcher = &launcher_;
  services.temp_root = dir_.path();
  services.end_program = [this] { ended_ = true; };
  return services;
}

Result<nlohmann::ordered_json> UpdateTest::check(const std::optional<std::string>& code) {
  return check_updates(app_, pending_, services(), code);
}

std::string UpdateTest::manifest(const std::string& version, const std::string& url, const std::string& signature,
                                 const std::string& platform) const {
  nlohmann::json entry = {{"url", url}, {"signature", signature}};
  return nlohmann::json{{"version", version},
                        {"pub_date", "2026-12-13T10:00:00Z"},
                        {"platforms", {{platform, entry}}}}
      .dump();
}

void UpdateTest::publish(const std::string& version, const std::string& installer, const SignOptions& options) {
  standin_->serve(kManifestPath,
                  {200, manifest(version, standin_->url(kInstallerPath), signer_->signature_base64(installer, options))});
  standin_->serve(kInstallerPath, {200, installer});
}

std::vector<nlohmann::json> UpdateTest::requests_for(const std::string& path) const {
  std::vector<nlohmann::json> matching;
  for (nlohmann::json& request : standin_->requests()) {
    if (request["path"] == path) matching.push_back(std::move(request));
  }
  return matching;
}

}  // namespace velto::testing
