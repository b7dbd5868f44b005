#include "desktop/settings/utf8.h"

namespace velto {
namespace {

// Length of the valid sequence at `i`, 0 when it is not one; sets `out`.
std::size_t decode_one(std::string_view s, std::size_t i, char32_t& out) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char lead = byte(i);
  if (lead < 0x80) { out = lead; return 1; }
  std::size_t length;
  char32_t min;
  if (lead >= 0xC2 && lead <= 0xDF) { length = 2; out = lead & 0x1F; min = 0x80; }
  else if (lead >= 0xE0 && lead <= 0xEF) { length = 3; out = lead & 0x0F; min = 0x800; }
  else if (lead >= 0xF0 && lead <= 0xF4) { length = 4; out = lead & 0x07; min = 0x10000; }
  else return 0;
  if (i + length > s.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    out = (out << 6) | (byte(i + k) & 0x3F);
  }
  if (out < min || out > 0x10FFFF || (out >= 0xD800 && out <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::u32string decode_utf8_lossy(std::string_view bytes) {
  std::u32string out;
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t c;
    std::size_t length = decode_one(bytes, i, c);
    if (length == 0) { out.push_back(U'\uFFFD'); ++i; continue; }
    out.push_back(c);
    i += length;
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t c;
    std::size_t length = decode_one(bytes, i, c);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

bool has_non_ascii(std::string_view bytes) {
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

}  // namespace velto
