#include "core/issue_log.h"

#include <utility>

namespace velto {

IssueLog::IssueLog(std::vector<ErrorRecord> first) : records_(std::move(first)) {
  auto records = records_.lock();
  if (records->size() > kLimit) records->erase(records->begin(), records->end() - kLimit);
}

void IssueLog::record(ErrorRecord record) {
  auto records = records_.lock();
  if (records.poisoned()) return;
  records->push_back(std::move(record));
  if (records->size() > kLimit) records->erase(records->begin());
}

std::vector<ErrorRecord> IssueLog::snapshot() {
  auto records = records_.lock();
  if (records.poisoned()) return {};
  return *records;
}

}  // namespace velto
