/*
 * Checks convert_glb_to_obj end to end, then the pieces it is built from on their own. The
 * GlbToObjTest fixture writes each GLB into a temporary folder, exports it as export/m.obj and
 * m.mtl, and compares the exact text with golden strings. Other tests cover failure messages,
 * write errors, the node-visit and output-line limits, the accessor reader, the strict JSON
 * reader, node matrices and fixed-point number formatting.
 */
#include "desktop/glb_to_obj/glb_to_obj.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "desktop/glb_to_obj/accessors.h"
#include "desktop/glb_to_obj/node_matrix.h"
#include "desktop/glb_to_obj/obj_number.h"
#include "tests/native/glb_fixture.h"
#include "tests/native/test_support.h"

namespace velto {
namespace {

using testing::TempDir;

// Cube corners come out scaled by 2 and moved 10 along x, so -0.5 gives 9, and the ±1 normals come
// out normalized to 1/sqrt(3) ≈ 0.577350. Zero-based indices 0, 2, 1 become the one-based face
// 1//1 3//3 2//2, in V//N form because the cube has normals but no UVs.
constexpr const char* kCubeObj =
    "# Exported by Velto\n"
    "mtllib cube.mtl\n"
    "v 9.000000 -1.000000 -1.000000\n"
    "v 11.000000 -1.000000 -1.000000\n"
    "v 11.000000 1.000000 -1.000000\n"
    "v 9.000000 1.000000 -1.000000\n"
    "v 9.000000 -1.000000 1.000000\n"
    "v 11.000000 -1.000000 1.000000\n"
    "v 11.000000 1.000000 1.000000\n"
    "v 9.000000 1.000000 1.000000\n"
    "vn -0.577350 -0.577350 -0.577350\n"
    "vn 0.577350 -0.577350 -0.577350\n"
    "vn 0.577350 0.577350 -0.577350\n"
    "vn -0.577350 0.577350 -0.577350\n"
    "vn -0.577350 -0.577350 0.577350\n"
    "vn 0.577350 -0.577350 0.577350\n"
    "vn 0.577350 0.577350 0.577350\n"
    "vn -0.577350 0.577350 0.577350\n"
    "usemtl mat_1\n"
    "f 1//1 3//3 2//2\n"
    "f 1//1 4//4 3//3\n"
    "f 5//5 6//6 7//7\n"
    "f 5//5 7//7 8//8\n"
    "f 1//1 2//2 6//6\n"
    "f 1//1 6//6 5//5\n"
    "f 4//4 8//8 7//7\n"
    "f 4//4 7//7 3//3\n"
    "f 1//1 5//5 8//8\n"
    "f 1//1 8//8 4//4\n"
    "f 2//2 3//3 7//7\n"
    "f 2//2 7//7 6//6\n";

// Both materials get a block even though only mat_1 is used. mat_0 has no base colour factor and
// gets Kd 0.85, while mat_1 takes the first three values of its factor.
constexpr const char* kCubeMtl =
    "# Exported by Velto\n"
    "\nnewmtl mat_0\nKd 0.8500 0.8500 0.8500\nKa 0.0500 0.0500 0.0500\nKs 0.1500 0.1500 0.1500\nd 1.0\nillum 2\n"
    "\nnewmtl mat_1\nKd 0.2500 0.5000 0.7500\nKa 0.0500 0.0500 0.0500\nKs 0.1500 0.1500 0.1500\nd 1.0\nillum 2\n";

// UV V is flipped, so (0, 0) is written as 0 1 and (1, 1) as 1 0; with UVs and normals, faces take
// the V/T/N form.
constexpr const char* kQuadObj =
    "# Exported by Velto\n"
    "mtllib quad.mtl\n"
    "v 0.000000 0.000000 0.000000\n"
    "v 1.000000 0.000000 0.000000\n"
    "v 1.000000 1.000000 0.000000\n"
    "v 0.000000 1.000000 0.000000\n"
    "vt 0.000000 1.000000\n"
    "vt 1.000000 1.000000\n"
    "vt 1.000000 0.000000\n"
    "vt 0.000000 0.000000\n"
    "vn 0.000000 0.000000 1.000000\n"
    "vn 0.000000 0.000000 1.000000\n"
    "vn 0.000000 0.000000 1.000000\n"
    "vn 0.000000 0.000000 1.000000\n"
    "usemtl mat_0\n"
    "f 1/1/1 2/2/2 3/3/3\n"
    "f 1/1/1 3/3/3 4/4/4\n";

// The texture file name is the base name, then _tex_ and the image index, with the extension taken
// from the image's mime type.
constexpr const char* kQuadMtl =
    "# Exported by Velto\n"
    "\nnewmtl mat_0\nKd 1.0000 0.5000 0.2500\nKa 0.0500 0.0500 0.0500\nKs 0.1500 0.1500 0.1500\nd 1.0\nillum 2\n"
    "map_Kd quad_tex_0.png\n";

// BIN of the small cases: three positions (0), three UVs (36), three
// normals (60), ten 16-bit indices (96), three float "indices" (116), a
// four-byte image (128), 132 bytes in all.
std::string small_bin() {
  // The third UV (0, 0.25) is the one whose flipped V gives vt 0.000000 0.750000 in
  // PrimitiveModesAndCounters.
  return testing::f32s({0, 0, 0, 1, 0, 0, 0, 1, 0}) + testing::f32s({0, 0, 1, 0, 0, 0.25f}) +
         testing::f32s({0, 0, 2, 0, 0, 2, 0, 0, 2}) + testing::u16s({0, 1, 2, 2, 1, 0, 0, 2, 1, 1}) +
         testing::f32s({0, 1, 2}) + "IMG!";
}

// The small cases' JSON: their buffer views and accessors, plus `rest`.
std::string small_json(const std::string& rest) {
  // Views give only offsets, apart from the image view's length, and accessors carry no type.
  // Accessor 3 reads the ten indices at view 3 and accessor 4 the three floats at view 4.
  return R"({"bufferViews":[{"byteOffset":0},{"byteOffset":36},{"byteOffset":60},{"byteOffset":96},
      {"byteOffset":116},{"byteOffset":128,"byteLength":4}],
    "accessors":[{"bufferView":0,"componentType":5126,"count":3},{"bufferView":1,"componentType":5126,"count":3},
      {"bufferView":2,"componentType":5126,"count":3},{"bufferView":3,"componentType":5123,"count":10},
      {"bufferView":4,"componentType":5126,"count":3}],)" +
         rest + "}";
}

