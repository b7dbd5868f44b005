#include "desktop/model_output/save_glb.h"

#include <unistd.h>

#include <regex>

#include <gtest/gtest.h>

#include "core/base64.h"
#include "desktop/model_output/glb_check.h"
#include "desktop/output_history.h"
#include "tests/native/glb_fixture.h"
#include "tests/native/model_test_state.h"

namespace velto {
namespace {

using testing::ModelStateTest;

constexpr const char* kNotGlb = "The downloaded file is not a valid GLB model.";
const std::string kMeshJson = R"({"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}]})";

// A container around chunks, its total length right unless given.
std::string container(const std::string& chunks, std::optional<uint32_t> total = std::nullopt) {
  return testing::glb_header(total.value_or(static_cast<uint32_t>(12 + chunks.size()))) + chunks;
}

std::string with_byte(std::string bytes, std::size_t offset, char value) {
  bytes[offset] = value;
  return bytes;
}

class SaveGlbTest : public ModelStateTest {
 protected:
  Result<std::string> save(const std::string& name, const std::string& bytes) {
    return save_glb_output(app_, *state_, name, encode_base64(bytes));
  }
  std::vector<SavedOutput> history() {
    auto held = state_->history.lock();
    return held->outputs;
  }
};

TEST_F(SaveGlbTest, InvalidModelsAreReportedAndWriteNothing) {
  const std::string good = testing::cube_glb();
  const std::string padded = kMeshJson + std::string((4 - kMeshJson.size() % 4) % 4, ' ');
  const std::string nul_padded = kMeshJson + std::string(4 - kMeshJson.size() % 4, '\0');
  std::string past_end = testing::glb_chunk(0x4E4F534A, padded);
  past_end[0] = static_cast<char>(past_end[0] + 4);  // the chunk claims 4 bytes more than the file has
  // The cases below each break one rule of this container.
  ASSERT_TRUE(is_plausible_glb(container(testing::glb_chunk(0x4E4F534A, padded))));
  ASSERT_TRUE(is_plausible_glb(container(testing::glb_chunk(0x4E4F534A, " \t\r\n" + padded))));
  const std::string cases[] = {
      "",
      good.substr(0, 19),
      with_byte(good, 0, 'G'),  // magic
      with_byte(good, 4, 1),    // version
      container(good.substr(12), static_cast<uint32_t>(good.size() + 1)),
      container(good.substr(12), static_cast<uint32_t>(good.size() - 1)),
      container(testing::glb_chunk(0x4E4F534A, padded + " ") + std::string(3, '\0')),
      container(past_end),
      container(testing::glb_chunk(0x004E4942, "abcd") + testing::glb_chunk(0x4E4F534A, padded)),
      testing::make_glb("\xEF\xBB\xBF" + kMeshJson),
      container(testing::glb_chunk(0x4E4F534A, nul_padded)),
      testing::make_glb(R"({"meshes":[]})"),
      testing::make_glb(R"({"meshes":[{"primitives":[]},{"primitives":{}},{}]})"),
      testing::make_glb(R"({"meshes":{"primitives":[1]}})"),
      testing::make_glb(R"([{"meshes":[{"primitives":[1]}]}])"),
      testing::make_glb(R"({"meshes":[{"primitives":[1]}],"meshes":[]})"),
      testing::make_glb(R"({"meshes":[{"primitives":[1]}])"),
  };
  int i = 0;
  for (const std::string& bytes : cases) {
    auto saved = save("chair.jpg", bytes);
    ASSERT_FALSE(saved.ok()) << "case " << i;
    EXPECT_EQ(saved.error().code, "GLB_INVALID") << "case " << i;
    EXPECT_EQ(saved.error().message, kNotGlb);
    ++i;
  }
  // Text that is not canonical Base64.
  std::string text = encode_base64(good);
  for (std::string bad : {text.substr(0, 76) + "\n" + text.substr(76), text.substr(0, text.size() - 1) + "*",
                          text + "===="}) {
    auto saved = save_glb_output(app_, *state_, "chair.jpg", bad);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().code, "GLB_INVALID");
  }
  EXPECT_EQ(issues().size(), std::size(cases) + 3);
  EXPECT_FALSE(testing::exists(out("")));
  EXPECT_TRUE(history().empty());
}

TEST_F(SaveGlbTest, SizeLimitIsExactly128MiB) {
  const std::string chunk = testing::glb_chunk(0x4E4F534A, kMeshJson + std::string((4 - kMeshJson.size() % 4) % 4, ' '));
  const std::size_t bin = kMaxGlbSize - 12 - chunk.size() - 8;
  const std::string largest = container(chunk + testing::glb_chunk(0x004E4942, std::string(bin, '\0')));
  ASSERT_EQ(largest.size(), kMaxGlbSize);
  const std::string text = encode_base64(largest);
  ASSERT_EQ(text.size(), kMaxGlbBase64Length);
  auto saved = save_glb_output(app_, *state_, "big.png", text);
  ASSERT_TRUE(saved.ok()) << saved.error().code;
  EXPECT_EQ(saved.value(), "big.glb");

  // One byte more, everything else consistent: refused by its size alone.
  const std::string larger = container(chunk + testing::glb_chunk(0x004E4942, std::string(bin + 1, '\0')));
  ASSERT_EQ(encode_base64(larger).size(), kMaxGlbBase64Length);
  EXPECT_EQ(save("big.png", larger).error().code, "GLB_INVALID");
  auto too_long = save_glb_output(app_, *state_, "big.png", std::string(kMaxGlbBase64Length + 4, 'A'));
  EXPECT_EQ(too_long.error().code, "GLB_INVALID");
}

