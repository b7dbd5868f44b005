#include "tests/native/plugin_fixture.h"

#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

namespace velto::testing {

using plugins::EntryInfo;
using plugins::FileHandle;
using plugins::FsError;
using plugins::FsErrorKind;
using plugins::FsResult;
using plugins::FsStatus;

namespace {

const FsError kInjected{FsErrorKind::kOther, "injected fault"};

}  // namespace

bool FaultyFileOps::fails(const std::string& operation, const std::string& path) {
  changes.push_back(operation + " " + path);
  return fail_at.count(changes.size()) > 0 || (fail_when && fail_when(changes.back()));
}

FsResult<EntryInfo> FaultyFileOps::status(const std::string& path) { return real_.status(path); }
FsResult<EntryInfo> FaultyFileOps::link_status(const std::string& path) { return real_.link_status(path); }
FsResult<std::string> FaultyFileOps::read(const std::string& path) { return real_.read(path); }
FsResult<std::vector<std::string>> FaultyFileOps::list(const std::string& folder) { return real_.list(folder); }

FsStatus FaultyFileOps::create_folders(const std::string& path) {
  return fails("create_folders", path) ? kInjected : real_.create_folders(path);
}

FsResult<FileHandle> FaultyFileOps::create_new(const std::string& path) {
  if (fails("create_new", path)) return kInjected;
  FsResult<FileHandle> file = real_.create_new(path);
  if (file) handles_[file.value()] = path;
  return file;
}

FsStatus FaultyFileOps::write(FileHandle file, std::string_view bytes) {
  return fails("write", handles_[file]) ? kInjected : real_.write(file, bytes);
}

FsStatus FaultyFileOps::flush(FileHandle file) {
  if (fails("flush", handles_[file])) return kInjected;
  return flush_to_disk ? real_.flush(file) : FsStatus();
}

FsStatus FaultyFileOps::close(FileHandle file) {
  bool failing = fails("close", handles_[file]);
  handles_.erase(file);
  FsStatus closed = real_.close(file);
  return failing ? kInjected : closed;
}

FsStatus FaultyFileOps::set_mode(const std::string& path, uint32_t mode) {
  return fails("set_mode", path) ? kInjected : real_.set_mode(path, mode);
}

FsStatus FaultyFileOps::rename(const std::string& from, const std::string& to) {
  return fails("rename", from + " -> " + to) ? kInjected : real_.rename(from, to);
}

FsStatus FaultyFileOps::remove_file(const std::string& path) {
  return fails("remove_file", path) ? kInjected : real_.remove_file(path);
}

FsStatus FaultyFileOps::remove_tree(const std::string& path) {
  return fails("remove_tree", path) ? kInjected : real_.remove_tree(path);
}

std::map<std::string, FileFacts> files_below(const std::string& root) {
  std::map<std::string, FileFacts> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.is_symlink()) continue;
    struct stat info;
    if (::lstat(entry.path().c_str(), &info) != 0) throw std::runtime_error("lstat " + entry.path().string());
    files[entry.path().string()] = FileFacts{read_file(entry.path().string()), info.st_mode & 07777u};
  }
  return files;
}

std::vector<std::string> leftovers_below(const std::string& root) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::string name = entry.path().filename().string();
    bool temporary = name.find(".velto-") != std::string::npos && name.ends_with(".tmp");
    if (temporary || name.find(".removing-") != std::string::npos) found.push_back(entry.path().string());
  }
  return found;
}

void make_folders(const std::string& path) { std::filesystem::create_directories(path); }

PluginHome::PluginHome() : own_(std::in_place), root_(own_->path()) { settle(); }

PluginHome::PluginHome(std::string root) : root_(std::move(root)) { settle(); }

void PluginHome::settle() {
  make_folders(plugins());
  env_.set("VELTO_AUTODESK_PLUGINS_DIR", plugins().c_str());
  env_.set("SARN_AUTODESK_PLUGINS_DIR", nullptr);
  folders_.roaming = root_ + "/roaming";
  folders_.docs = root_ + "/docs";
  folders_.local = root_ + "/local";
  state_ = std::make_shared<DesktopState>(root_ + "/config", DesktopState::Settings{}, std::vector<ErrorRecord>{},
                                          DesktopState::History{});
  app_.manage(state_);
}

std::string PluginHome::add_support(const std::string& product, const std::string& release,
                                    const std::string& language) {
  std::string support = root_ + ("/Autodesk/" + product + "/" + release + "/" + language + "/Support");
  make_folders(support);
  return support;
}

std::string PluginHome::add_max_language(const std::string& version, const std::string& language) {
  std::string scripts = root_ + ("/local/Autodesk/3dsMax/" + version + "/" + language + "/scripts");
  make_folders(scripts);
  return scripts + "/startup/Velto3dsMax.ms";
}

}  // namespace velto::testing
