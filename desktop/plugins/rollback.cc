#include "desktop/plugins/rollback.h"

#include "desktop/plugins/plugin_paths.h"
#include "desktop/plugins/safe_replace.h"
#include "desktop/settings/state_file.h"

namespace velto::plugins {
namespace {

// A sentence that already ends with a period gets no second one.
std::string sentence(const std::string& text) {
  return !text.empty() && text.back() == '.' ? text : text + ".";
}

FsStatus remove_missing(FileOps& ops, const std::string& path, bool tree) {
  FsStatus failed = tree ? ops.remove_tree(path) : ops.remove_file(path);
  if (failed && is_not_found(*failed)) return std::nullopt;
  return failed;
}

}  // namespace

FsResult<Snapshot> snapshot_bundle_files(FileOps& ops, const std::string& bundle, PluginFileTable table) {
  Snapshot snapshot;
  for (const EmbeddedPluginFile& file : table) {
    FsResult<std::string> bytes = ops.read(join(bundle, file.relative_name));
    if (!bytes && !is_not_found(bytes.error())) return bytes.error();
    std::optional<std::string> previous;
    if (bytes) previous = std::move(bytes.value());
    snapshot.emplace_back(std::string(file.relative_name), std::move(previous));
  }
  return snapshot;
}

FsStatus put_back_file(FileOps& ops, const std::string& path, const std::optional<std::string>& original,
                       bool make_parent) {
  if (!original) return remove_missing(ops, path, false);
  FsResult<std::string> current = ops.read(path);
  if (current && current.value() == *original) return std::nullopt;
  if (make_parent) {
    if (FsStatus failed = ops.create_folders(parent_folder(path))) return failed;
  }
  return safe_replace(ops, path, *original);
}

FsStatus restore_file_set(FileOps& ops, const std::string& bundle, bool existed, const Snapshot& snapshot) {
  if (!existed) return remove_missing(ops, bundle, true);
  FailureList failures;
  for (const auto& [name, previous] : snapshot) {
    std::string path = join(bundle, name);
    failures.add(path, put_back_file(ops, path, previous, true));
  }
  return failures.outcome();
}

void FailureList::add(const std::string& path, const FsStatus& failure) {
  if (failure) texts_.push_back(path + ": " + failure->text);
}

FsStatus FailureList::outcome() const {
  if (texts_.empty()) return std::nullopt;
  std::string joined;
  for (const std::string& text : texts_) joined += (joined.empty() ? "" : "; ") + text;
  return FsError{FsErrorKind::kOther, joined};
}

FsError rollback_report(const FsError& error, std::string_view label, const FsStatus& outcome) {
  std::string report(label);
  if (outcome) {
    report += " could not be fully restored: " + sentence(outcome->text) +
              " Do not assume the previous state was recovered.";
  } else {
    report += " restored.";
  }
  return FsError{error.kind, sentence(error.text) + " " + report};
}

}  // namespace velto::plugins
