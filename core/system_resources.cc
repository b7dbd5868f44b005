#include "core/system_resources.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "desktop/settings/state_file.h"

namespace velto {
namespace {

// The value of "Key:   1234 kB" in bytes.
std::optional<uint64_t> meminfo_bytes(std::string_view text, std::string_view key) {
  std::string needle = std::string(key) + ":";
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? text.size() : end + 1;
    if (line.substr(0, needle.size()) != needle) continue;
    std::string rest(line.substr(needle.size()));
    char* stop = nullptr;
    errno = 0;
    unsigned long long kib = std::strtoull(rest.c_str(), &stop, 10);
    if (stop == rest.c_str() || errno != 0 || rest.find("kB") == std::string::npos) return std::nullopt;
    if (kib > UINT64_MAX / 1024) return std::nullopt;
    return static_cast<uint64_t>(kib) * 1024;
  }
  return std::nullopt;
}

}  // namespace

std::optional<MemoryStatus> parse_meminfo(std::string_view text) {
  auto total = meminfo_bytes(text, "MemTotal");
  auto available = meminfo_bytes(text, "MemAvailable");
  if (!total || !available) return std::nullopt;
  return MemoryStatus{*total, *available};
}

nlohmann::ordered_json system_resources_value(const std::optional<MemoryStatus>& memory, long cores) {
  nlohmann::ordered_json value = nlohmann::ordered_json::object();
  value["availableMb"] = memory ? nlohmann::ordered_json(memory->available_bytes >> 20) : nullptr;
  value["cores"] = cores > 0 ? cores : 2;
  value["totalMb"] = memory ? nlohmann::ordered_json(memory->total_bytes >> 20) : nullptr;
  return value;
}

nlohmann::ordered_json system_resources() {
  FileRead read = read_whole_file("/proc/meminfo");
  std::optional<MemoryStatus> memory;
  if (read.outcome == FileRead::Outcome::kRead) memory = parse_meminfo(read.bytes);
  return system_resources_value(memory, ::sysconf(_SC_NPROCESSORS_ONLN));
}

}  // namespace velto
