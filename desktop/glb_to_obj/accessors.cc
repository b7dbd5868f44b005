#include "desktop/glb_to_obj/accessors.h"

#include <cstring>

namespace velto {
namespace {

uint32_t element_size_of(uint64_t component_type) {
  switch (component_type) {
    case 5121: return 1;
    case 5123: return 2;
    case 5125: return 4;
    default: return 0;
  }
}

bool add_within(uint64_t a, uint64_t b, uint64_t& sum) { return !__builtin_add_overflow(a, b, &sum); }
bool multiply_within(uint64_t a, uint64_t b, uint64_t& product) { return !__builtin_mul_overflow(a, b, &product); }

// Checks the accessor's links and byte range; `element_size` = 0 means the
// component type is refused.
std::optional<AccessorView> view_of(const GltfJson& document, std::string_view bin, uint64_t accessor_index,
                                    uint32_t components, uint32_t component_size, uint32_t element_size) {
  const GltfJson* accessor = gltf_entry(gltf_member(&document, "accessors"), accessor_index);
  const GltfJson* views = gltf_member(&document, "bufferViews");
  auto view_index = gltf_index(accessor, "bufferView", views);
  auto count = gltf_count(gltf_member(accessor, "count"));
  if (!view_index || !count || element_size == 0) return std::nullopt;
  const GltfJson* view = gltf_entry(views, *view_index);

  uint64_t start = 0;
  if (!add_within(gltf_count(gltf_member(view, "byteOffset")).value_or(0),
                  gltf_count(gltf_member(accessor, "byteOffset")).value_or(0), start))
    return std::nullopt;
  const uint64_t stride = gltf_count(gltf_member(view, "byteStride")).value_or(element_size);
  if (stride < element_size) return std::nullopt;

  AccessorView result;
  result.count = *count;
  result.stride = stride;
  result.components = components;
  result.size = component_size;
  if (*count == 0) return result;
  // The last element's end: start + (count - 1) * stride + element size.
  uint64_t end = 0;
  if (!multiply_within(*count - 1, stride, end) || !add_within(end, start, end) ||
      !add_within(end, element_size, end) || end > bin.size())
    return std::nullopt;
  result.data = reinterpret_cast<const unsigned char*>(bin.data()) + start;
  return result;
}

uint32_t load_le(const unsigned char* p, uint32_t size) {
  uint32_t value = 0;
  for (uint32_t i = 0; i < size; ++i) value |= uint32_t{p[i]} << (8 * i);
  return value;
}

}  // namespace

float AccessorView::float_at(uint64_t element, uint32_t component) const {
  const uint32_t bits = load_le(data + element * stride + component * 4u, 4);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

uint32_t AccessorView::index_at(uint64_t element) const { return load_le(data + element * stride, size); }

std::optional<AccessorView> float_accessor_view(const GltfJson& document, std::string_view bin, uint64_t accessor,
                                                uint32_t components) {
  const GltfJson* entry = gltf_entry(gltf_member(&document, "accessors"), accessor);
  const bool is_float = gltf_count(gltf_member(entry, "componentType")) == kComponentFloat;
  return view_of(document, bin, accessor, components, 4, is_float ? components * 4 : 0);
}

std::optional<AccessorView> index_accessor_view(const GltfJson& document, std::string_view bin, uint64_t accessor) {
  const GltfJson* entry = gltf_entry(gltf_member(&document, "accessors"), accessor);
  const uint32_t size = element_size_of(gltf_count(gltf_member(entry, "componentType")).value_or(0));
  return view_of(document, bin, accessor, 1, size, size);
}

std::optional<std::vector<float>> read_float_accessor(const GltfJson& document, std::string_view bin,
                                                      uint64_t accessor, uint32_t components) {
  auto view = float_accessor_view(document, bin, accessor, components);
  if (!view) return std::nullopt;
  std::vector<float> values;
  values.reserve(view->count * components);  // bounded by the checked range
  for (uint64_t e = 0; e < view->count; ++e)
    for (uint32_t j = 0; j < components; ++j) values.push_back(view->float_at(e, j));
  return values;
}

std::optional<std::vector<uint32_t>> read_index_accessor(const GltfJson& document, std::string_view bin,
                                                         uint64_t accessor) {
  auto view = index_accessor_view(document, bin, accessor);
  if (!view) return std::nullopt;
  std::vector<uint32_t> values;
  values.reserve(view->count);
  for (uint64_t e = 0; e < view->count; ++e) values.push_back(view->index_at(e));
  return values;
}

}  // namespace velto
