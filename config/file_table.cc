#include "config/file_table.h"

#include <algorithm>
#include <cstring>

#include <brotli/decode.h>

namespace velto::config {

const EmbeddedFile* find_file(const FileTable& table, std::string_view key) {
  auto it = std::lower_bound(table.files.begin(), table.files.end(), key,
                             [](const EmbeddedFile& file, std::string_view k) { return std::string_view(file.key) < k; });
  if (it == table.files.end() || std::string_view(it->key) != key) return nullptr;
  return &*it;
}

const EmbeddedFile* resolve_page_file(const FileTable& table, std::string_view path) {
  std::string key(path);
  if (key.empty() || key.front() != '/') key.insert(key.begin(), '/');
  if (key.back() == '/') key.pop_back();
  for (const std::string& candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
    if (const EmbeddedFile* file = find_file(table, candidate)) return file;
  }
  return nullptr;
}

std::optional<std::string> decompress(const EmbeddedFile& file) {
  std::string text(file.raw_size, '\0');
  size_t decoded = file.raw_size;
  // A zero-length output buffer is fine for an empty file; the decoder
  // still needs a valid pointer.
  uint8_t empty = 0;
  uint8_t* out = text.empty() ? &empty : reinterpret_cast<uint8_t*>(text.data());
  if (BrotliDecoderDecompress(file.size, file.data, &decoded, out) != BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != file.raw_size) {
    return std::nullopt;
  }
  return text;
}

}  // namespace velto::config
