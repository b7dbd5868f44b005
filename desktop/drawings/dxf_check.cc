#include "desktop/drawings/dxf_check.h"

#include <cstring>

namespace velto {
namespace {

constexpr unsigned kMaxGroupCode = 1071;

// The multi-byte White_Space characters in UTF-8: U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_wide_space(unsigned char a, unsigned char b, unsigned char c) {
  if (a == 0xE1) return b == 0x9A && c == 0x80;
  if (a == 0xE2 && b == 0x80) return c <= 0x8A || c == 0xA8 || c == 0xA9 || c == 0xAF;
  if (a == 0xE2) return b == 0x81 && c == 0x9F;
  if (a == 0xE3) return b == 0x80 && c == 0x80;
  return false;
}

bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Bytes of the white-space character ending `s`, 0 when none does.
std::size_t space_at_end(std::string_view s) {
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[s.size() - k]); };
  if (s.empty()) return 0;
  if (is_ascii_space(at(1))) return 1;
  if (s.size() >= 2 && at(2) == 0xC2 && (at(1) == 0x85 || at(1) == 0xA0)) return 2;
  if (s.size() >= 3 && is_wide_space(at(3), at(2), at(1))) return 3;
  return 0;
}

// Bytes of the white-space character starting `s`, 0 when none does.
std::size_t space_at_start(std::string_view s) {
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  if (s.empty()) return 0;
  if (is_ascii_space(at(0))) return 1;
  if (s.size() >= 2 && at(0) == 0xC2 && (at(1) == 0x85 || at(1) == 0xA0)) return 2;
  if (s.size() >= 3 && is_wide_space(at(0), at(1), at(2))) return 3;
  return 0;
}

std::string_view trim_end(std::string_view s) {
  while (std::size_t n = space_at_end(s)) s.remove_suffix(n);
  return s;
}

std::string_view trim(std::string_view s) {
  while (std::size_t n = space_at_start(s)) s.remove_prefix(n);
  return trim_end(s);
}

// An optional "+" and decimal digits worth 0..65535, as a 16-bit unsigned
// parse accepts them (leading zeros included).
bool parse_group_code(std::string_view s, unsigned& code) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  unsigned value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 65535) return false;
  }
  code = value;
  return true;
}

// Lines split at LF, each with one CR before its LF removed.
class Lines {
 public:
  explicit Lines(std::string_view text) : rest_(text), done_(text.empty()) {}

  bool next(std::string_view& line) {
    if (done_) return false;
    std::size_t end = rest_.find('\n');
    if (end == std::string_view::npos) {
      line = rest_;
      done_ = true;
    } else {
      line = rest_.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      rest_.remove_prefix(end + 1);
    }
    return true;
  }
  bool at_end() const { return done_; }

 private:
  std::string_view rest_;
  bool done_;
};

bool check_pairs(Lines& lines) {
  bool in_section = false, expecting_name = false, header_seen = false, entities_seen = false;
  std::string_view code_line, value_line;
  for (;;) {
    if (!lines.next(code_line) || lines.at_end()) return false;
    unsigned code = 0;
    if (!parse_group_code(trim(code_line), code) || code > kMaxGroupCode) return false;
    lines.next(value_line);
    std::string_view value = trim(value_line);
    if (expecting_name) {
      if (code != 2 || value.empty()) return false;
      header_seen = header_seen || value == "HEADER";
      entities_seen = entities_seen || value == "ENTITIES";
      expecting_name = false;
    } else if (code == 0 && value == "SECTION") {
      if (in_section) return false;
      in_section = expecting_name = true;
    } else if (code == 0 && value == "ENDSEC") {
      if (!in_section) return false;
      in_section = false;
    } else if (code == 0 && value == "EOF") {
      return header_seen && entities_seen && !in_section && lines.at_end();
    } else if (!in_section) {
      return false;
    }
    if (lines.at_end()) return false;
  }
}

}  // namespace

bool is_valid_dxf(std::string_view text) {
  if (text.size() > kMaxDxfBytes) return false;
  if (!text.empty() && std::memchr(text.data(), '\0', text.size()) != nullptr) return false;
  Lines lines(trim_end(text));
  return check_pairs(lines);
}

}  // namespace velto
