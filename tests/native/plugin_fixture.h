// Fixtures of the plugin tests: a file layer that records every change and
// fails chosen ones, a temporary Autodesk tree, and a picture of a tree's
// files to compare before and after.
#ifndef VELTO_TESTS_NATIVE_PLUGIN_FIXTURE_H_
#define VELTO_TESTS_NATIVE_PLUGIN_FIXTURE_H_

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/app_handle.h"
#include "core/desktop_state.h"
#include "desktop/plugins/file_ops.h"
#include "desktop/plugins/plugin_commands.h"
#include "tests/native/test_support.h"

namespace velto::testing {

// Passes everything to the system's operations; records each change as
// "<operation> <path>" and fails the changes whose 1-based numbers are in
// `fail_at`, and every change for which `fail_when` holds, with the text
// "injected fault" (doing nothing, except that a failed close still
// releases the handle).
class FaultyFileOps : public plugins::FileOps {
 public:
  std::vector<std::string> changes;
  std::set<size_t> fail_at;
  std::function<bool(const std::string& change)> fail_when;
  // Off: a flush is recorded but does not wait for the disk (for sweeps of
  // many runs, which are about which change fails, not about durability).
  bool flush_to_disk = true;

  plugins::FsResult<plugins::EntryInfo> status(const std::string& path) override;
  plugins::FsResult<plugins::EntryInfo> link_status(const std::string& path) override;
  plugins::FsResult<std::string> read(const std::string& path) override;
  plugins::FsResult<std::vector<std::string>> list(const std::string& folder) override;
  plugins::FsStatus create_folders(const std::string& path) override;
  plugins::FsResult<plugins::FileHandle> create_new(const std::string& path) override;
  plugins::FsStatus write(plugins::FileHandle file, std::string_view bytes) override;
  plugins::FsStatus flush(plugins::FileHandle file) override;
  plugins::FsStatus close(plugins::FileHandle file) override;
  plugins::FsStatus set_mode(const std::string& path, uint32_t mode) override;
  plugins::FsStatus rename(const std::string& from, const std::string& to) override;
  plugins::FsStatus remove_file(const std::string& path) override;
  plugins::FsStatus remove_tree(const std::string& path) override;

 private:
  // Records the change; true when it is to fail.
  bool fails(const std::string& operation, const std::string& path);
  plugins::FileOps& real_ = plugins::system_file_ops();
  std::map<plugins::FileHandle, std::string> handles_;
};

// A regular file's bytes and permission bits.
struct FileFacts {
  std::string bytes;
  unsigned mode = 0;
  bool operator==(const FileFacts&) const = default;
};

// Every regular file below `root` (links not followed), by path.
std::map<std::string, FileFacts> files_below(const std::string& root);

// Every path below `root` whose name looks like a temporary file or a
// recovery folder of the installers.
std::vector<std::string> leftovers_below(const std::string& root);

// A temporary home for the plugins: the plugins folder is
// <root>/Autodesk/ApplicationPlugins through VELTO_AUTODESK_PLUGINS_DIR;
// the local data folder is <root>/local. Holds an app with a desktop state
// whose issue log the tests read.
class PluginHome {
 public:
  // In a temporary folder of its own.
  PluginHome();
  // In `root`, made here; whoever owns its parent removes it (so a sweep of
  // many runs cleans up once).
  explicit PluginHome(std::string root);

  const std::string& root() const { return root_; }
  std::string plugins() const { return root_ + "/Autodesk/ApplicationPlugins"; }
  std::string autocad_bundle() const { return plugins() + "/SarnAutoCAD.bundle"; }
  std::string max_bundle() const { return plugins() + "/Velto3dsMax.bundle"; }

  // <root>/Autodesk/<product>/<release>/<language>/Support, made; its path.
  std::string add_support(const std::string& product, const std::string& release, const std::string& language);
  // <root>/local/Autodesk/3dsMax/<version>/<language>/scripts, made; the
  // start-up target below it.
  std::string add_max_language(const std::string& version, const std::string& language);

  plugins::PluginPlatform platform(plugins::FileOps& files) const { return {folders_, files}; }
  plugins::PluginPlatform platform() const { return platform(plugins::system_file_ops()); }
  const AppHandle& app() const { return app_; }
  size_t issue_count() const { return state_->issues.snapshot().size(); }
  ErrorRecord last_issue() const { return state_->issues.snapshot().back(); }
  FakeKnownFolders& folders() { return folders_; }

 private:
  void settle();
  std::optional<TempDir> own_;
  std::string root_;
  ScopedEnv env_;
  FakeKnownFolders folders_;
  AppHandle app_;
  std::shared_ptr<DesktopState> state_;
};

void make_folders(const std::string& path);

}  // namespace velto::testing

#endif  // VELTO_TESTS_NATIVE_PLUGIN_FIXTURE_H_
