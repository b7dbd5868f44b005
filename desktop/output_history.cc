#include "desktop/output_history.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "core/app_handle.h"
#include "core/clock.h"
#include "core/desktop_state.h"
#include "core/strict_json.h"
#include "desktop/settings/state_file.h"

namespace velto {
namespace {

using Json = nlohmann::ordered_json;

bool is_text(const Json& v) { return v.is_string(); }
bool is_count(const Json& v) { return v.is_number_unsigned(); }

std::optional<SavedOutput> from_values(const Json& id, const Json& name, const Json& path, const Json& created) {
  if (!is_text(id) || !is_text(name) || !is_text(path) || !is_count(created)) return std::nullopt;
  return SavedOutput{id.get<std::string>(), name.get<std::string>(), path.get<std::string>(),
                     created.get<uint64_t>()};
}

std::optional<SavedOutput> from_element(const Json& element) {
  if (element.is_array()) {
    if (element.size() != 4) return std::nullopt;
    return from_values(element[0], element[1], element[2], element[3]);
  }
  if (!element.is_object()) return std::nullopt;
  for (const char* key : {"id", "name", "path", "createdAt"})
    if (!element.contains(key)) return std::nullopt;
  return from_values(element["id"], element["name"], element["path"], element["createdAt"]);
}

}  // namespace

std::string new_saved_output_id() {
  static std::atomic<uint64_t> last{0};
  uint64_t previous = last.load();
  uint64_t next;
  do {
    next = std::max(now_millis(), previous + 1);
  } while (!last.compare_exchange_weak(previous, next));
  return std::to_string(next) + "-" + std::to_string(::getpid());
}

Json saved_output_value(const SavedOutput& output) {
  Json value = Json::object();
  value["id"] = output.id;
  value["name"] = output.name;
  value["path"] = output.path;
  value["createdAt"] = output.created_at;
  return value;
}

std::string encode_saved_output(const SavedOutput& output) { return saved_output_value(output).dump(); }

std::optional<std::vector<SavedOutput>> read_history_file(std::string_view content) {
  auto parsed = parse_strict_json(content);
  if (!parsed || !parsed->is_array()) return std::nullopt;
  std::vector<SavedOutput> outputs;
  outputs.reserve(parsed->size());
  for (const Json& element : *parsed) {
    auto output = from_element(element);
    if (!output) return std::nullopt;
    outputs.push_back(std::move(*output));
  }
  return outputs;
}

Status write_history_file(const std::string& path, const std::vector<SavedOutput>& outputs) {
  Json list = Json::array();
  for (const SavedOutput& output : outputs) list.push_back(saved_output_value(output));
  return write_json_file(path, list);
}

bool insert_saved_output(DesktopState& state, SavedOutput output, std::string_view write_failed_message) {
  auto history = state.history.lock();
  if (history.poisoned()) return false;
  auto& outputs = history->outputs;
  outputs.insert(outputs.begin(), std::move(output));
  if (outputs.size() > OUTPUT_HISTORY_LIMIT) outputs.resize(OUTPUT_HISTORY_LIMIT);

  const std::string path = state.history_path();
  bool kept_aside = true;
  if (history->file_unread) {
    int error = set_aside_invalid(path, "outputs");
    kept_aside = error == 0 || error == ENOENT;
    if (kept_aside) history->file_unread = false;
  }
  if (!kept_aside || write_history_file(path, outputs))
    state.record_issue(new_error_record("HISTORY_WRITE", write_failed_message));
  return true;
}

std::optional<std::string> find_saved_output(DesktopState& state, std::string_view id) {
  auto history = state.history.lock();
  if (history.poisoned()) return std::nullopt;
  for (const SavedOutput& output : history->outputs)
    if (output.id == id) return output.path;
  return std::nullopt;
}

Result<Json> list_outputs(const AppHandle& app, DesktopState& state) {
  std::vector<SavedOutput> copy;
  {
    auto history = state.history.lock();
    if (history.poisoned())
      return report_error(app, "HISTORY_BUSY",
                          "Recent drawings are temporarily unavailable. Open the output folder or try again.");
    copy = history->outputs;
  }
  Json list = Json::array();
  for (const SavedOutput& output : copy) list.push_back(saved_output_value(output));
  return list;
}

}  // namespace velto