class GlbToObjTest : public ::testing::Test {
 protected:
  // Each call rewrites in.glb and exports into export with base name m, so obj() and mtl() always
  // read the latest export.
  ObjExport convert(const std::string& glb, const ExportLimits& limits = {}) {
    testing::write_file(dir_ / "in.glb", glb);
    return convert_glb_to_obj(dir_ / "in.glb", folder(), "m", limits);
  }
  ObjExport convert_small(const std::string& rest) { return convert(testing::make_glb(small_json(rest), small_bin())); }
  std::string folder() const { return dir_ / "export"; }
  std::string obj() const { return testing::read_file(dir_ / "export/m.obj"); }
  std::string mtl() const { return testing::read_file(dir_ / "export/m.mtl"); }
  TempDir dir_;
};

// Every OBJ starts with these two lines, and an export that writes no geometry equals exactly
// this.
std::string header() { return "# Exported by Velto\nmtllib m.mtl\n"; }

TEST_F(GlbToObjTest, GoldenCube) {
  testing::write_file(dir_ / "cube.glb", testing::cube_glb());
  // The nested folder 3D/cube does not exist beforehand, so the export has to create it.
  ObjExport exported = convert_glb_to_obj(dir_ / "cube.glb", dir_ / "3D/cube", "cube");
  ASSERT_TRUE(exported.ok()) << exported.failure;
  EXPECT_EQ(exported.obj_path, dir_ / "3D/cube/cube.obj");
  EXPECT_EQ(testing::read_file(dir_ / "3D/cube/cube.obj"), kCubeObj);
  EXPECT_EQ(testing::read_file(dir_ / "3D/cube/cube.mtl"), kCubeMtl);
  // Only the OBJ and MTL appear, since the cube has no images.
  EXPECT_EQ(testing::list_folder(dir_ / "3D/cube"), (std::vector<std::string>{"cube.mtl", "cube.obj"}));
}

