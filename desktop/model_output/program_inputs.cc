#include "desktop/model_output/program_inputs.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "core/write_all.h"
#include "desktop/settings/state_file.h"
#include "desktop/settings/utf8.h"

namespace velto {
namespace {

// Each invalid byte becomes U+FFFD.
std::string lossy_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  for (char32_t c : decode_utf8_lossy(bytes)) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

bool fits_raw_literal(std::string_view bytes) {
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\'' || c == '\\' || u < 0x20 || u == 0x7F) return false;
  }
  return is_valid_utf8(bytes);
}

std::optional<std::string> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::string(value);
}

}  // namespace

std::string python_path_literal(std::string_view bytes) {
  if (fits_raw_literal(bytes)) return "r'" + std::string(bytes) + "'";
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (char c : bytes) {
    hex += kHex[static_cast<unsigned char>(c) >> 4];
    hex += kHex[static_cast<unsigned char>(c) & 15];
  }
  return "bytes.fromhex('" + hex + "').decode('utf-8', 'surrogateescape')";
}

std::string blender_import_expression(const std::string& model_path) {
  return "import bpy; import numpy; numpy.bool = getattr(numpy, 'bool', bool); "
         "bpy.ops.import_scene.gltf(filepath=" +
         python_path_literal(model_path) + ")";
}

std::string max_import_script(const std::string& obj_path) {
  std::string text = lossy_utf8(obj_path);
  std::erase(text, '"');
  return "importFile @\"" + text + "\" #noPrompt\n";
}

std::optional<std::string> write_max_import_script(const std::string& folder, const std::string& obj_path) {
  const std::string target = join_path(folder, kMaxImportScriptName);
  std::string temporary = join_path(folder, std::string(".") + kMaxImportScriptName + ".XXXXXX");
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  bool written = write_all(fd, max_import_script(obj_path));
  written = ::close(fd) == 0 && written;
  if (!written || std::rename(temporary.c_str(), target.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return std::nullopt;
  }
  return target;
}

std::string user_temp_folder() {
  if (auto runtime = absolute_env("XDG_RUNTIME_DIR")) return *runtime;
  if (auto temporary = absolute_env("TMPDIR")) return *temporary;
  return "/tmp";
}

}  // namespace velto
