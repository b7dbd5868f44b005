// The binary glTF container: its header fields and the chunk walk.
#ifndef VELTO_DESKTOP_GLB_TO_OBJ_GLB_CONTAINER_H_
#define VELTO_DESKTOP_GLB_TO_OBJ_GLB_CONTAINER_H_

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace velto {

inline constexpr uint32_t kGlbMagic = 0x46546C67;      // "glTF"
inline constexpr uint32_t kGlbChunkJson = 0x4E4F534A;  // "JSON"
inline constexpr uint32_t kGlbChunkBin = 0x004E4942;   // "BIN\0"
inline constexpr std::size_t kGlbHeaderSize = 12;
inline constexpr std::size_t kGlbChunkHeaderSize = 8;

// The little-endian 32-bit value at `offset`; the caller checked the range.
inline uint32_t read_u32le(std::string_view bytes, std::size_t offset) {
  unsigned char b[4];
  std::memcpy(b, bytes.data() + offset, 4);
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

struct GlbChunk {
  uint32_t type = 0;
  std::string_view body;
};

// Chunks from offset 12 while a whole chunk header fits; a body that runs
// past the end ends the walk. Bodies are not padded to 4 bytes.
std::vector<GlbChunk> walk_glb_chunks(std::string_view bytes);

}  // namespace velto

#endif  // VELTO_DESKTOP_GLB_TO_OBJ_GLB_CONTAINER_H_
