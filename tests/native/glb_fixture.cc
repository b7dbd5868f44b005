/*
 * Builds GLB byte strings for the tests. Little-endian encoders turn numbers into raw bytes,
 * glb_chunk and glb_header build the container pieces, and make_glb pads and joins a JSON text
 * with an optional binary part. cube_glb, textured_quad_glb and grid_glb produce complete models;
 * in each, the byteOffset and byteLength values in the JSON must match the concatenated binary
 * parts byte for byte. Every call builds a new string and keeps no state.
 */
#include "tests/native/glb_fixture.h"

#include <cstring>

namespace velto::testing {
namespace {

// Byte i is bits 8i to 8i+7 of the value widened to 64 bits, lowest byte first; a uint16_t 0x0102
// appends 0x02 then 0x01, whatever the host byte order.
template <typename T>
void append_le(std::string& out, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) out += static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF);
}

// memcpy moves the float's exact bit pattern into an integer, which append_le then writes lowest
// byte first.
void append_float(std::string& out, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  append_le(out, bits);
}

}  // namespace

std::string f32s(std::initializer_list<float> values) { return f32s(std::vector<float>(values)); }

std::string f32s(const std::vector<float>& values) {
  std::string out;
  for (float v : values) append_float(out, v);
  return out;
}

std::string u8s(std::initializer_list<uint8_t> values) {
  std::string out;
  for (uint8_t v : values) append_le(out, v);
  return out;
}

std::string u16s(std::initializer_list<uint16_t> values) {
  std::string out;
  for (uint16_t v : values) append_le(out, v);
  return out;
}

std::string u32s(std::initializer_list<uint32_t> values) { return u32s(std::vector<uint32_t>(values)); }

std::string u32s(const std::vector<uint32_t>& values) {
  std::string out;
  for (uint32_t v : values) append_le(out, v);
  return out;
}

// The length field is the body size as passed, with no padding added, so tests can build
// misaligned, empty or truncated chunks by hand.
std::string glb_chunk(uint32_t type, std::string_view body) {
  std::string out;
  append_le(out, static_cast<uint32_t>(body.size()));
  append_le(out, type);
  out += body;
  return out;
}

// Twelve bytes: the four-character magic, then the version and the total length as 32-bit
// little-endian values; the length is written as given and never checked against the content.
std::string glb_header(uint32_t total_length, uint32_t version) {
  std::string out = "glTF";
  append_le(out, version);
  append_le(out, total_length);
  return out;
}

std::string make_glb(std::string_view json, std::optional<std::string_view> bin) {
  std::string text(json);
  while (text.size() % 4 != 0) text += ' ';
  std::string chunks = glb_chunk(0x4E4F534A, text);
  // Only nullopt skips the BIN chunk; the default empty view still adds an 8-byte BIN chunk with
  // an empty body.
  if (bin) {
    std::string body(*bin);
    while (body.size() % 4 != 0) body += '\0';
    chunks += glb_chunk(0x004E4942, body);
  }
  // The total is the 12 header bytes plus all chunk bytes; JSON "{}" pads to 4 bytes for a 12-byte
  // chunk, and the default empty BIN chunk adds 8, so the total is 32.
  return glb_header(static_cast<uint32_t>(12 + chunks.size())) + chunks;
}

std::string cube_glb() {
  // Eight corners of a unit cube centred at the origin take 96 bytes, the normals another 96 and
  // the 36 one-byte indices 36. Views therefore start at 0, 96 and 192, and the buffer is 228
  // bytes, already a multiple of 4.
  const std::string positions = f32s({-0.5f, -0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, -0.5f,
                                      -0.5f, -0.5f, 0.5f,  0.5f, -0.5f, 0.5f,  0.5f, 0.5f, 0.5f,  -0.5f, 0.5f, 0.5f});
  // The normals point along the corner diagonals but are not unit length, so the export has to
  // normalize them.
  const std::string normals = f32s({-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1, -1, -1, 1, 1, -1, 1, 1, 1, 1, -1, 1, 1});
  const std::string indices = u8s({0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                   3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5});
  // The parent's matrix moves by 10 along x and the child scales by 2, so corner -0.5 lands at 2 ×
  // -0.5 + 10 = 9. The primitive uses material 1 and leaves material 0 unused.
  const std::string json = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],
    "nodes":[{"matrix":[1,0,0,0, 0,1,0,0, 0,0,1,0, 10,0,0,1],"children":[1]},{"scale":[2,2,2],"mesh":0}],
    "meshes":[{"primitives":[{"attributes":{"POSITION":0,"NORMAL":1},"indices":2,"material":1}]}],
    "materials":[{},{"pbrMetallicRoughness":{"baseColorFactor":[0.25,0.5,0.75,1]}}],
    "buffers":[{"byteLength":228}],
    "bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":96},{"buffer":0,"byteOffset":96,"byteLength":96},
                   {"buffer":0,"byteOffset":192,"byteLength":36}],
    "accessors":[{"bufferView":0,"componentType":5126,"count":8,"type":"VEC3","min":[-0.5,-0.5,-0.5],"max":[0.5,0.5,0.5]},
                 {"bufferView":1,"componentType":5126,"count":8,"type":"VEC3"},
                 {"bufferView":2,"componentType":5121,"count":36,"type":"SCALAR"}]})";
  return make_glb(json, positions + normals + indices);
}

