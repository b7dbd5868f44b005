#include "desktop/plugins/acaddoc_hooks.h"

#include <cstdio>

#include "desktop/plugins/plugin_paths.h"
#include "desktop/plugins/rollback.h"
#include "desktop/plugins/safe_replace.h"
#include "desktop/settings/utf8.h"

namespace velto::plugins {
namespace {

constexpr const char* kUtf16 =
    "UTF-16 acaddoc.lsp is not supported for automatic hook edits. Preserve the file and configure plugin loading "
    "manually.";
constexpr const char* kIncomplete = "An incomplete Velto startup hook was found. Restore acaddoc.lsp before retrying.";

bool starts_utf16(std::string_view content) {
  return content.size() >= 2 && ((content[0] == '\xFF' && content[1] == '\xFE') ||
                                 (content[0] == '\xFE' && content[1] == '\xFF'));
}

// The file's bytes and whether it existed; "not found" alone means absent.
FsResult<std::optional<std::string>> read_existing(FileOps& ops, const std::string& path) {
  FsResult<EntryInfo> info = ops.status(path);
  if (!info && !is_not_found(info.error())) return info.error();
  FsResult<std::string> bytes = ops.read(path);
  if (!bytes && !is_not_found(bytes.error())) return bytes.error();
  if (!info || !bytes) return std::optional<std::string>();
  return std::optional<std::string>(std::move(bytes.value()));
}

// `text` inside an AutoLISP string literal: a backslash or double quote
// escaped, control characters in octal so the load line stays one line,
// and ";" in octal too, so no marker line can ever appear inside it.
std::string lisp_string_body(std::string_view text) {
  std::string body;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      body += '\\';
      body += c;
    } else if (byte < 0x20 || byte == 0x7F || c == ';') {
      char octal[5];
      std::snprintf(octal, sizeof octal, "\\%03o", byte);
      body += octal;
    } else {
      body += c;
    }
  }
  return body;
}

}  // namespace

std::optional<std::string> hook_block(const std::string& plugins_folder) {
  if (!is_valid_utf8(plugins_folder)) return std::nullopt;
  std::string path =
      lisp_string_body(plugins_folder + "\\" + std::string(kAutocadBundle) + "\\Contents\\SarnAutoCAD.lsp");
  std::string load = "(if (findfile \"" + path + "\") (load \"" + path + "\"))";
  return "\n" + std::string(kHookBegin) + "\n" + load + "\n" + std::string(kHookEnd) + "\n";
}

FsResult<std::string> edited_content(std::string_view content, std::string_view block, bool removing) {
  if (starts_utf16(content)) return FsError{FsErrorKind::kInvalidData, kUtf16};
  size_t begin = content.find(kHookBegin);
  size_t end = content.find(kHookEnd);
  if (begin == std::string_view::npos) {
    if (end != std::string_view::npos) return FsError{FsErrorKind::kInvalidData, kIncomplete};
    return removing ? std::string(content) : std::string(content) + std::string(block);
  }
  if (end == std::string_view::npos || end < begin) return FsError{FsErrorKind::kInvalidData, kIncomplete};
  if (!removing) return std::string(content);
  return std::string(content.substr(0, begin)) + std::string(content.substr(end + kHookEnd.size()));
}

FsResult<std::vector<StartupHookEdit>> plan_startup_hook_edits(FileOps& ops, const std::string& plugins_folder,
                                                               bool removing) {
  std::optional<std::string> block = removing ? std::string() : hook_block(plugins_folder);
  if (!block) return FsError{FsErrorKind::kInvalidInput, std::string(kHookPathNotText)};
  std::vector<StartupHookEdit> edits;
  std::optional<std::string> autodesk = autodesk_folder_of(plugins_folder);
  if (!autodesk) return edits;
  FsResult<std::vector<std::string>> supports = autocad_support_folders(ops, *autodesk);
  if (!supports) return supports.error();
  for (const std::string& support : supports.value()) {
    std::string path = join(support, "acaddoc.lsp");
    FsResult<std::optional<std::string>> original = read_existing(ops, path);
    if (!original) return original.error();
    std::string content = original.value().value_or("");
    FsResult<std::string> edited = edited_content(content, *block, removing);
    if (!edited) return edited.error();
    if (edited.value() != content) edits.push_back({path, std::move(original.value()), std::move(edited.value())});
  }
  return edits;
}

FsStatus apply_startup_hook_edits(FileOps& ops, const std::vector<StartupHookEdit>& edits) {
  for (size_t k = 0; k < edits.size(); ++k) {
    FsStatus failed = safe_replace(ops, edits[k].path, edits[k].content);
    if (!failed) continue;
    FsError error{failed->kind, "Could not update " + edits[k].path + ": " + failed->text};
    FailureList failures;
    for (size_t i = k; i-- > 0;) failures.add(edits[i].path, put_back_file(ops, edits[i].path, edits[i].original, false));
    return rollback_report(error, "Previous startup files", failures.outcome());
  }
  return std::nullopt;
}

}  // namespace velto::plugins
