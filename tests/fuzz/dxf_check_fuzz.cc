// The DXF check reads whatever text the page sends: it must answer, never
// crash or read out of bounds, on any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "desktop/drawings/dxf_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velto::is_valid_dxf(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