std::string textured_quad_glb() {
  // The parts take 48 bytes for positions, 32 for UVs, 48 for normals, 24 for indices and 18 for
  // the image. That gives offsets 0, 48, 80, 128 and 152 and the declared 170-byte buffer, which
  // make_glb pads to 172.
  const std::string positions = f32s({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
  const std::string uvs = f32s({0, 0, 1, 0, 1, 1, 0, 1});
  const std::string normals = f32s({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});
  const std::string indices = u32s({0, 1, 2, 0, 2, 3});
  const std::string image = "\x89PNG\r\n\x1A\nfake image";
  const std::string json = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],
    "meshes":[{"primitives":[{"attributes":{"POSITION":0,"TEXCOORD_0":1,"NORMAL":2},"indices":3,"material":0}]}],
    "materials":[{"pbrMetallicRoughness":{"baseColorFactor":[1,0.5,0.25,1],"baseColorTexture":{"index":0}}}],
    "textures":[{"source":0}],"images":[{"bufferView":4,"mimeType":"image/png"}],
    "buffers":[{"byteLength":170}],
    "bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":48},{"buffer":0,"byteOffset":48,"byteLength":32},
                   {"buffer":0,"byteOffset":80,"byteLength":48},{"buffer":0,"byteOffset":128,"byteLength":24},
                   {"buffer":0,"byteOffset":152,"byteLength":18}],
    "accessors":[{"bufferView":0,"componentType":5126,"count":4,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},
                 {"bufferView":1,"componentType":5126,"count":4,"type":"VEC2"},
                 {"bufferView":2,"componentType":5126,"count":4,"type":"VEC3"},
                 {"bufferView":3,"componentType":5125,"count":6,"type":"SCALAR"}]})";
  // The concatenation order must match the bufferView offsets in the JSON above.
  return make_glb(json, positions + uvs + normals + indices + image);
}

// Vertices are laid out row by row, (columns + 1) × (rows + 1) of them, with u = i / columns and v
// = j / rows, so the grid spans 0 to 1 on both axes.
std::string grid_glb(int columns, int rows, bool normals) {
  std::vector<float> positions, uvs, ups;
  for (int j = 0; j <= rows; ++j)
    for (int i = 0; i <= columns; ++i) {
      const float u = static_cast<float>(i) / static_cast<float>(columns);
      const float v = static_cast<float>(j) / static_cast<float>(rows);
      positions.insert(positions.end(), {u, v, 0});
      uvs.insert(uvs.end(), {u, v});
      ups.insert(ups.end(), {0, 0, 1});
    }
  std::vector<uint32_t> indices;
  const uint32_t row = static_cast<uint32_t>(columns) + 1;
  for (uint32_t j = 0; j < static_cast<uint32_t>(rows); ++j)
    for (uint32_t i = 0; i < static_cast<uint32_t>(columns); ++i) {
      // In each cell a is the lower-left vertex, b the one to its right, d the one a row above a
      // and c the one above b. The cell becomes triangles a-b-c and a-c-d; with 2 columns (row =
      // 3), cell (0, 0) gives 0, 1, 4 and 0, 4, 3.
      const uint32_t a = j * row + i, b = a + 1, c = a + row + 1, d = a + row;
      indices.insert(indices.end(), {a, b, c, a, c, d});
    }
  // Views in this order: positions, UVs, indices, normals.
  std::vector<std::string> parts = {f32s(positions), f32s(uvs), u32s(indices)};
  // Normals go last, so the NORMAL attribute and its accessor can use index 3 only when they
  // exist, while the other view and accessor indices stay fixed.
  if (normals) parts.push_back(f32s(ups));
  std::string bin, views;
  // Each view's offset is the BIN size so far; every part holds 4-byte values, so the offsets stay
  // aligned without padding.
  for (const std::string& part : parts) {
    views += std::string(views.empty() ? "" : ",") + R"({"buffer":0,"byteOffset":)" + std::to_string(bin.size()) +
             R"(,"byteLength":)" + std::to_string(part.size()) + "}";
    bin += part;
  }
  // One vertex per three position floats; this count is shared by the position, UV and normal
  // accessors.
  const std::string vertices = std::to_string(positions.size() / 3);
  const std::string json =
      R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],
    "meshes":[{"primitives":[{"attributes":{"POSITION":0,"TEXCOORD_0":1)" +
      std::string(normals ? R"(,"NORMAL":3)" : "") + R"(},"indices":2}]}],
    "buffers":[{"byteLength":)" + std::to_string(bin.size()) + R"(}],"bufferViews":[)" + views + R"(],
    "accessors":[{"bufferView":0,"componentType":5126,"count":)" + vertices + R"(,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},
                 {"bufferView":1,"componentType":5126,"count":)" + vertices + R"(,"type":"VEC2"},
                 {"bufferView":2,"componentType":5125,"count":)" + std::to_string(indices.size()) + R"(,"type":"SCALAR"})" +
      std::string(normals ? R"(,{"bufferView":3,"componentType":5126,"count":)" + vertices + R"(,"type":"VEC3"})" : "") +
      "]}";
  return make_glb(json, bin);
}

}  // namespace velto::testing