TEST_F(GlbToObjTest, GoldenTexturedQuad) {
  testing::write_file(dir_ / "quad.glb", testing::textured_quad_glb());
  ObjExport exported = convert_glb_to_obj(dir_ / "quad.glb", dir_ / "out", "quad");
  ASSERT_TRUE(exported.ok()) << exported.failure;
  EXPECT_EQ(testing::read_file(dir_ / "out/quad.obj"), kQuadObj);
  EXPECT_EQ(testing::read_file(dir_ / "out/quad.mtl"), kQuadMtl);
  EXPECT_EQ(testing::read_file(dir_ / "out/quad_tex_0.png"), "\x89PNG\r\n\x1A\nfake image");
  // A second export replaces the files.
  testing::write_file(dir_ / "out/quad.obj", "old");
  ASSERT_TRUE(convert_glb_to_obj(dir_ / "quad.glb", dir_ / "out", "quad").ok());
  EXPECT_EQ(testing::read_file(dir_ / "out/quad.obj"), kQuadObj);
}

TEST_F(GlbToObjTest, EmptyMeshesGiveHeadersAndMaterialBlocks) {
  // An empty meshes list is accepted. The OBJ holds only the header, and the MTL still gets a
  // block with default colours for the one material.
  ASSERT_TRUE(convert_small(R"("meshes":[],"materials":[{"pbrMetallicRoughness":{}}],"nodes":[{}])").ok());
  EXPECT_EQ(obj(), header());
  EXPECT_EQ(mtl(), "# Exported by Velto\n\nnewmtl mat_0\nKd 0.8500 0.8500 0.8500\nKa 0.0500 0.0500 0.0500\n"
                   "Ks 0.1500 0.1500 0.1500\nd 1.0\nillum 2\n");
}

TEST_F(GlbToObjTest, WithoutASceneEveryNodeIsARoot) {
  // Without scenes, node 0 is exported with its child under its translation (y + 10). Node 1 is
  // also exported as a root of its own, untransformed, so its face counts on from 4.
  ASSERT_TRUE(convert_small(R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],
      "nodes":[{"children":[1],"translation":[0,10,0]},{"mesh":0}])").ok());
  EXPECT_EQ(obj(), header() +
                       "v 0.000000 10.000000 0.000000\nv 1.000000 10.000000 0.000000\nv 0.000000 11.000000 0.000000\n"
                       "f 1 2 3\n"
                       "v 0.000000 0.000000 0.000000\nv 1.000000 0.000000 0.000000\nv 0.000000 1.000000 0.000000\n"
                       "f 4 5 6\n");
}

TEST_F(GlbToObjTest, PrimitiveModesAndCounters) {
  // mode 1 is skipped; absent and 4.0 are triangles. UVs without normals
  // give V/T, and the next primitive counts on from 4.
  ASSERT_TRUE(convert_small(R"("scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],"meshes":[{"primitives":[
      {"attributes":{"POSITION":0},"mode":1},
      {"attributes":{"POSITION":0,"TEXCOORD_0":1}},
      {"attributes":{"POSITION":0,"NORMAL":2},"mode":4.0}]}])").ok());
  const std::string v = "v 0.000000 0.000000 0.000000\nv 1.000000 0.000000 0.000000\nv 0.000000 1.000000 0.000000\n";
  // Each kind of line has its own counter: the third primitive's normals start at vn 1 while its
  // vertices start at 4. Its (0, 0, 2) normals come out as unit (0, 0, 1).
  EXPECT_EQ(obj(), header() + v + "vt 0.000000 1.000000\nvt 1.000000 1.000000\nvt 0.000000 0.750000\n" +
                       "f 1/1 2/2 3/3\n" + v +
                       "vn 0.000000 0.000000 1.000000\nvn 0.000000 0.000000 1.000000\nvn 0.000000 0.000000 1.000000\n"
                       "f 4//1 5//2 6//3\n");
}

