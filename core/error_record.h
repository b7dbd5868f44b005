// The one failure value of the native side and its two serialised forms.
#ifndef VELTO_CORE_ERROR_RECORD_H_
#define VELTO_CORE_ERROR_RECORD_H_

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velto {

struct ErrorRecord {
  std::string code;
  std::string message;
  uint64_t time = 0;

  bool operator==(const ErrorRecord&) const = default;
};

// Copies both texts and stamps the record with now_millis(). Logs nothing.
ErrorRecord new_error_record(std::string_view code, std::string_view message);

// {"code","message","time"} in that order: a failed command's answer.
nlohmann::ordered_json to_value(const ErrorRecord& record);

// The value form without any whitespace: the velto-native-issue payload.
std::string to_compact_text(const ErrorRecord& record);

}  // namespace velto

#endif  // VELTO_CORE_ERROR_RECORD_H_
