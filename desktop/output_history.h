// The history of saved drawings and models (outputs.json), newest first.
#ifndef VELTO_DESKTOP_OUTPUT_HISTORY_H_
#define VELTO_DESKTOP_OUTPUT_HISTORY_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace velto {

class AppHandle;
struct DesktopState;

inline constexpr std::size_t OUTPUT_HISTORY_LIMIT = 100;
inline constexpr const char* kHistoryFileName = "outputs.json";

struct SavedOutput {
  std::string id;
  std::string name;
  std::string path;
  uint64_t created_at = 0;

  bool operator==(const SavedOutput&) const = default;
};

// "<ms>-<pid>"; the milliseconds never repeat inside this process, even
// when the clock has not moved on since the previous id.
std::string new_saved_output_id();

// {"id","name","path","createdAt"} in that order.
nlohmann::ordered_json saved_output_value(const SavedOutput& output);
// The compact wire form of one record.
std::string encode_saved_output(const SavedOutput& output);

// The content of outputs.json as records in file order, or nothing when
// any rule is broken.
std::optional<std::vector<SavedOutput>> read_history_file(std::string_view content);
inline std::optional<std::vector<SavedOutput>> parse_output_history(std::string_view content) {
  return read_history_file(content);
}

Status write_history_file(const std::string& path, const std::vector<SavedOutput>& outputs);

// Puts the record first, keeps 100 and rewrites outputs.json under the
// history lock. A failed write is logged as "HISTORY_WRITE" with
// `write_failed_message` and the insert still counts. False: the lock is
// poisoned and nothing changed.
bool insert_saved_output(DesktopState& state, SavedOutput output, std::string_view write_failed_message);

// The path of the newest record whose id equals `id` byte for byte.
std::optional<std::string> find_saved_output(DesktopState& state, std::string_view id);

// Body of the list_outputs command: the whole history in wire form.
Result<nlohmann::ordered_json> list_outputs(const AppHandle& app, DesktopState& state);

}  // namespace velto

#endif  // VELTO_DESKTOP_OUTPUT_HISTORY_H_
