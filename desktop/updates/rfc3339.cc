#include "desktop/updates/rfc3339.h"

namespace velto {
namespace {

// Reads `count` digits at `at` and moves past them; -1 when they are not digits.
int digits(std::string_view text, size_t& at, size_t count) {
  if (text.size() < at + count) return -1;
  int value = 0;
  for (size_t i = 0; i < count; ++i) {
    char c = text[at + i];
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  at += count;
  return value;
}

bool literal(std::string_view text, size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

bool full_date(std::string_view text, size_t& at) {
  int year = digits(text, at, 4);
  if (year < 0 || !literal(text, at, '-')) return false;
  int month = digits(text, at, 2);
  if (month < 1 || month > 12 || !literal(text, at, '-')) return false;
  int day = digits(text, at, 2);
  return day >= 1 && day <= days_in_month(year, month);
}

bool hours_minutes(std::string_view text, size_t& at) {
  int hour = digits(text, at, 2);
  if (hour < 0 || hour > 23 || !literal(text, at, ':')) return false;
  int minute = digits(text, at, 2);
  return minute >= 0 && minute <= 59;
}

bool partial_time(std::string_view text, size_t& at) {
  if (!hours_minutes(text, at) || !literal(text, at, ':')) return false;
  int second = digits(text, at, 2);
  if (second < 0 || second > 60) return false;
  if (literal(text, at, '.')) {
    if (digits(text, at, 1) < 0) return false;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  }
  return true;
}

bool offset(std::string_view text, size_t& at) {
  if (literal(text, at, 'Z') || literal(text, at, 'z')) return true;
  if (!literal(text, at, '+') && !literal(text, at, '-')) return false;
  return hours_minutes(text, at);
}

}  // namespace

bool is_rfc3339_date_time(std::string_view text) {
  size_t at = 0;
  if (!full_date(text, at)) return false;
  if (!literal(text, at, 'T') && !literal(text, at, 't')) return false;
  return partial_time(text, at) && offset(text, at) && at == text.size();
}

}  // namespace velto