TEST_F(GlbToObjTest, IndicesTenGiveThreeFacesAndFloatIndicesAreIgnored) {
  ASSERT_TRUE(convert_small(R"("nodes":[{"mesh":0}],"meshes":[{"primitives":[
      {"attributes":{"POSITION":0},"indices":3},{"attributes":{"POSITION":0},"indices":4}]}])").ok());
  const std::string v = "v 0.000000 0.000000 0.000000\nv 1.000000 0.000000 0.000000\nv 0.000000 1.000000 0.000000\n";
  // Ten indices give three faces (0 1 2, 2 1 0, 0 2 1, shifted to one-based) and the tenth is
  // dropped. The float accessor gives no indices, so its vertices are used in order as f 4 5 6.
  EXPECT_EQ(obj(), header() + v + "f 1 2 3\nf 3 2 1\nf 1 3 2\n" + v + "f 4 5 6\n");
}

TEST_F(GlbToObjTest, MaterialsTexturesAndUsemtl) {
  // Two materials share image 0 (one file), image/jpg is written as png,
  // image/jpeg as jpg, an image without a buffer view gets no map_Kd, and a
  // primitive without a material writes no usemtl line.
  ASSERT_TRUE(convert_small(R"("nodes":[{"mesh":0}],
      "materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}},
                   {"pbrMetallicRoughness":{"baseColorTexture":{"index":0},"baseColorFactor":[2,-0.5,1e-5]}},
                   {"pbrMetallicRoughness":{"baseColorTexture":{"index":1},"baseColorFactor":[0.1,"x"]}},
                   {"pbrMetallicRoughness":{"baseColorTexture":{"index":2}}},
                   {"pbrMetallicRoughness":{"baseColorTexture":{"index":3}}}],
      "textures":[{"source":0},{"source":1},{"source":2},{"source":3}],
      "images":[{"bufferView":5},{"bufferView":5,"mimeType":"image/jpg"},{"bufferView":5,"mimeType":"image/jpeg"},
                {"uri":"tex.png"}],
      "meshes":[{"primitives":[{"attributes":{"POSITION":0},"material":1},{"attributes":{"POSITION":0}},
                               {"attributes":{"POSITION":0},"material":9}]}])")
                  .ok());
  // Kd is written unclamped with four decimals, so [2, -0.5, 1e-5] gives 2.0000 -0.5000 0.0000. In
  // [0.1, "x"] only the number is used and the other channels default to 0.85. Material 9 lies
  // beyond the list, so it writes no usemtl.
  const std::string fixed = "Ka 0.0500 0.0500 0.0500\nKs 0.1500 0.1500 0.1500\nd 1.0\nillum 2\n";
  EXPECT_EQ(mtl(), "# Exported by Velto\n"
                   "\nnewmtl mat_0\nKd 0.8500 0.8500 0.8500\n" + fixed + "map_Kd m_tex_0.png\n" +
                   "\nnewmtl mat_1\nKd 2.0000 -0.5000 0.0000\n" + fixed + "map_Kd m_tex_0.png\n" +
                   "\nnewmtl mat_2\nKd 0.1000 0.8500 0.8500\n" + fixed + "map_Kd m_tex_1.png\n" +
                   "\nnewmtl mat_3\nKd 0.8500 0.8500 0.8500\n" + fixed + "map_Kd m_tex_2.jpg\n" +
                   "\nnewmtl mat_4\nKd 0.8500 0.8500 0.8500\n" + fixed);
  // Image 3 has only a uri, so neither a file nor a map_Kd line comes from it.
  EXPECT_EQ(testing::list_folder(folder()),
            (std::vector<std::string>{"m.mtl", "m.obj", "m_tex_0.png", "m_tex_1.png", "m_tex_2.jpg"}));
  EXPECT_EQ(testing::read_file(dir_ / "export/m_tex_0.png"), "IMG!");
  const std::string text = obj();
  // find equal to rfind means at most one usemtl line; the next check shows it exists and comes
  // before the first primitive's face.
  EXPECT_EQ(text.find("usemtl"), text.rfind("usemtl"));
  EXPECT_NE(text.find("usemtl mat_1\nf 1 2 3\nv "), std::string::npos);
}

