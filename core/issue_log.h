// The last 100 reported failures, oldest first, kept for the desktop status.
#ifndef VELTO_CORE_ISSUE_LOG_H_
#define VELTO_CORE_ISSUE_LOG_H_

#include <cstddef>
#include <vector>

#include "core/error_record.h"
#include "core/guarded.h"

namespace velto {

class IssueLog {
 public:
  static constexpr std::size_t kLimit = 100;

  explicit IssueLog(std::vector<ErrorRecord> first = {});

  // Appends, dropping the oldest past the limit. With a poisoned lock the
  // record is dropped: logging must never fail its caller.
  void record(ErrorRecord record);

  // A copy, oldest first; empty when the lock is poisoned.
  std::vector<ErrorRecord> snapshot();

  Guarded<std::vector<ErrorRecord>>& guarded_for_testing() { return records_; }

 private:
  Guarded<std::vector<ErrorRecord>> records_;
};

}  // namespace velto

#endif  // VELTO_CORE_ISSUE_LOG_H_
