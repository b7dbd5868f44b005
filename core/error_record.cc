#include "core/error_record.h"

#include "core/clock.h"

namespace velto {

ErrorRecord new_error_record(std::string_view code, std::string_view message) {
  return ErrorRecord{std::string(code), std::string(message), now_millis()};
}

nlohmann::ordered_json to_value(const ErrorRecord& record) {
  nlohmann::ordered_json value = nlohmann::ordered_json::object();
  value["code"] = record.code;
  value["message"] = record.message;
  value["time"] = record.time;
  return value;
}

std::string to_compact_text(const ErrorRecord& record) {
  // Replace invalid UTF-8 rather than throw: a record must always serialise.
  return to_value(record).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace velto