TEST_F(GlbToObjTest, ChunkWalk) {
  const std::string json = small_json(R"("nodes":[{"mesh":0}],"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}])");
  const std::string good = testing::glb_chunk(0x4E4F534A, json) + testing::glb_chunk(0x004E4942, small_bin());
  // The header's length is 12 plus the chunk bytes, as make_glb computes it.
  auto container = [](const std::string& chunks) { return testing::glb_header(12 + chunks.size()) + chunks; };

  // A chunk running past the end stops the walk; an unknown chunk is skipped.
  std::string cut = testing::glb_chunk(0x12345678, "xyz") + good + testing::glb_chunk(0x004E4942, "12345678");
  // Dropping the final byte leaves the trailing BIN chunk claiming 8 bytes with only 7 left. The
  // walk stops there and keeps the earlier complete chunks, after skipping the unknown leading
  // one.
  cut.resize(cut.size() - 1);
  ASSERT_TRUE(convert(container(cut)).ok());
  EXPECT_NE(obj().find("f 1 2 3"), std::string::npos);

  // The last JSON chunk decides, even when it does not parse.
  EXPECT_EQ(convert(container(good + testing::glb_chunk(0x4E4F534A, "{"))).failure, "Missing glTF JSON chunk.");
  // An empty BIN chunk counts; the total length is not compared.
  EXPECT_TRUE(convert(testing::glb_header(1) + testing::glb_chunk(0x4E4F534A, R"({"meshes":[]})") +
                      testing::glb_chunk(0x004E4942, ""))
                  .ok());
}

TEST_F(GlbToObjTest, FailureMessages) {
  const std::string json_chunk = testing::glb_chunk(0x4E4F534A, R"({"meshes":[]})");
  struct Case {
    std::string glb;
    std::string message;
  };
  // The cases are: a 4-byte file, version 1, lowercase magic, a BIN chunk without JSON, and JSON
  // with three leading bytes the strict reader rejects. They continue with JSON without BIN,
  // meshes as an object rather than an array, and no meshes key at all.
  const Case cases[] = {
      {"glTF", "Invalid GLB header."},
      {testing::glb_header(20, 1) + std::string(8, '\0'), "Invalid GLB header."},
      {"gltf" + testing::glb_header(20).substr(4) + json_chunk, "Invalid GLB header."},
      {testing::glb_header(0) + testing::glb_chunk(0x004E4942, "abcd"), "Missing glTF JSON chunk."},
      {testing::glb_header(0) + testing::glb_chunk(0x4E4F534A, "\xEF\xBB\xBF{\"meshes\":[]}") + testing::glb_chunk(0x004E4942, ""),
       "Missing glTF JSON chunk."},
      {testing::glb_header(0) + json_chunk, "Missing glTF BIN chunk."},
      {testing::make_glb(R"({"meshes":{}})"), "GLB has no meshes."},
      {testing::make_glb(R"({"nodes":[]})"), "GLB has no meshes."},
  };
  for (const Case& c : cases) EXPECT_EQ(convert(c.glb).failure, c.message) << c.message;
  // No failure above creates the export folder, so these checks all come before any folder is
  // made.
  EXPECT_FALSE(testing::exists(folder()));

  ObjExport missing = convert_glb_to_obj(dir_ / "absent.glb", folder(), "m");
  // The message ends with the system's error text for the failed read.
  EXPECT_EQ(missing.failure, "Could not read GLB: No such file or directory");
  testing::write_file(dir_ / "file", "");
  testing::write_file(dir_ / "in.glb", testing::make_glb(R"({"meshes":[]})"));
  // dir/file is a regular file, so making file/sub fails; rfind(prefix, 0) == 0 checks that the
  // message starts with the prefix.
  EXPECT_EQ(convert_glb_to_obj(dir_ / "in.glb", dir_ / "file/sub", "m").failure.rfind("Could not create export folder: ", 0), 0u);
}

