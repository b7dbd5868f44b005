// Result of an operation that fails with an error value (an ErrorRecord
// unless said otherwise) instead of throwing.
#ifndef VELTO_CORE_RESULT_H_
#define VELTO_CORE_RESULT_H_

#include <optional>
#include <utility>
#include <variant>

#include "core/error_record.h"

namespace velto {

template <typename T, typename E = ErrorRecord>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}             // NOLINT: implicit by design
  Result(E error) : state_(std::move(error)) {}             // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  const E& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, E> state_;
};

// Success carries nothing; failure carries the record.
using Status = std::optional<ErrorRecord>;

}  // namespace velto

#endif  // VELTO_CORE_RESULT_H_
