#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/base64.h"
#include "desktop/model_output/model_name.h"
#include "desktop/model_output/model_thumb.h"
#include "desktop/model_output/output_readback.h"
#include "desktop/output_history.h"
#include "tests/native/model_test_state.h"

namespace velto {
namespace {

using testing::ModelStateTest;
using testing::RecordingOpener;

TEST(Base64, CanonicalTextOnly) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  for (std::size_t n = 0; n < 7; ++n) EXPECT_EQ(decode_base64_strict(encode_base64(all.substr(0, n))), all.substr(0, n));
  EXPECT_EQ(decode_base64_strict(encode_base64(all)), all);
  EXPECT_EQ(encode_base64("Ma"), "TWE=");
  EXPECT_EQ(encode_base64("M"), "TQ==");
  for (std::string bad : std::vector<std::string>{"TWE", "TWE==", "TQ=", "TR==", "TWF=", "TW E=", "TWE=\n",
                                                 "TQ==TQ==", "=QAA", "T=E=", "TWE-", "TWE_", std::string("\0WE=", 4)})
    EXPECT_FALSE(decode_base64_strict(bad)) << bad;
}

TEST(ModelFileStem, BareGlbNamesOnly) {
  EXPECT_EQ(model_file_stem("chair.glb"), "chair");
  EXPECT_EQ(model_file_stem("CHAIR.GLB"), "CHAIR");
  EXPECT_EQ(model_file_stem("a.b.glb"), "a.b");
  EXPECT_EQ(model_file_stem("chair 'ü'.Glb"), "chair 'ü'");
  for (std::string bad : std::vector<std::string>{"", ".glb", "..glb", "...glb", "chair.png", "chair.glb.txt", "sub/chair.glb",
                          "sub\\chair.glb", "..\\chair.glb", "../chair.glb", "/chair.glb", "C:chair.glb",
                          "c:\\chair.glb", std::string("a\0b.glb", 7), ".", ".."})
    EXPECT_EQ(model_file_stem(bad), std::nullopt) << bad;
}

class ThumbTest : public ModelStateTest {};

TEST_F(ThumbTest, WritesIntoTheExportFolderAndReplaces) {
  save_glb_thumb(*state_, "CHAIR.GLB", "data:image/png;base64," + encode_base64("first"));
  EXPECT_EQ(testing::read_file(out("3D/CHAIR/CHAIR_thumb.png")), "first");
  save_glb_thumb(*state_, "CHAIR.GLB", encode_base64("second"));
  EXPECT_EQ(testing::read_file(out("3D/CHAIR/CHAIR_thumb.png")), "second");
  save_glb_thumb(*state_, "a.b.glb", "x,y," + encode_base64("third"));
  EXPECT_EQ(testing::list_folder(out("3D/a.b")), std::vector<std::string>{"a.b_thumb.png"});
  EXPECT_TRUE(issues().empty());
}

TEST_F(ThumbTest, BadNamesDataOrFolderWriteNothing) {
  const std::string png = "data:image/png;base64," + encode_base64("png");
  for (std::string name : std::vector<std::string>{"..\\chair.glb", "chair.png", "../chair.glb", "...glb", "..glb", ".glb", "C:chair.glb",
                           std::string("a\0.glb", 6), ""})
    save_glb_thumb(*state_, name, png);
  for (std::string data : {"data:image/png;base64,cG5n\n", "data:image/png;base64,cG5", "cG5n,", ""})
    save_glb_thumb(*state_, "chair.glb", data);
  EXPECT_FALSE(testing::exists(dir_ / "out"));
  use_folder(std::nullopt);
  save_glb_thumb(*state_, "chair.glb", png);
  EXPECT_EQ(testing::list_folder(dir_.path()), std::vector<std::string>{"config"});
  EXPECT_TRUE(issues().empty());
}

class ReadBackTest : public ModelStateTest {
 protected:
  void record(const std::string& id, const std::string& path) {
    ASSERT_TRUE(insert_saved_output(*state_, {id, "x", path, 1}, "m"));
  }
};

TEST_F(ReadBackTest, ReadOutputGlbRoundTripsAnyRecordsFile) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 7);
  ::mkdir(out("").c_str(), 0755);
  testing::write_file(out("model.glb"), bytes);
  testing::write_file(out("drawing.dxf"), "0\r\nEOF\r\n");
  record("1-1", out("model.glb"));
  record("2-1", out("drawing.dxf"));
  EXPECT_EQ(decode_base64_strict(read_output_glb(app_, *state_, "1-1").value()), bytes);
  EXPECT_EQ(read_output_glb(app_, *state_, "2-1").value(), encode_base64("0\r\nEOF\r\n"));
  EXPECT_TRUE(issues().empty());
}

