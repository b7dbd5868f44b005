// install_update against the loopback update stand-in, the happy path in a
// child process, and signatures exchanged with Debian's minisign tool.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <sstream>
#include <thread>

#include "core/base64.h"
#include "core/desktop_status.h"
#include "core/program_launcher.h"
#include "update_fixture.h"
#include "zip_builder.h"

namespace velto::testing {
namespace {

// The one message every UPDATE_INSTALL failure here must carry; expect_failure compares it both
// with the returned status and with the last reported issue.
const char* kNotInstalled =
    "The update could not be verified or installed. Your existing app is retained. Check again later.";
// A shell script, which installer_kind takes as a program by its leading "#!". The cases below
// sign it, change it or wrap it in a ZIP.
const std::string kScript = "#!/bin/sh\necho installing\n";

class InstallUpdate : public UpdateTest {
 protected:
  // A set Status means failure: install must fail with this code and message, and report the same
  // message as its newest issue. It must also launch nothing and not end the program. The ASSERTs
  // return only from this helper, not from the test.
  void expect_failure(const char* code, const char* message) {
    Status failure = install();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, code);
    EXPECT_EQ(failure->message, message);
    ASSERT_FALSE(issues().empty());
    EXPECT_EQ(issues().back().message, message);
    EXPECT_TRUE(launcher_.launched.empty());
    EXPECT_FALSE(ended_);
  }
  // The check must succeed and report "available"; install refuses with UPDATE_REQUIRED unless
  // such a check came first.
  void check_finds_update() {
    auto result = check();
    ASSERT_TRUE(result) << result.error().message;
    ASSERT_EQ(result.value()["status"], "available");
  }
  // Nothing was written for an installer that did not verify.
  void expect_nothing_written() {
    // rfind with position 0 tests only for the prefix. Any entry starting "velto-update-" in the
    // fixture's folder means an installer was placed there; the detached run shows successful
    // installs write exactly there.
    for (const std::string& name : list_folder(dir_.path())) EXPECT_EQ(name.rfind("velto-update-", 0), std::string::npos);
  }
};

// UPDATE_REQUIRED must be returned before any check, after an "upToDate" result and after a
// "notConfigured" one. It is also returned after a found update whose install failed, because that
// failure consumes the find.
TEST_F(InstallUpdate, WithoutAFoundUpdateCheckFirst) {
  const char* required = "Check for an update first.";
  expect_failure("UPDATE_REQUIRED", required);  // no check since start
  // A 204 from the manifest path is answered by the check as up to date.
  standin_->serve(kManifestPath, {204});
  ASSERT_TRUE(check());
  expect_failure("UPDATE_REQUIRED", required);  // after "upToDate"
  // An empty JSON object as configuration makes the check report "notConfigured"; reset() restores
  // the fixture's own configuration for the rest of the test.
  config_text_ = "{}";
  ASSERT_TRUE(check());
  expect_failure("UPDATE_REQUIRED", required);  // after "notConfigured"
  config_text_.reset();

  publish("0.1.51", kScript, {"version:0.1.51"});
  check_finds_update();
  standin_->serve(kInstallerPath, {404});
  expect_failure("UPDATE_INSTALL", kNotInstalled);
  expect_failure("UPDATE_REQUIRED", required);  // the failed install took it
  // Exactly one download request proves the second install refused before fetching anything.
  EXPECT_TRUE(requests_for(kInstallerPath).size() == 1);
}

// Each row differs from a good update in one respect. Every row must fail with the generic message
// and leave no file behind.
TEST_F(InstallUpdate, WhatDoesNotVerifyIsNeverStarted) {
  MinisignSigner other;
  std::string changed = kScript;
  // Flips the lowest bit of one byte in the served copy, while the signature still covers the
  // original script.
  changed[12] ^= 1;
  struct Case {
    const char* what;
    std::string manifest_url;
    std::string served;
    std::string signature;
    // The version the manifest announces; the signed trusted comment varies per row. The "+01" row
    // shows that a signed version which compare_versions orders equal is still refused.
    const char* version = "0.1.51";
  };
  const std::string url = standin_->url(kInstallerPath);
  const Case cases[] = {
      {"no version field", url, kScript, signer_->signature_base64(kScript, {"timestamp:1\tfile:velto"})},
      {"another version", url, kScript, signer_->signature_base64(kScript, {"version:0.1.52"})},
      {"a version that is no version", url, kScript, signer_->signature_base64(kScript, {"version:latest"})},
      {"another build", url, kScript, signer_->signature_base64(kScript, {"version:0.1.51+b2"})},
      {"no build", url, kScript, signer_->signature_base64(kScript, {"version:0.1.51"}), "0.1.51+b2"},
      {"a build of equal order", url, kScript, signer_->signature_base64(kScript, {"version:0.1.51+01"}), "0.1.51+1"},
      {"one changed byte", url, changed, signer_->signature_base64(kScript, {"version:0.1.51"})},
      {"another key", url, kScript, other.signature_base64(kScript, {"version:0.1.51"})},
      {"another key id", url, kScript, signer_->signature_base64(kScript, {"version:0.1.51", true, true})},
      {"not a signature", url, kScript, "c2lnbmF0dXJl"},
      {"an unknown kind", url, "MZ\x90 setup", signer_->signature_base64("MZ\x90 setup", {"version:0.1.51"})},
      {"a ZIP of two", url, make_zip({{"a", kScript}, {"b", kScript}}),
       signer_->signature_base64(make_zip({{"a", kScript}, {"b", kScript}}), {"version:0.1.51"})},
      {"plain HTTP", "http://127.0.0.1:9/downloads/velto-installer", kScript,
       signer_->signature_base64(kScript, {"version:0.1.51"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row serves its own manifest and installer and checks again, since the previous row's
    // failed install consumed the found update.
    standin_->serve(kManifestPath, {200, manifest(c.version, c.manifest_url, c.signature)});
    standin_->serve(kInstallerPath, {200, c.served});
    check_finds_update();
    expect_failure("UPDATE_INSTALL", kNotInstalled);
    expect_nothing_written();
  }
}

TEST_F(InstallUpdate, AnOversizedDownloadIsRefused) {
  max_download_ = 4096;
  const std::string big = "#!/bin/sh\n" + std::string(5000, '#');
  for (bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "without a declared length" : "with its declared length");
    publish("0.1.51", big, {"version:0.1.51"});
    standin_->serve(kInstallerPath, {200, big, chunked});
    check_finds_update();
    expect_failure("UPDATE_INSTALL", kNotInstalled);
  }
}

TEST_F(InstallUpdate, AStalledDownloadEnds) {
  download_limits_.stall = std::chrono::seconds(1);
  publish("0.1.51", kScript, {"version:0.1.51"});
  standin_->serve(kInstallerPath, {200, kScript, false, "body"});
  check_finds_update();
  expect_failure("UPDATE_INSTALL", kNotInstalled);
}

TEST_F(InstallUpdate, ATricklingDownloadEnds) {
  struct Case {
    const char* what;
    size_t min_rate;
    std::chrono::seconds total;
  };
  const Case cases[] = {{"below the lowest average rate", 1024, std::chrono::seconds(600)},
                        {"past the overall limit", 0, std::chrono::seconds(2)}};
  // 16 bytes a second never stalls, but the installer would take half a minute.
  const std::string slow = "#!/bin/sh\n" + std::string(500, '#') + "\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    download_limits_.min_rate = c.min_rate;
    download_limits_.rate_grace = std::chrono::seconds(1);
    download_limits_.total = c.total;
    publish("0.1.51", slow, {"version:0.1.51"});
    standin_->serve(kInstallerPath, {200, slow, false, {}, 16});
    check_finds_update();
    expect_failure("UPDATE_INSTALL", kNotInstalled);
  }
}

// The trusted comment says "v0.1.51" against a manifest "0.1.51". It must be accepted with both
// prehashed and legacy signatures. The launcher's record and ended_ are reset each round because a
// successful install sets both.
TEST_F(InstallUpdate, ALeadingVMatchesInBothSignatureForms) {
  for (bool prehashed : {true, false}) {
    SCOPED_TRACE(prehashed ? "prehashed" : "legacy");
    launcher_.launched.clear();
    ended_ = false;
    publish("0.1.51", kScript, {"timestamp:1\tversion:v0.1.51", prehashed});
    check_finds_update();
    ASSERT_FALSE(install());
    ASSERT_EQ(launcher_.launched.size(), 1u);
    const std::vector<std::string>& argv = launcher_.launched[0];
    ASSERT_EQ(argv.size(), 3u);
    EXPECT_EQ(argv[1], "--passive");
    EXPECT_EQ(argv[2], "--update");
    EXPECT_EQ(read_file(argv[0]), kScript);
    // The installer's folder is argv[0] up to its last '/'. Masking st_mode with 0777 keeps only
    // the permission bits, which must be owner-only.
    struct stat folder {};
    ASSERT_EQ(::stat(argv[0].substr(0, argv[0].rfind('/')).c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_TRUE(ended_);
  }
}

// The download must send the same bearer access code as the check, ask for raw bytes and name the
// current version 0.1.50 in its user agent.
TEST_F(InstallUpdate, TheDownloadCarriesTheChecksHeaders) {
  publish("0.1.51", kScript, {"version:0.1.51"});
  check_finds_update();
  ASSERT_FALSE(install());
  auto download = requests_for(kInstallerPath);
  ASSERT_EQ(download.size(), 1u);
  EXPECT_EQ(download[0]["headers"]["authorization"], "Bearer " + kCode);
  EXPECT_EQ(download[0]["headers"]["accept"], "application/octet-stream");
  EXPECT_EQ(download[0]["headers"]["user-agent"], "velto-updater/0.1.50");
}

// The lock guard is alive while the exception unwinds, which leaves the slot poisoned. Install
// must then answer busy, keep the found update in the slot and make no download request.
TEST_F(InstallUpdate, APoisonedSlotIsBusyAndKeepsItsContent) {
  publish("0.1.51", kScript, {"version:0.1.51"});
  check_finds_update();
  try {
    auto slot = pending_.slot.lock();
    throw std::runtime_error("a holder failed");
  } catch (const std::runtime_error&) {
  }
  expect_failure("UPDATE_BUSY", "Restart Velto and try again.");
  EXPECT_TRUE(pending_.slot.lock()->has_value());
  EXPECT_TRUE(requests_for(kInstallerPath).empty());
}

// The fake installer reports how it was started, then copies itself.
std::string reporting_installer(const std::string& report) {
  // Writes its own path, its arguments, its folder's mode, and its session id with its pid into
  // report.part. It then renames that file to the report, so wait_for_report never sees a partial
  // file. cp keeps a copy of the script as run, so the test can compare bytes.
  return "#!/bin/sh\n"
         "report='" + report + "'\n"
         "read -r pid comm state ppid group session rest < /proc/$$/stat\n"
         "{ printf '%s\\n' \"$0\" \"$@\"; stat -c %a \"$(dirname \"$0\")\"; echo \"$session $$\"; } > \"$report.part\"\n"
         "cp \"$0\" \"$report.bin\"\n"
         "mv \"$report.part\" \"$report\"\n";
}

// Check and install in a child process, as the program would; the exit
// status of the child.
int install_in_child(UpdateServices services) {
  // The child runs the real check and install with the system launcher. Exit 3 means the check
  // failed, and exit 4 means install_update returned instead of ending the program. _exit skips
  // the test process's exit handlers in the forked copy.
  pid_t child = ::fork();
  if (child == 0) {
    AppHandle app;  // no shell: the quit path ends the process with 0
    Pending pending;
    services.launcher = &system_program_launcher();
    // Captures app by reference; it stays alive because the child never leaves this block except
    // through _exit or the quit path.
    services.end_program = [&app] { quit_app(app); };
    if (!check_updates(app, pending, services, kCode)) ::_exit(3);
    install_update(app, pending, services);
    ::_exit(4);  // the program went on after the install
  }
  int status = 0;
  // waitpid is retried only when a signal interrupted it. A child ended by a signal yields -1
  // rather than an exit code.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits for the installer's report (it runs detached, after the child ended).
std::vector<std::string> wait_for_report(const std::string& report) {
  // Polls at most 3000 times with 20 ms sleeps, about 60 s, because the installer runs detached
  // and may finish after the child has exited.
  for (int i = 0; i < 3000 && !exists(report); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::vector<std::string> lines;
  std::istringstream text(read_file(report));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

// Runs once with the bare script and once with a ZIP holding a folder entry and the deflated
// script. Both times the child must exit 0 through the quit path, and the report must show a
// private folder, the two flags, a new session and the exact installer bytes.
TEST_F(InstallUpdate, TheInstallerRunsDetachedAndTheProgramEnds) {
  for (bool zipped : {false, true}) {
    SCOPED_TRACE(zipped ? "from a ZIP" : "a script");
    const std::string report = dir_ / (zipped ? "zip-report" : "report");
    const std::string installer = reporting_installer(report);
    publish("0.1.51", zipped ? make_zip({{"setup/", ""}, {"setup/velto-setup", installer, true}}) : installer,
            {"version:0.1.51"});
    ASSERT_EQ(install_in_child(services()), 0);
    std::vector<std::string> lines = wait_for_report(report);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].rfind(dir_.path() + "/velto-update-", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "--passive");
    EXPECT_EQ(lines[2], "--update");
    EXPECT_EQ(lines[3], "700");  // a private folder
    std::istringstream ids(lines[4]);
    std::string session, pid;
    ids >> session >> pid;
    // The session id equals the pid only for a session leader, so the installer was started in a
    // session of its own.
    EXPECT_EQ(session, pid);  // the leader of a session of its own
    EXPECT_EQ(read_file(report + ".bin"), installer);
  }
}

// Signatures exchanged with Debian's minisign tool, both ways.
class MinisignInterop : public ::testing::Test {
 protected:
  // Every test here is skipped when "minisign -v" fails to run. The installer file written here is
  // what minisign signs or checks.
  void SetUp() override {
    if (run_program({"minisign", "-v"}) != 0) GTEST_SKIP() << "Debian's minisign is not installed (scripts/setup)";
    write_file(dir_ / "velto-installer", kScript);
  }
  // Carries the whole key and signature files base64-encoded, the form read_minisign_key and
  // read_minisign_signature take, with the version 0.1.51 the trusted comment names.
  AvailableUpdate update(const std::string& public_key_file, const std::string& signature_file) {
    AvailableUpdate update;
    update.parsed_version = *parse_release_version("0.1.51");
    update.public_key = encode_base64(public_key_file);
    update.signature = encode_base64(signature_file);
    return update;
  }
  TempDir dir_;
};

// -W makes a key pair without a password. Each round signs with the version in the trusted
// comment, and the second adds -l for a legacy signature. verify_update must accept the file and
// refuse it with one added space.
TEST_F(MinisignInterop, ItsSignaturesVerifyHere) {
  ASSERT_EQ(run_program({"minisign", "-G", "-W", "-p", dir_ / "key.pub", "-s", dir_ / "key.sec"}), 0);
  for (bool legacy : {false, true}) {
    std::vector<std::string> sign = {"minisign", "-S", "-s", dir_ / "key.sec", "-m", dir_ / "velto-installer",
                                     "-x", dir_ / "sig", "-t", "timestamp:1\tversion:0.1.51"};
    if (legacy) sign.push_back("-l");
    ASSERT_EQ(run_program(sign), 0);
    AvailableUpdate signed_update = update(read_file(dir_ / "key.pub"), read_file(dir_ / "sig"));
    EXPECT_TRUE(verify_update(signed_update, kScript)) << legacy;
    EXPECT_FALSE(verify_update(signed_update, kScript + " ")) << legacy;
  }
}

// minisign must accept both of our forms, but with -H only the prehashed one. A signature made for
// a different file must fail against the installer file.
TEST_F(MinisignInterop, OurSignaturesVerifyThere) {
  MinisignSigner signer;
  write_file(dir_ / "key.pub", signer.public_key_file());
  for (bool prehashed : {true, false}) {
    write_file(dir_ / "sig", signer.signature_file(kScript, {"version:0.1.51", prehashed}));
    std::vector<std::string> verify = {"minisign", "-V", "-q", "-p", dir_ / "key.pub", "-m", dir_ / "velto-installer",
                                       "-x", dir_ / "sig"};
    EXPECT_EQ(run_program(verify), 0) << prehashed;
    verify.push_back("-H");  // prehashed signatures only
    EXPECT_EQ(run_program(verify) == 0, prehashed);
    write_file(dir_ / "sig", signer.signature_file(kScript + " ", {"version:0.1.51", prehashed}));
    EXPECT_NE(run_program({"minisign", "-V", "-q", "-p", dir_ / "key.pub", "-m", dir_ / "velto-installer", "-x",
                           dir_ / "sig"}),
              0);
  }
}

}  // namespace
}  // namespace velto::testing
