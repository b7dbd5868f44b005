// Memory and processor figures from which the page sizes its worker pool.
#ifndef VELTO_CORE_SYSTEM_RESOURCES_H_
#define VELTO_CORE_SYSTEM_RESOURCES_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velto {

struct MemoryStatus {
  uint64_t total_bytes = 0;
  uint64_t available_bytes = 0;
};

// MemTotal and MemAvailable of a /proc/meminfo text; nothing unless both.
std::optional<MemoryStatus> parse_meminfo(std::string_view text);

// {"availableMb", "cores", "totalMb"}: MiB rounded down, null when the
// memory query fails; cores is 2 when the system reports none.
nlohmann::ordered_json system_resources_value(const std::optional<MemoryStatus>& memory, long cores);

// The command body: reads /proc/meminfo and the online processor count.
nlohmann::ordered_json system_resources();

}  // namespace velto

#endif  // VELTO_CORE_SYSTEM_RESOURCES_H_
