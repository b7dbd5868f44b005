// Checks of our model files with outside programs: Blender imports a saved
// model through the expression open_glb builds, assimp's own GLB to OBJ
// export gives the same triangles as ours, and Blender reads our OBJ.
// Each check is skipped, with a message, where its program is missing.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "desktop/glb_to_obj/glb_to_obj.h"
#include "desktop/model_output/find_install.h"
#include "desktop/model_output/program_inputs.h"
#include "tests/native/glb_fixture.h"
#include "tests/native/test_support.h"

extern char** environ;

namespace velto {
namespace {

using testing::TempDir;

std::optional<std::string> program(const std::string& name) {
  const char* path = std::getenv("PATH");
  return find_on_path(path ? path : "", name);
}

// Runs the program with its output in `log`; the exit status or -1.
int run_logged(const std::vector<std::string>& argv, const std::string& log) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid;
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Runs a Python expression in a headless Blender; exit status 0 when it
// ran without an exception.
int run_blender(const std::string& blender, const std::string& expression, const std::string& log) {
  return run_logged({blender, "-b", "--factory-startup", "--python-exit-code", "9", "--python-expr", expression}, log);
}

// A triangle corner: position and UV rounded to 1e-4 (the UV is 0, 0 when
// the face has none).
using Corner = std::array<long long, 5>;
using Triangle = std::array<Corner, 3>;

long long quantize(double value) { return std::llround(value * 1e4); }

// The triangles of an OBJ file, each turned so that its smallest corner
// comes first (the winding is kept), sorted.
std::vector<Triangle> obj_triangles(const std::string& text) {
  std::vector<std::array<double, 3>> positions;
  std::vector<std::array<double, 2>> uvs;
  std::vector<Triangle> triangles;
  std::istringstream lines(text);
  std::string line;
  auto resolve = [](long long index, std::size_t size) { return index < 0 ? size + index : index - 1; };
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string keyword;
    fields >> keyword;
    if (keyword == "v") {
      std::array<double, 3> p;
      fields >> p[0] >> p[1] >> p[2];
      positions.push_back(p);
    } else if (keyword == "vt") {
      std::array<double, 2> t;
      fields >> t[0] >> t[1];
      uvs.push_back(t);
    } else if (keyword == "f") {
      std::vector<Corner> corners;
      std::string vertex;
      while (fields >> vertex) {
        const long long v = std::stoll(vertex);
        auto slash = vertex.find('/');
        std::array<double, 2> uv{0, 0};
        if (slash != std::string::npos && slash + 1 < vertex.size() && vertex[slash + 1] != '/')
          uv = uvs.at(resolve(std::stoll(vertex.substr(slash + 1)), uvs.size()));
        const auto& p = positions.at(resolve(v, positions.size()));
        corners.push_back({quantize(p[0]), quantize(p[1]), quantize(p[2]), quantize(uv[0]), quantize(uv[1])});
      }
      for (std::size_t i = 1; i + 1 < corners.size(); ++i) {
        Triangle t = {corners[0], corners[i], corners[i + 1]};
        std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
        triangles.push_back(t);
      }
    }
  }
  std::sort(triangles.begin(), triangles.end());
  return triangles;
}

TEST(OutsideTools, BlenderImportsThroughTheBuiltExpression) {
  auto blender = program("blender");
  if (!blender) GTEST_SKIP() << "blender is not installed; the real import through the built expression is skipped";
  TempDir dir;
  // Quotes and a backslash need the hex form; plain non-ASCII text the raw one.
  for (const std::string& folder : {std::string("out 'q' \\ dir \xC3\xBC\xC3\xA9"), std::string("Ausgabe \xC3\xBC")}) {
    std::filesystem::create_directories(dir / folder + "/3D");
    const std::string model = dir / folder + "/3D/chair's model.glb";
    testing::write_file(model, testing::cube_glb());
    const std::string expression = "import bpy; n0 = len(bpy.data.objects); " + blender_import_expression(model) +
                                   "; assert len(bpy.data.objects) > n0, 'nothing imported'";
    EXPECT_EQ(run_blender(*blender, expression, dir / "blender.log"), 0) << testing::read_file(dir / "blender.log");
  }
}

class SideBySide : public ::testing::TestWithParam<std::string> {};

std::string fixture(const std::string& name) {
  if (name == "cube") return testing::cube_glb();
  if (name == "textured_quad") return testing::textured_quad_glb();
  return testing::grid_glb(300);
}

TEST_P(SideBySide, SameTrianglesAsAssimpAndBlenderReadsOurObj) {
  TempDir dir;
  const std::string glb = dir / "model.glb";
  testing::write_file(glb, fixture(GetParam()));
  ObjExport ours = convert_glb_to_obj(glb, dir / "ours", "model");
  ASSERT_TRUE(ours.ok()) << ours.failure;
  const std::vector<Triangle> our_triangles = obj_triangles(testing::read_file(ours.obj_path));
  ASSERT_FALSE(our_triangles.empty());

  if (auto assimp = program("assimp")) {
    ASSERT_EQ(run_logged({*assimp, "export", glb, dir / "theirs.obj"}, dir / "assimp.log"), 0)
        << testing::read_file(dir / "assimp.log");
    EXPECT_TRUE(obj_triangles(testing::read_file(dir / "theirs.obj")) == our_triangles);
  } else {
    std::cout << "[ SKIPPED  ] assimp is not installed; the comparison with its export is skipped\n";
  }

  auto blender = program("blender");
  if (!blender) GTEST_SKIP() << "blender is not installed; the OBJ import check is skipped";
  const std::string expression = "import bpy; before = set(bpy.data.objects); bpy.ops.wm.obj_import(filepath=" +
                                 python_path_literal(ours.obj_path) +
                                 "); faces = sum(len(o.data.polygons) for o in bpy.data.objects if o not in before); "
                                 "assert faces == " +
                                 std::to_string(our_triangles.size()) + ", faces";
  EXPECT_EQ(run_blender(*blender, expression, dir / "blender.log"), 0) << testing::read_file(dir / "blender.log");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SideBySide, ::testing::Values("cube", "textured_quad", "grid_300"));

}  // namespace
}  // namespace velto