TEST_F(GlbToObjTest, WriteFailuresNameTheirStep) {
  ASSERT_EQ(::mkdir(folder().c_str(), 0755), 0);
  // A link to /dev/full makes the write of that one file fail with "No space left on device", and
  // the message names the step that failed.
  ASSERT_EQ(::symlink("/dev/full", (dir_ / "export/m.mtl").c_str()), 0);
  EXPECT_EQ(convert_small(R"("meshes":[])").failure, "Could not write MTL: No space left on device");
  ASSERT_EQ(::unlink((dir_ / "export/m.mtl").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/full", (dir_ / "export/m.obj").c_str()), 0);
  EXPECT_EQ(convert_small(R"("meshes":[])").failure, "Could not write OBJ header: No space left on device");
  // m.obj still links to /dev/full, yet the error names the texture, so textures are written
  // before the OBJ header.
  ASSERT_EQ(::symlink("/dev/full", (dir_ / "export/m_tex_0.png").c_str()), 0);
  EXPECT_EQ(convert_small(R"("meshes":[],"materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}],
      "textures":[{"source":0}],"images":[{"bufferView":5}])")
                .failure,
            "Could not write texture: No space left on device");
}

// Hostile files end fast: no loop, no runaway file.
TEST_F(GlbToObjTest, CyclesAreCutAndSharedGraphsStopAtTheVisitBudget) {
  const std::string mesh = R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)";
  // Node 0 lists itself and node 1, and node 1 lists node 0 and itself; the output still holds the
  // mesh once, so revisits along the cycles are cut.
  ASSERT_TRUE(convert_small(mesh + R"("scenes":[{"nodes":[0]}],"nodes":[{"children":[1,0]},{"children":[0,1],"mesh":0}])").ok());
  EXPECT_EQ(obj(), header() + "v 0.000000 0.000000 0.000000\nv 1.000000 0.000000 0.000000\nv 0.000000 1.000000 0.000000\n"
                              "f 1 2 3\n");

  std::string nodes;
  // Each of the 40 levels lists the next node twice, so the final mesh is reachable by 2^40 paths,
  // and the export must stop on its visit budget within 5 seconds.
  for (int level = 0; level < 40; ++level)
    nodes += "{\"children\":[" + std::to_string(level + 1) + "," + std::to_string(level + 1) + "]},";
  nodes += R"({"mesh":0})";
  const auto start = std::chrono::steady_clock::now();
  ObjExport shared = convert_small(mesh + R"("scenes":[{"nodes":[0]}],"nodes":[)" + nodes + "]");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(shared.failure, "GLB node graph is too large to export.");
  EXPECT_FALSE(testing::exists(dir_ / "export/m.obj"));  // a cut-short export is not left looking whole
}

TEST_F(GlbToObjTest, UnreadableAccessorsAreSkippedAndLinesAreCapped) {
  const std::string nodes = R"("nodes":[{"mesh":0}],)";
  // Stride 0 (below the element) and counts far past the BIN chunk.
  for (const std::string& accessors : {std::string(R"("bufferViews":[{"byteStride":0}],"accessors":[{"bufferView":0,"componentType":5126,"count":1000000000}])"),
                                       std::string(R"("bufferViews":[{}],"accessors":[{"bufferView":0,"componentType":5126,"count":18446744073709551615}])"),
                                       std::string(R"("bufferViews":[{"byteOffset":18446744073709551615}],"accessors":[{"bufferView":0,"componentType":5126,"count":1,"byteOffset":1}])")}) {
    ObjExport exported = convert(testing::make_glb(
        "{" + accessors + "," + nodes + R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}]})", small_bin()));
    ASSERT_TRUE(exported.ok()) << accessors;
    EXPECT_EQ(obj(), header()) << accessors;
  }
  // A huge index count falls back to the vertices in order.
  ASSERT_TRUE(convert(testing::make_glb(R"({"bufferViews":[{},{"byteOffset":96}],"nodes":[{"mesh":0}],
      "accessors":[{"bufferView":0,"componentType":5126,"count":3},{"bufferView":1,"componentType":5125,"count":4294967296}],
      "meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}]})", small_bin())).ok());
  // The last 8 characters are the face over the three vertices in order.
  EXPECT_EQ(obj().substr(obj().size() - 8), "f 1 2 3\n");
}

