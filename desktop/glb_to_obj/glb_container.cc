#include "desktop/glb_to_obj/glb_container.h"

namespace velto {

std::vector<GlbChunk> walk_glb_chunks(std::string_view bytes) {
  std::vector<GlbChunk> chunks;
  std::size_t offset = kGlbHeaderSize;
  // Offsets never pass bytes.size(), so the sums below cannot overflow.
  while (offset <= bytes.size() && bytes.size() - offset >= kGlbChunkHeaderSize) {
    const uint32_t length = read_u32le(bytes, offset);
    const uint32_t type = read_u32le(bytes, offset + 4);
    const std::size_t body = offset + kGlbChunkHeaderSize;
    if (length > bytes.size() - body) break;
    chunks.push_back(GlbChunk{type, bytes.substr(body, length)});
    offset = body + length;
  }
  return chunks;
}

}  // namespace velto