TEST_F(SaveGlbTest, SavesUniqueNamesWithExportAndHistory) {
  auto first = save("chair.jpg", testing::cube_glb());
  auto second = save("photos/chair.jpg", testing::cube_glb());
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(first.value(), "chair.glb");
  EXPECT_EQ(second.value(), "chair-1.glb");
  EXPECT_EQ(testing::read_file(out("3D/chair-1.glb")), testing::cube_glb());
  EXPECT_EQ(testing::list_folder(out("3D")), (std::vector<std::string>{"chair", "chair-1", "chair-1.glb", "chair.glb"}));
  EXPECT_EQ(testing::list_folder(out("3D/chair-1")), (std::vector<std::string>{"chair-1.mtl", "chair-1.obj"}));

  auto records = history();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].name, "chair-1.glb");
  EXPECT_EQ(records[0].path, out("3D/chair-1.glb"));
  EXPECT_TRUE(std::regex_match(records[0].id, std::regex("[0-9]+-" + std::to_string(::getpid()))));
  EXPECT_GE(records[0].created_at, std::stoull(records[0].id));
  EXPECT_EQ(read_history_file(testing::read_file(state_->history_path())), records);
  EXPECT_TRUE(issues().empty());
}

TEST_F(SaveGlbTest, DeviceNamesAndTakenNames) {
  EXPECT_EQ(save("CON.png", testing::cube_glb()).value(), "Velto-CON.glb");
  testing::write_file(out("3D/desk.glb"), "");
  for (int n = 1; n <= 99; ++n) testing::write_file(out("3D/desk-" + std::to_string(n) + ".glb"), "");
  auto full = save("desk.png", testing::cube_glb());
  ASSERT_FALSE(full.ok());
  EXPECT_EQ(full.error().code, "OUTPUT_WRITE");
  EXPECT_EQ(full.error().message, "Velto could not save the GLB. Check the output folder or choose another folder.");
  EXPECT_EQ(issues().back(), full.error());
}

TEST_F(SaveGlbTest, FailedExportLeavesTheSaveWhole) {
  const std::string no_bin = testing::make_glb(kMeshJson, std::nullopt);
  auto saved = save("lamp.webp", no_bin);
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(saved.value(), "lamp.glb");
  EXPECT_EQ(testing::list_folder(out("3D")), std::vector<std::string>{"lamp.glb"});
  EXPECT_EQ(history().at(0).name, "lamp.glb");
  EXPECT_TRUE(issues().empty());
}

TEST_F(SaveGlbTest, FolderFailures) {
  use_folder(std::nullopt);
  auto unset = save("a.png", testing::cube_glb());
  EXPECT_EQ(unset.error().code, "FOLDER_REQUIRED");
  EXPECT_TRUE(issues().empty());

  use_folder(dir_ / "out");
  testing::write_file(dir_ / "out-file", "");
  ::mkdir(out("").c_str(), 0755);
  testing::write_file(out("3D"), "not a folder");
  auto blocked = save("a.png", testing::cube_glb());
  EXPECT_EQ(blocked.error().code, "OUTPUT_WRITE");
  EXPECT_EQ(blocked.error().message,
            "Velto cannot create the 3D output folder. Choose a writable folder and try again.");
  EXPECT_EQ(issues().size(), 1u);

  use_folder(dir_ / "out-file/sub");
  EXPECT_EQ(save("a.png", testing::cube_glb()).error().code, "FOLDER_UNAVAILABLE");
}

TEST_F(SaveGlbTest, HistoryProblemsNeverFailTheSave) {
  {
    testing::ChattrGuard locked(dir_ / "config", "i");
    VELTO_SKIP_UNLESS_HELD(locked);
    auto saved = save("a.png", testing::cube_glb());
    ASSERT_TRUE(saved.ok());
  }
  ASSERT_EQ(issues().size(), 1u);
  EXPECT_EQ(issues()[0].code, "HISTORY_WRITE");
  EXPECT_EQ(issues()[0].message, "The 3D model was saved, but history could not be saved.");
  EXPECT_EQ(history().size(), 1u);

  poison_history();
  auto saved = save("b.png", testing::cube_glb());
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(saved.value(), "b.glb");
  EXPECT_EQ(issues().size(), 1u);
}

TEST_F(SaveGlbTest, CommandRunsTheBodyOnTheBlockingPool) {
  int runs = 0;
  RunBlocking inline_pool = [&](std::function<void()> step) {
    ++runs;
    step();
    return true;
  };
  auto saved = save_glb(app_, *state_, "a.png", encode_base64(testing::cube_glb()), inline_pool);
  EXPECT_EQ(saved.value(), "a.glb");
  EXPECT_EQ(runs, 1);

  RunBlocking lost = [](std::function<void()>) { return false; };
  auto failed = save_glb(app_, *state_, "a.png", encode_base64(testing::cube_glb()), lost);
  EXPECT_EQ(failed.error().code, "OUTPUT_TASK");
  EXPECT_EQ(failed.error().message, "The model save task stopped unexpectedly.");
  EXPECT_EQ(issues().back(), failed.error());
}

}  // namespace
}  // namespace velto