TEST_F(GlbToObjTest, OutputLineLimitStopsTheExport) {
  ExportLimits limits;
  limits.max_obj_lines = 7;
  // Two nodes share the mesh, and each instance writes three v lines and three f lines (ten
  // indices give three faces), 12 in all. So 7 stops the export, while 12 lets it finish.
  ObjExport exported = convert(testing::make_glb(small_json(R"("nodes":[{"mesh":0},{"mesh":0}],
      "meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":3}]}])"), small_bin()), limits);
  EXPECT_EQ(exported.failure, "GLB geometry is too large to export.");
  // A stopped export leaves no m.obj behind.
  EXPECT_FALSE(testing::exists(dir_ / "export/m.obj"));
  limits.max_obj_lines = 12;
  EXPECT_TRUE(convert(testing::make_glb(small_json(R"("nodes":[{"mesh":0},{"mesh":0}],
      "meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":3}]}])"), small_bin()), limits).ok());
}

TEST(GltfAccessors, ReadsOnlyWhatLiesInsideTheBin) {
  // 28 bytes: six floats at bytes 0 to 23, then two 16-bit values at 24 to 27.
  const std::string bin = testing::f32s({1, 2, 3, 4, 5, 6}) + testing::u16s({7, 8});
  auto document = *parse_gltf_json(R"({"bufferViews":[{"byteOffset":4,"byteStride":8},{"byteOffset":24}],
      "accessors":[{"bufferView":0,"componentType":5126,"count":3},{"bufferView":1,"componentType":5123,"count":2},
                   {"bufferView":1,"componentType":5123,"count":3},{"bufferView":0,"componentType":5126,"count":0,"byteOffset":999},
                   {"bufferView":0,"componentType":5125,"count":1},{"bufferView":2,"componentType":5126,"count":1},
                   {"bufferView":0.0,"componentType":5126,"count":1}]})");
  // View 0 starts at byte 4 with stride 8, so one component per element reads bytes 4, 12 and 20,
  // which hold the floats 2, 4 and 6.
  EXPECT_EQ(read_float_accessor(document, bin, 0, 1), (std::vector<float>{2, 4, 6}));
  // Three floats need 12 bytes, more than the stride of 8.
  EXPECT_EQ(read_float_accessor(document, bin, 0, 3), std::nullopt);  // a stride below the element
  EXPECT_EQ(read_index_accessor(document, bin, 1), (std::vector<uint32_t>{7, 8}));
  // Three 16-bit values from byte 24 would end at byte 30, past the 28-byte bin.
  EXPECT_EQ(read_index_accessor(document, bin, 2), std::nullopt);  // one past the end
  // A count of 0 reads nothing, so even offset 999 gives an empty list rather than a failure.
  EXPECT_EQ(read_float_accessor(document, bin, 3, 1), std::vector<float>{});
  EXPECT_EQ(read_float_accessor(document, bin, 4, 1), std::nullopt);  // not floats
  EXPECT_EQ(read_float_accessor(document, bin, 5, 1), std::nullopt);  // no such buffer view
  EXPECT_EQ(read_float_accessor(document, bin, 6, 1), std::nullopt);  // 0.0 is no index
  EXPECT_EQ(read_float_accessor(document, bin, 7, 1), std::nullopt);  // no such accessor
}

