// What the update command tests share: one loopback update stand-in for the
// whole suite, a test-time signing key, a program state with an issue log
// and a launcher that records instead of starting anything.
#ifndef VELTO_TESTS_NATIVE_UPDATE_FIXTURE_H_
#define VELTO_TESTS_NATIVE_UPDATE_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app_handle.h"
#include "core/desktop_state.h"
#include "core/platform.h"
#include "desktop/updates/check_updates.h"
#include "desktop/updates/install_update.h"
#include "minisign_signer.h"
#include "test_support.h"
#include "update_standin.h"

namespace velto::testing {

class RecordingLauncher : public ProgramLauncher {
 public:
  bool launch(const std::vector<std::string>& argv) override {
    launched.push_back(argv);
    return true;
  }
  std::vector<std::vector<std::string>> launched;
};

inline constexpr const char* kManifestPath = "/updates/latest.json";
inline constexpr const char* kInstallerPath = "/downloads/velto-installer";
// 64 lower-case hexadecimal digits.
inline const std::string kCode(64, 'c');

class UpdateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  // The services of a build configured with the stand-in's endpoint and
  // the test key, at version 0.1.50.
  UpdateServices services();
  Result<nlohmann::ordered_json> check(const std::optional<std::string>& code = kCode);
  Status install() { return install_update(app_, pending_, services()); }

  // A manifest announcing `version` with one entry for this platform.
  std::string manifest(const std::string& version, const std::string& url, const std::string& signature,
                       const std::string& platform = "linux-x86_64") const;
  // Serves a manifest for `version` and an installer signed for `signed_version`.
  void publish(const std::string& version, const std::string& installer, const SignOptions& options);

  std::vector<ErrorRecord> issues() { return state_->issues.snapshot(); }
  // The requests the stand-in saw for one path.
  std::vector<nlohmann::json> requests_for(const std::string& path) const;

  static std::unique_ptr<TempDir> standin_dir_;
  static std::unique_ptr<UpdateStandin> standin_;
  static std::unique_ptr<MinisignSigner> signer_;
  static std::string standin_failure_;

  TempDir dir_;
  AppHandle app_;
  std::shared_ptr<DesktopState> state_;
  Pending pending_;
  RecordingLauncher launcher_;
  std::string endpoint_;
  std::string public_key_;
  // The compiled-in configuration text; by default the endpoint and key above.
  std::optional<std::string> config_text_;
  std::string installer_kind_;
  // The build's own limits unless a test shortens them.
  TransferLimits check_limits_ = UpdateServices{}.check_limits;
  TransferLimits download_limits_ = UpdateServices{}.download_limits;
  size_t max_download_ = 1 << 20;
  bool ended_ = false;
};

}  // namespace velto::testing

#endif  // VELTO_TESTS_NATIVE_UPDATE_FIXTURE_H_
