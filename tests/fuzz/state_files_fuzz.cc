// The readers of desktop-settings.json and outputs.json take whatever is on
// disk: they must refuse, never crash, on any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "desktop/output_history.h"
#include "desktop/settings/preferences.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  velto::parse_preferences(text);
  velto::read_history_file(text);
  return 0;
}
