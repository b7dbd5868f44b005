#include "desktop/model_output/open_glb.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "desktop/model_output/find_install.h"
#include "desktop/model_output/program_inputs.h"
#include "tests/native/glb_fixture.h"
#include "tests/native/model_test_state.h"

namespace velto {
namespace {

using testing::ModelStateTest;
using testing::RecordingOpener;

// Each fake program logs its arguments, NUL-separated, to <program>.log.
constexpr const char* kLoggingProgram = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$0.log\"\n";

// Starts programs for real and waits for them, so the logs are complete.
class WaitingLauncher : public ProgramLauncher {
 public:
  bool launch(const std::vector<std::string>& argv) override {
    started.push_back(argv);
    return testing::run_program(argv) == 0;
  }
  std::vector<std::vector<std::string>> started;
};

std::vector<std::string> logged_arguments(const std::string& program) {
  std::string log = testing::read_file(program + ".log");
  std::vector<std::string> arguments;
  for (std::size_t start = 0, end; (end = log.find('\0', start)) != std::string::npos; start = end + 1)
    arguments.push_back(log.substr(start, end - start));
  return arguments;
}

class OpenGlbTest : public ModelStateTest {
 protected:
  OpenGlbTest() {
    programs_.max = {dir_ / "Autodesk", "3ds Max", "3dsmax"};
    programs_.blender = {dir_ / "Blender Foundation", "Blender", "blender"};
    programs_.temp_folder = dir_ / "tmp";
    std::filesystem::create_directories(dir_ / "tmp");
    std::filesystem::create_directories(out("3D"));
    testing::write_file(out("3D/chair.glb"), testing::cube_glb());
  }

  std::string install(const std::string& root, const std::string& entry, const std::string& program) {
    const std::string folder = root + "/" + entry;
    std::filesystem::create_directories(folder);
    testing::write_file(folder + "/" + program, kLoggingProgram);
    ::chmod((folder + "/" + program).c_str(), 0755);
    return folder + "/" + program;
  }

  Status open(std::string_view name) { return open_glb(app_, *state_, programs_, launcher_, opener_, name); }

  ModelPrograms programs_;
  WaitingLauncher launcher_;
  RecordingOpener opener_;
};

TEST_F(OpenGlbTest, InvalidNamesAndMissingModels) {
  for (std::string name : std::vector<std::string>{"chair.glb.txt", "sub\\chair.glb", "..\\chair.glb", "../chair.glb",
                                                   "3D/chair.glb", "", ".glb", "...glb"}) {
    auto failed = open(name);
    ASSERT_TRUE(failed) << name;
    EXPECT_EQ(failed->code, "OUTPUT_NOT_FOUND");
    EXPECT_EQ(failed->message, "This 3D model filename is invalid.");
  }
  auto missing = open("table.glb");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->code, "OUTPUT_MISSING");
  EXPECT_EQ(missing->message, "This 3D model was moved or deleted. Open its folder or generate it again.");
  EXPECT_EQ(issues().size(), 9u);
  use_folder(std::nullopt);
  EXPECT_EQ(open("chair.glb")->code, "FOLDER_REQUIRED");
  EXPECT_TRUE(issues().empty());
  EXPECT_TRUE(launcher_.started.empty() && opener_.opened.empty());
}

TEST_F(OpenGlbTest, NewestBlenderWinsAndNoExportIsMade) {
  const std::string root = programs_.blender.root;
  install(root, "Blender 3.6", "blender");
  install(root, "Blender 4.10", "blender");
  const std::string newest = install(root, "Blender 4.2", "blender");
  std::filesystem::create_directories(root + "/Blender 5.0");                // no program
  std::filesystem::create_directories(root + "/Blender 4.9/blender");        // a folder, not a program
  install(root, "blender 9", "blender");                                      // case counts
  install(programs_.max.root, "3ds Max 2026", "3dsmax");
  testing::write_file(out("3D/CHAIR.GLB"), testing::cube_glb());
  ASSERT_FALSE(open("CHAIR.GLB"));
  ASSERT_EQ(launcher_.started.size(), 1u);
  EXPECT_EQ(launcher_.started[0][0], newest);
  EXPECT_EQ(logged_arguments(newest),
            (std::vector<std::string>{"--python-expr", blender_import_expression(out("3D/CHAIR.GLB"))}));
  EXPECT_FALSE(testing::exists(out("3D/CHAIR")));
  EXPECT_TRUE(opener_.opened.empty());
}

TEST_F(OpenGlbTest, BlenderOnThePathWhenTheRootHasNone) {
  const std::string program = install(dir_ / "bin", "", "blender");
  programs_.path_list = "relative/bin::" + dir_ / "empty" + ":" + dir_ / "bin/";
  ASSERT_FALSE(open("chair.glb"));
  ASSERT_EQ(launcher_.started.size(), 1u);
  EXPECT_EQ(logged_arguments(program).at(0), "--python-expr");
}

TEST_F(OpenGlbTest, MaxImportsTheExportThroughAScript) {
  install(programs_.max.root, "3ds Max 2025", "3dsmax");
  const std::string max = install(programs_.max.root, "3ds Max 2026", "3dsmax");
  ASSERT_FALSE(open("chair.glb"));
  const std::string script = dir_ / "tmp/velto_import_obj.ms";
  EXPECT_EQ(logged_arguments(max), (std::vector<std::string>{"-U", "MAXScript", script}));
  EXPECT_EQ(testing::read_file(script), "importFile @\"" + out("3D/chair/chair.obj") + "\" #noPrompt\n");
  EXPECT_EQ(testing::list_folder(dir_ / "tmp"), std::vector<std::string>{"velto_import_obj.ms"});
  EXPECT_EQ(testing::list_folder(out("3D/chair")), (std::vector<std::string>{"chair.mtl", "chair.obj"}));

  // A second opening uses the export as it is.
  testing::write_file(out("3D/chair/chair.obj"), "kept");
  ASSERT_FALSE(open("chair.glb"));
  EXPECT_EQ(testing::read_file(out("3D/chair/chair.obj")), "kept");
  EXPECT_EQ(launcher_.started.size(), 2u);
  EXPECT_TRUE(opener_.opened.empty());
}

TEST_F(OpenGlbTest, FallsBackToTheDefaultProgram) {
  install(programs_.max.root, "3ds Max 2026", "3dsmax");
  testing::write_file(out("3D/broken.glb"), testing::make_glb(R"({"meshes":[]})", std::nullopt));
  ASSERT_FALSE(open("broken.glb"));  // the export fails: no 3ds Max
  EXPECT_TRUE(launcher_.started.empty());
  EXPECT_EQ(opener_.opened, std::vector<std::string>{out("3D/broken.glb")});

  opener_.succeed = false;
  auto failed = open("broken.glb");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->code, "OUTPUT_OPEN");
  EXPECT_EQ(failed->message,
            "The 3D model could not be opened. Install an application that supports GLB, or open it from the output "
            "folder.");
  EXPECT_EQ(issues().back(), *failed);
}

