// Where the check and the download may be led: redirects stay on HTTPS, and
// the access code goes only to the endpoint's origin.
#include "update_fixture.h"

namespace velto::testing {
namespace {

constexpr const char* kMovedManifest = "/moved/latest.json";
constexpr const char* kMovedInstaller = "/moved/velto-installer";
const std::string kScript = "#!/bin/sh\necho installing\n";

StandinRoute redirect_to(const std::string& location) { return {302, {}, false, {}, 0, location}; }

class UpdateRequests : public UpdateTest {
 protected:
  // The manifest at the endpoint and at kMovedManifest, naming
  // `download_url`; the installer at its path and at kMovedInstaller.
  void serve_update(const std::string& download_url) {
    StandinRoute manifest_route{200, manifest("0.1.51", download_url,
                                              signer_->signature_base64(kScript, {"version:0.1.51"}))};
    standin_->serve(kManifestPath, manifest_route);
    standin_->serve(kMovedManifest, manifest_route);
    standin_->serve(kInstallerPath, {200, kScript});
    standin_->serve(kMovedInstaller, {200, kScript});
    standin_->clear_requests();
  }
  // "listener path", followed by " +code" when the request carried the
  // access code (and the header itself when it carried another).
  std::vector<std::string> seen() const {
    std::vector<std::string> lines;
    for (const nlohmann::json& request : standin_->requests()) {
      std::string line = request["listener"].get<std::string>() + " " + request["path"].get<std::string>();
      const nlohmann::json& headers = request["headers"];
      if (headers.contains("authorization")) {
        std::string value = headers["authorization"];
        line += value == "Bearer " + kCode ? " +code" : " authorization: " + value;
      }
      lines.push_back(line);
    }
    return lines;
  }
};

TEST_F(UpdateRequests, RedirectsToPlainHttpAreRefused) {
  struct Case {
    const char* what;
    std::string manifest_to;   // where the endpoint redirects; empty: it answers
    std::string installer_to;  // where the download redirects; empty: it answers
    bool checks;
    bool installs;
  };
  // The HTTPS rows show that the same redirects are followed.
  const Case cases[] = {
      {"the check to HTTP", standin_->plain_url(kMovedManifest), "", false, false},
      {"the download to HTTP", "", standin_->plain_url(kMovedInstaller), true, false},
      {"the check over HTTPS", standin_->url(kMovedManifest), "", true, true},
      {"the download over HTTPS", "", standin_->url(kMovedInstaller), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    serve_update(standin_->url(kInstallerPath));
    if (!c.manifest_to.empty()) standin_->serve(kManifestPath, redirect_to(c.manifest_to));
    if (!c.installer_to.empty()) standin_->serve(kInstallerPath, redirect_to(c.installer_to));
    auto checked = check();
    EXPECT_EQ(static_cast<bool>(checked), c.checks);
    if (!checked) {
      EXPECT_EQ(checked.error().code, "UPDATE_CHECK");
    } else {
      Status failure = install();
      EXPECT_EQ(!failure, c.installs);
      if (failure) {
        EXPECT_EQ(failure->code, "UPDATE_INSTALL");
      }
    }
    for (const std::string& line : seen()) EXPECT_EQ(line.rfind("plain ", 0), std::string::npos) << line;
  }
}

TEST_F(UpdateRequests, TheAccessCodeGoesOnlyToTheEndpointsOrigin) {
  struct Case {
    const char* what;
    std::string manifest_to;  // where the endpoint redirects; empty: it answers
    std::string download_url;
    std::string installer_to;  // where the download redirects; empty: it answers
    std::vector<std::string> seen;
  };
  const std::string manifest = std::string("trusted ") + kManifestPath;
  const std::string installer = std::string("trusted ") + kInstallerPath;
  const Case cases[] = {
      {"a download from the endpoint's origin", "", standin_->url(kInstallerPath), "",
       {manifest + " +code", installer + " +code"}},
      {"a download from another name of the same address", "", standin_->localhost_url(kInstallerPath), "",
       {manifest + " +code", installer}},
      {"a download from another port of the endpoint's host", "", standin_->other_port_url(kInstallerPath), "",
       {manifest + " +code", std::string("other ") + kInstallerPath}},
      {"a download led within the origin", "", standin_->url(kInstallerPath), standin_->url(kMovedInstaller),
       {manifest + " +code", installer + " +code", std::string("trusted ") + kMovedInstaller + " +code"}},
      {"a download led to another port", "", standin_->url(kInstallerPath), standin_->other_port_url(kMovedInstaller),
       {manifest + " +code", installer + " +code", std::string("other ") + kMovedInstaller}},
      {"a check led within the origin", standin_->url(kMovedManifest), standin_->url(kInstallerPath), "",
       {manifest + " +code", std::string("trusted ") + kMovedManifest + " +code", installer + " +code"}},
      {"a check led to another port", standin_->other_port_url(kMovedManifest), standin_->url(kInstallerPath), "",
       {manifest + " +code", std::string("other ") + kMovedManifest, installer + " +code"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    serve_update(c.download_url);
    if (!c.manifest_to.empty()) standin_->serve(kManifestPath, redirect_to(c.manifest_to));
    if (!c.installer_to.empty()) standin_->serve(kInstallerPath, redirect_to(c.installer_to));
    auto checked = check();
    ASSERT_TRUE(checked) << checked.error().message;
    ASSERT_EQ(checked.value()["status"], "available");
    Status failure = install();
    ASSERT_FALSE(failure) << failure->message;
    EXPECT_EQ(seen(), c.seen);
  }
}

}  // namespace
}  // namespace velto::testing
