/*
 * Screens downloaded bytes as a GLB by checking the fixed header fields, then the first chunk's
 * length and type, and then strictly parsing that chunk's JSON, which must list a mesh with
 * primitives.
 */
#include "desktop/model_output/glb_check.h"

#include "desktop/glb_to_obj/glb_container.h"
#include "desktop/glb_to_obj/gltf_json.h"

namespace velto {
namespace {

bool has_mesh_primitive(const GltfJson& document) {
  const GltfJson* meshes = gltf_member(&document, "meshes");
  if (meshes == nullptr || !meshes->is_array()) return false;
  for (const GltfJson& mesh : *meshes) {
    const GltfJson* primitives = gltf_member(&mesh, "primitives");
    // One mesh with a non-empty primitives list is enough; the other meshes are not examined.
    if (primitives != nullptr && primitives->is_array() && !primitives->empty()) return true;
  }
  return false;
}

}  // namespace

bool is_plausible_glb(std::string_view bytes) {
  // The lower bound keeps the reads at offsets 0 to 19 inside the bytes.
  if (bytes.size() < kMinGlbSize || bytes.size() > kMaxGlbSize) return false;
  if (read_u32le(bytes, 0) != kGlbMagic || read_u32le(bytes, 4) != 2 || read_u32le(bytes, 8) != bytes.size())
    return false;
  const uint32_t length = read_u32le(bytes, 12);
  const std::size_t body = kGlbHeaderSize + kGlbChunkHeaderSize;
  // Comparing the length against the room left after the headers, rather than adding offsets,
  // keeps the check from overflowing; a zero length then fails the JSON parse.
  if (length % 4 != 0 || length > bytes.size() - body || read_u32le(bytes, 16) != kGlbChunkJson) return false;
  auto document = parse_gltf_json(bytes.substr(body, length));
  return document && has_mesh_primitive(*document);
}

}  // namespace velto
