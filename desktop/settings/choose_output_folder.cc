#include "desktop/settings/choose_output_folder.h"

#include "core/app_handle.h"
#include "core/desktop_state.h"
#include "core/shell_port.h"
#include "desktop/settings/output_folder.h"
#include "desktop/settings/settings_store.h"
#include "desktop/settings/utf8.h"

namespace velto {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One path segment, percent-decoded; nothing when the escape is broken or
// the result could change the path's meaning (a slash or NUL) or is not UTF-8.
std::optional<std::string> decode_segment(std::string_view segment) {
  std::string out;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    if (segment[i] != '%') {
      out.push_back(segment[i]);
      continue;
    }
    if (i + 2 >= segment.size()) return std::nullopt;
    int high = hex_digit(segment[i + 1]), low = hex_digit(segment[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  if (out.find('/') != std::string::npos || out.find('\0') != std::string::npos || !is_valid_utf8(out))
    return std::nullopt;
  return out;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

Result<nlohmann::ordered_json> path_failure(const AppHandle& app) {
  return report_error(app, "FOLDER_PATH", "This location cannot be used as an output folder.");
}

}  // namespace

std::optional<std::string> local_path_from_file_uri(std::string_view uri) {
  if (!starts_with_ignoring_case(uri, "file://")) return std::nullopt;
  std::string_view rest = uri.substr(7);
  std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view host = rest.substr(0, slash);
  if (!host.empty() && !(host.size() == 9 && starts_with_ignoring_case(host, "localhost"))) return std::nullopt;
  std::string_view path = rest.substr(slash);
  if (path.find_first_of("?#") != std::string_view::npos) return std::nullopt;
  std::string local;
  for (std::size_t at = 1; at <= path.size();) {
    std::size_t next = path.find('/', at);
    if (next == std::string_view::npos) next = path.size();
    auto segment = decode_segment(path.substr(at, next - at));
    if (!segment) return std::nullopt;
    if (!segment->empty()) local += "/" + *segment;
    at = next + 1;
  }
  return local.empty() ? "/" : local;
}

Result<nlohmann::ordered_json> pick_output_folder(const AppHandle& app) {
  auto state = app.desktop_state();
  std::optional<std::string> start;
  if (state)
    if (auto stored = current_output_folder(*state); stored.ok()) start = stored.value();

  FolderChoice choice = app.shell()->folder_picker().pick_folder("Choose Velto output folder", start);
  if (choice.kind == FolderChoice::Kind::kCancelled) return nlohmann::ordered_json(nullptr);
  std::string folder = choice.value;
  if (choice.kind == FolderChoice::Kind::kUri) {
    auto local = local_path_from_file_uri(choice.value);
    if (!local) return path_failure(app);
    folder = *local;
  }
  if (folder.empty() || folder[0] != '/') return path_failure(app);
  if (Status failed = check_output_folder(folder)) return *failed;
  if (!state) return new_error_record("SETTINGS_BUSY", "Desktop settings are temporarily unavailable. Restart Velto.");
  if (Status failed = store_output_folder(*state, folder)) return *failed;
  return nlohmann::ordered_json(utf8_lossy(folder));
}

Result<nlohmann::ordered_json> choose_output_folder(const AppHandle& app, const BlockingRunner& run_blocking) {
  auto outcome = run_blocking([&app] { return pick_output_folder(app); });
  if (!outcome) return report_error(app, "FOLDER_PICKER", "The folder picker stopped unexpectedly. Try again.");
  return std::move(*outcome);
}

}  // namespace velto
