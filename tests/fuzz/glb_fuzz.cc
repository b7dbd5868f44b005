// Downloaded models and files found in the output folder reach the GLB check
// and the OBJ converter: any bytes must end in a refusal or a bounded
// export, never a crash, a hang or a runaway allocation.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "desktop/glb_to_obj/glb_to_obj.h"
#include "desktop/model_output/glb_check.h"

namespace {

// A private folder in memory, removed when the fuzzer exits.
struct ExportFolder {
  ExportFolder() {
    const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    path = std::string(base) + "/velto-glb-fuzz-XXXXXX";
    if (::mkdtemp(path.data()) == nullptr) abort();
  }
  ~ExportFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ExportFolder export_folder;
  const std::string& folder = export_folder.path;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  velto::is_plausible_glb(bytes);
  velto::ExportLimits limits;
  limits.max_obj_lines = 20000;  // keeps each run short; the bound itself is what is tested
  velto::convert_glb_bytes_to_obj(bytes, folder + "/export", "m", limits);
  std::error_code ignored;
  std::filesystem::remove_all(folder + "/export", ignored);
  return 0;
}
