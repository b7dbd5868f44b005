// The glTF JSON document: a strict parse and the value rules every field
// read follows.
#ifndef VELTO_DESKTOP_GLB_TO_OBJ_GLTF_JSON_H_
#define VELTO_DESKTOP_GLB_TO_OBJ_GLTF_JSON_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velto {

using GltfJson = nlohmann::json;

// One JSON value with only spaces, tabs and line ends around it. A
// byte-order mark, a NUL byte, a repeated key or nesting deeper than 256
// make it unparsable (readers would disagree on what such text means).
std::optional<GltfJson> parse_gltf_json(std::string_view text);

// The member `key` of an object, or null when `value` is no object or
// lacks it.
const GltfJson* gltf_member(const GltfJson* value, const char* key);

// A count, offset, stride or index: a non-negative integer written without
// fraction or exponent; anything else is absent.
std::optional<uint64_t> gltf_count(const GltfJson* value);

// Entry `index` of `list`, or null when `list` is no list or too short.
const GltfJson* gltf_entry(const GltfJson* list, uint64_t index);

// The index in member `key` of `object`, when it is a valid index of `list`.
std::optional<uint64_t> gltf_index(const GltfJson* object, const char* key, const GltfJson* list);

// Any JSON number as a double, else `fallback`.
double gltf_number(const GltfJson* value, double fallback);

}  // namespace velto

#endif  // VELTO_DESKTOP_GLB_TO_OBJ_GLTF_JSON_H_