TEST(GltfJsonReader, StrictAboutWhatReadersDisagreeOn) {
  EXPECT_TRUE(parse_gltf_json(" \t\r\n{\"a\":[1]}   "));
  // Rejected: three leading bytes before the object, a trailing NUL, a repeated key, two top-level
  // values, empty text, and arrays nested 300 deep.
  for (std::string text : {std::string("\xEF\xBB\xBF{}"), std::string("{}\0", 3), std::string("{\"a\":1,\"a\":2}"),
                           std::string("{} {}"), std::string(""), std::string(300, '[') + std::string(300, ']')})
    EXPECT_FALSE(parse_gltf_json(text)) << text.substr(0, 20);
}

TEST(NodeMatrix, TrsAndMatrixForms) {
  auto transform = [](const Mat4& m, double x, double y, double z) {
    // Matrices are column-major, so m[12] to m[14] hold the translation.
    return std::array<double, 3>{m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
                                 m[2] * x + m[6] * y + m[10] * z + m[14]};
  };
  const double h = std::sqrt(0.5);
  GltfJson node = {{"translation", {1, 2, 3}}, {"rotation", {0, 0, h, h}}, {"scale", {2, 2, 2}}};
  // The quaternion (0, 0, h, h) with h = sqrt(0.5) is a quarter turn about z. So (1, 0, 0) scales
  // to (2, 0, 0), turns to (0, 2, 0) and moves by (1, 2, 3) to (1, 4, 3).
  auto p = transform(node_local_matrix(node), 1, 0, 0);  // scale, then 90 degrees about z, then move
  EXPECT_NEAR(p[0], 1, 1e-12);
  EXPECT_NEAR(p[1], 4, 1e-12);
  EXPECT_NEAR(p[2], 3, 1e-12);
  GltfJson partial = {{"translation", {5, "x"}}, {"scale", "big"}};
  // Only number entries are used: translation [5, "x"] gives (5, 0, 0), and the non-array scale is
  // ignored.
  EXPECT_EQ(node_local_matrix(partial), (Mat4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1}));
  GltfJson matrix = {{"matrix", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, "x", 7, 0, 1}}, {"translation", {9, 9, 9}}};
  // With a 16-entry matrix the translation property is ignored, and the non-number entry becomes
  // 0.
  EXPECT_EQ(node_local_matrix(matrix), (Mat4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 7, 0, 1}));
  GltfJson short_matrix = {{"matrix", {1, 2, 3}}, {"translation", {9, 9, 9}}};
  // A matrix of the wrong length is passed over, and the TRS properties are used instead.
  EXPECT_EQ(node_local_matrix(short_matrix)[12], 9);
  const Mat4 move = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
  const Mat4 scale = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  // multiply_mat4(a, b) applies b first: scaling then moving keeps the offset at 10, while moving
  // then scaling doubles it to 20.
  EXPECT_EQ(multiply_mat4(move, scale), (Mat4{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 10, 0, 0, 1}));
  EXPECT_EQ(multiply_mat4(scale, move), (Mat4{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 20, 0, 0, 1}));
}

TEST(ObjNumbers, FixedPointForms) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {0.0078125, 6, "0.007812"},  {0.0234375, 6, "0.023438"}, {-1e-9, 6, "-0.000000"}, {-0.0, 6, "-0.000000"},
      {nan, 6, "NaN"},             {-nan, 6, "NaN"},           {inf, 6, "inf"},         {-inf, 6, "-inf"},
      {0.85, 4, "0.8500"},         {0.00005, 4, "0.0001"},     {1e20, 6, "100000000000000000000.000000"},
      {-1.7976931348623157e308, 6, nullptr},
  };
  for (const Case& c : cases) {
    std::string out;
    append_fixed(out, c.value, c.decimals);
    if (c.text) EXPECT_EQ(out, c.text);
    else EXPECT_EQ(out.size(), 1u + 309u + 7u);
  }
}

}  // namespace
}  // namespace velto
