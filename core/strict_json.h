// A strict JSON reader for the state files: a byte-order mark, a NUL byte,
// trailing data or a repeated key (unless the caller allows it) make the
// text unparsable, where the library alone would accept all four.
#ifndef VELTO_CORE_STRICT_JSON_H_
#define VELTO_CORE_STRICT_JSON_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velto {

struct StrictJsonOptions {
  // Asked for a key met twice in one object; `depth` is 1 for members of
  // the top-level object. Allowed repeats keep the first value.
  std::function<bool(std::size_t depth, const std::string& key)> allow_repeat;
  std::size_t max_depth = 256;
};

// The parsed value, or nothing when the text breaks any rule.
std::optional<nlohmann::ordered_json> parse_strict_json(std::string_view text,
                                                        const StrictJsonOptions& options = {});

}  // namespace velto

#endif  // VELTO_CORE_STRICT_JSON_H_
