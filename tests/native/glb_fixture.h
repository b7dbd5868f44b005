// GLB files made in the tests from a JSON text and binary parts.
#ifndef VELTO_TESTS_NATIVE_GLB_FIXTURE_H_
#define VELTO_TESTS_NATIVE_GLB_FIXTURE_H_

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto::testing {

// Little-endian bytes of the values.
std::string f32s(std::initializer_list<float> values);
std::string f32s(const std::vector<float>& values);
std::string u8s(std::initializer_list<uint8_t> values);
std::string u16s(std::initializer_list<uint16_t> values);
std::string u32s(std::initializer_list<uint32_t> values);
std::string u32s(const std::vector<uint32_t>& values);

// A GLB container: the JSON chunk padded with spaces, then the BIN chunk
// padded with zeros (none when `bin` is absent).
std::string make_glb(std::string_view json, std::optional<std::string_view> bin = std::string_view());

// Raw chunk for hand-made containers: length, type, body as given.
std::string glb_chunk(uint32_t type, std::string_view body);
std::string glb_header(uint32_t total_length, uint32_t version = 2);

// A cube of 8 corners (normals, 8-bit indices, two materials) under a
// translated parent, and a textured quad (UVs, normals, 32-bit indices,
// a PNG image); the expected export texts are in the tests.
std::string cube_glb();
std::string textured_quad_glb();
// A grid of columns x rows quads in the z = 0 plane with UVs (and normals
// when asked): 2 x columns x rows triangles.
std::string grid_glb(int columns, int rows, bool normals = false);
inline std::string grid_glb(int n) { return grid_glb(n, n); }

}  // namespace velto::testing

#endif  // VELTO_TESTS_NATIVE_GLB_FIXTURE_H_
