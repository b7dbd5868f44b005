// Reading vertex and index data of glTF accessors out of the BIN chunk,
// with every range checked before anything is read or allocated.
#ifndef VELTO_DESKTOP_GLB_TO_OBJ_ACCESSORS_H_
#define VELTO_DESKTOP_GLB_TO_OBJ_ACCESSORS_H_

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "desktop/glb_to_obj/gltf_json.h"

namespace velto {

inline constexpr uint64_t kComponentFloat = 5126;

// A readable accessor: `count` elements at `data`, `stride` bytes apart,
// each of `components` values of `size` bytes, all inside the BIN chunk.
struct AccessorView {
  const unsigned char* data = nullptr;
  uint64_t count = 0;
  uint64_t stride = 0;
  uint32_t components = 0;
  uint32_t size = 0;

  float float_at(uint64_t element, uint32_t component) const;
  uint32_t index_at(uint64_t element) const;
};

// 32-bit float elements of `components` values, or nothing when the
// accessor is unreadable (missing links, another component type, a stride
// below the element's size, any byte outside `bin`).
std::optional<AccessorView> float_accessor_view(const GltfJson& document, std::string_view bin, uint64_t accessor,
                                                uint32_t components);

// Unsigned 8-, 16- or 32-bit index elements, under the same rules.
std::optional<AccessorView> index_accessor_view(const GltfJson& document, std::string_view bin, uint64_t accessor);

// The same data as flat lists.
std::optional<std::vector<float>> read_float_accessor(const GltfJson& document, std::string_view bin,
                                                      uint64_t accessor, uint32_t components);
std::optional<std::vector<uint32_t>> read_index_accessor(const GltfJson& document, std::string_view bin,
                                                         uint64_t accessor);

}  // namespace velto

#endif  // VELTO_DESKTOP_GLB_TO_OBJ_ACCESSORS_H_