TEST_F(ReadBackTest, ReadOutputGlbFailures) {
  record("gone", out("gone.glb"));
  record("folder", dir_.path());
  struct Case {
    const char* id;
    const char* code;
    const char* message;
  } cases[] = {
      {"unknown", "OUTPUT_NOT_FOUND", "This 3D model is not in Velto's output history."},
      {"gone", "OUTPUT_MISSING", "This 3D model was moved or deleted. Open its folder or generate it again."},
      {"folder", "OUTPUT_MISSING", "This 3D model was moved or deleted. Open its folder or generate it again."},
  };
  for (const Case& c : cases) {
    auto answer = read_output_glb(app_, *state_, c.id);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().code, c.code);
    EXPECT_EQ(answer.error().message, c.message);
    EXPECT_EQ(issues().back(), answer.error());
  }
  poison_history();
  EXPECT_EQ(read_output_glb(app_, *state_, "gone").error().code, "OUTPUT_NOT_FOUND");
}

TEST_F(ReadBackTest, RevealShowsTheFileElseOpensTheFolder) {
  ::mkdir(out("").c_str(), 0755);
  testing::write_file(out("chair.glb"), "m");
  record("saved", out("chair.glb"));
  record("gone", out("gone.glb"));
  RecordingOpener opener;
  EXPECT_FALSE(reveal_output_folder(app_, *state_, opener, std::string("saved")));
  EXPECT_FALSE(reveal_output_folder(app_, *state_, opener, std::string("gone")));
  EXPECT_FALSE(reveal_output_folder(app_, *state_, opener, std::string("unknown")));
  EXPECT_FALSE(reveal_output_folder(app_, *state_, opener, std::nullopt));
  EXPECT_EQ(opener.revealed, std::vector<std::string>{out("chair.glb")});
  EXPECT_EQ(opener.opened, std::vector<std::string>(3, dir_ / "out"));
  EXPECT_TRUE(issues().empty());

  opener.succeed = false;
  for (std::optional<std::string> id : {std::optional<std::string>("saved"), std::optional<std::string>()}) {
    auto failed = reveal_output_folder(app_, *state_, opener, id);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->code, "FOLDER_OPEN");
    EXPECT_EQ(failed->message, "The output folder could not be opened. Choose another folder or open it manually.");
  }
  EXPECT_EQ(issues().size(), 2u);
}

TEST_F(ReadBackTest, RevealWithoutAUsableFolder) {
  RecordingOpener opener;
  auto missing = reveal_output_folder(app_, *state_, opener, std::nullopt);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->code, "FOLDER_UNAVAILABLE");
  EXPECT_EQ(missing->message, "Your output folder is unavailable. Reconnect it or choose another folder.");
  EXPECT_EQ(issues().size(), 1u);
  use_folder(std::nullopt);
  auto unset = reveal_output_folder(app_, *state_, opener, std::string("x"));
  ASSERT_TRUE(unset);
  EXPECT_EQ(unset->code, "FOLDER_REQUIRED");
  EXPECT_TRUE(issues().empty());
  EXPECT_TRUE(opener.opened.empty() && opener.revealed.empty());
}

}  // namespace
}  // namespace velto