TEST_F(OpenGlbTest, ABlenderThatDoesNotStartLeadsToTheDefaultProgram) {
  const std::string program = install(programs_.blender.root, "Blender 4.2", "blender");
  testing::write_file(program, "#!/bin/sh\nexit 1\n");
  install(programs_.max.root, "3ds Max 2026", "3dsmax");
  ASSERT_FALSE(open("chair.glb"));
  EXPECT_EQ(launcher_.started.size(), 1u);
  EXPECT_EQ(opener_.opened, std::vector<std::string>{out("3D/chair.glb")});
}

TEST(ProgramInputs, PathsReachPythonAndMaxScriptIntact) {
  EXPECT_EQ(blender_import_expression("/home/a/Velto/Outputs/3D/chair.glb"),
            "import bpy; import numpy; numpy.bool = getattr(numpy, 'bool', bool); "
            "bpy.ops.import_scene.gltf(filepath=r'/home/a/Velto/Outputs/3D/chair.glb')");
  EXPECT_EQ(python_path_literal("/o/ü x.glb"), "r'/o/ü x.glb'");
  EXPECT_EQ(python_path_literal("/o/a'b.glb"), "bytes.fromhex('2f6f2f6127622e676c62').decode('utf-8', 'surrogateescape')");
  EXPECT_EQ(python_path_literal("a\\"), "bytes.fromhex('615c').decode('utf-8', 'surrogateescape')");
  EXPECT_EQ(python_path_literal("a\n"), "bytes.fromhex('610a').decode('utf-8', 'surrogateescape')");
  EXPECT_EQ(python_path_literal("\xFF"), "bytes.fromhex('ff').decode('utf-8', 'surrogateescape')");
  EXPECT_EQ(max_import_script("/o/\"q\"/\xFFm.obj"), "importFile @\"/o/q/\xEF\xBF\xBDm.obj\" #noPrompt\n");
}

TEST(FindInstall, OrderByCharacterCodes) {
  testing::TempDir dir;
  for (const char* entry : {"3ds Max 2025", "3ds Max 2026", "3ds Max 2024x"}) {
    std::filesystem::create_directories(dir / entry);
    testing::write_file(dir / entry + "/3dsmax", "");
  }
  std::filesystem::create_directories(dir / "3ds Max 2027");
  ASSERT_EQ(::symlink((dir / "3ds Max 2025/3dsmax").c_str(), (dir / "3ds Max 2027/3dsmax").c_str()), 0);
  EXPECT_EQ(find_newest_install(dir.path(), "3ds Max", "3dsmax"), dir / "3ds Max 2027/3dsmax");
  EXPECT_EQ(find_newest_install(dir.path(), "3ds max", "3dsmax"), std::nullopt);
  EXPECT_EQ(find_newest_install(dir / "absent", "3ds Max", "3dsmax"), std::nullopt);
}

}  // namespace
}  // namespace velto
