#include "desktop/glb_to_obj/obj_number.h"

#include <charconv>
#include <cmath>

namespace velto {

void append_fixed(std::string& out, double value, int decimals) {
  if (std::isnan(value)) {
    out += "NaN";  // the C library would write "nan" or "-nan"
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  char text[400];  // 309 integer digits, the sign, the point and the decimals
  auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  out.append(text, written.ptr);
}

void append_decimal(std::string& out, uint64_t value) {
  char text[24];
  auto written = std::to_chars(text, text + sizeof text, value);
  out.append(text, written.ptr);
}

}  // namespace velto
