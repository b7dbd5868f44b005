#include <unistd.h>

#include <stdexcept>

#include <gtest/gtest.h>

#include "core/app_handle.h"
#include "core/desktop_state.h"
#include "desktop/output_history.h"
#include "tests/native/test_support.h"

namespace velto {
namespace {

using testing::TempDir;

std::string record_json(int i) {
  return R"({"id":")" + std::to_string(i) + R"(-7","name":"n)" + std::to_string(i) + R"(.dxf","path":"/o/2D/n.dxf","createdAt":)" +
         std::to_string(i) + "}";
}

std::string history_of(int count) {
  std::string text = "[";
  for (int i = 0; i < count; ++i) text += (i ? "," : "") + record_json(i);
  return text + "]";
}

TEST(HistoryReader, Table) {
  struct Case {
    std::string text;
    int records;  // -1: refused
  };
  const Case cases[] = {
      {"[]", 0},
      {" \r\n[]\t", 0},
      {history_of(3), 3},
      {R"([{"createdAt":5,"path":"/p","name":"a.glb","id":"1-2","extra":{"x":[1]}}])", 1},
      {R"([["1-2","a.dxf","/p",18446744073709551615]])", 1},
      {"", -1},
      {"{}", -1},
      {"[] x", -1},
      {"\xEF\xBB\xBF[]", -1},
      {std::string("[]\0", 3), -1},
      {R"([{"id":"1","id":"1","name":"a","path":"/p","createdAt":1}])", -1},
      {R"([{"id":"1","name":"a","path":"/p"}])", -1},
      {R"([{"id":"1","name":"a","path":"/p","createdAt":-1}])", -1},
      {R"([{"id":"1","name":"a","path":"/p","createdAt":1.5}])", -1},
      {R"([{"id":"1","name":"a","path":"/p","createdAt":1e3}])", -1},
      {R"([{"id":"1","name":"a","path":"/p","createdAt":18446744073709551616}])", -1},
      {R"([{"id":1,"name":"a","path":"/p","createdAt":1}])", -1},
      {R"([["1","a","/p"]])", -1},
      {R"([["1","a","/p",1,2]])", -1},
      {"[1]", -1},
  };
  for (const Case& c : cases) {
    auto parsed = read_history_file(c.text);
    if (c.records < 0) {
      EXPECT_FALSE(parsed) << c.text;
    } else {
      ASSERT_TRUE(parsed) << c.text;
      EXPECT_EQ(static_cast<int>(parsed->size()), c.records) << c.text;
    }
  }
  auto fields = read_history_file(R"([["1-2","a.dxf","/p",42]])");
  EXPECT_EQ(fields->at(0), (SavedOutput{"1-2", "a.dxf", "/p", 42}));
}

TEST(HistoryWriter, FileAndWireForms) {
  TempDir dir;
  SavedOutput output{"17-3", "chair.dxf", "/o/2D/chair \"é\".dxf", 99};
  ASSERT_FALSE(write_history_file(dir / "outputs.json", {output}));
  EXPECT_EQ(testing::read_file(dir / "outputs.json"),
            "[\n  {\n    \"id\": \"17-3\",\n    \"name\": \"chair.dxf\",\n    \"path\": \"/o/2D/chair \\\"\xC3\xA9\\\".dxf\",\n"
            "    \"createdAt\": 99\n  }\n]");
  EXPECT_EQ(encode_saved_output(output),
            "{\"id\":\"17-3\",\"name\":\"chair.dxf\",\"path\":\"/o/2D/chair \\\"\xC3\xA9\\\".dxf\",\"createdAt\":99}");
  ASSERT_FALSE(write_history_file(dir / "empty.json", {}));
  EXPECT_EQ(testing::read_file(dir / "empty.json"), "[]");
}

class HistoryStateTest : public ::testing::Test {
 protected:
  std::shared_ptr<DesktopState> make_state(std::vector<SavedOutput> outputs = {}) {
    return std::make_shared<DesktopState>(dir_.path(), DesktopState::Settings{}, std::vector<ErrorRecord>{},
                                          DesktopState::History{std::move(outputs), false});
  }
  TempDir dir_;
};

TEST_F(HistoryStateTest, InsertKeeps100NewestFirstAndWritesTheFile) {
  std::vector<SavedOutput> full;
  for (int i = 0; i < 100; ++i) full.push_back({"old-" + std::to_string(i), "n", "/p", 1});
  auto state = make_state(full);
  ASSERT_TRUE(insert_saved_output(*state, {"new", "n", "/p", 2}, "unused"));
  auto written = read_history_file(testing::read_file(state->history_path()));
  ASSERT_TRUE(written);
  ASSERT_EQ(written->size(), 100u);
  EXPECT_EQ(written->front().id, "new");
  EXPECT_EQ(written->back().id, "old-98");
  EXPECT_TRUE(state->issues.snapshot().empty());
}

TEST_F(HistoryStateTest, FailedWriteKeepsTheOldFileAndLogsHistoryWrite) {
  auto state = make_state();
  ASSERT_TRUE(insert_saved_output(*state, {"first", "a.dxf", "/p", 1}, "m"));
  const std::string before = testing::read_file(state->history_path());
  {
    testing::ChattrGuard locked(state->history_path(), "i");
    VELTO_SKIP_UNLESS_HELD(locked);
    ASSERT_TRUE(insert_saved_output(*state, {"second", "b.dxf", "/p", 2},
                                    "The drawing was saved, but history could not be saved."));
  }
  EXPECT_EQ(testing::read_file(state->history_path()), before);
  EXPECT_EQ(testing::list_folder(dir_.path()), std::vector<std::string>{"outputs.json"});
  auto issues = state->issues.snapshot();
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].code, "HISTORY_WRITE");
  EXPECT_EQ(issues[0].message, "The drawing was saved, but history could not be saved.");
  EXPECT_EQ(find_saved_output(*state, "second"), "/p");
  // The next save writes the whole list again.
  ASSERT_TRUE(insert_saved_output(*state, {"third", "c.dxf", "/p", 3}, "m"));
  EXPECT_EQ(read_history_file(testing::read_file(state->history_path()))->size(), 3u);
}

TEST_F(HistoryStateTest, LookupTakesTheNewestOfEqualIds) {
  auto state = make_state({{"same", "b", "/newer", 2}, {"same", "a", "/older", 1}});
  EXPECT_EQ(find_saved_output(*state, "same"), "/newer");
  EXPECT_EQ(find_saved_output(*state, "same "), std::nullopt);
  EXPECT_EQ(find_saved_output(*state, "SAME"), std::nullopt);
}

TEST_F(HistoryStateTest, PoisonedLockIsBusyOrAbsentNeverACrash) {
  AppHandle app;
  auto state = make_state({{"id", "a", "/p", 1}});
  app.manage(state);
  auto listed = list_outputs(app, *state);
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(listed.value().dump(), R"([{"id":"id","name":"a","path":"/p","createdAt":1}])");
  try {
    auto held = state->history.lock();
    throw std::runtime_error("failed holder");
  } catch (const std::runtime_error&) {
  }
  auto busy = list_outputs(app, *state);
  ASSERT_FALSE(busy.ok());
  EXPECT_EQ(busy.error().code, "HISTORY_BUSY");
  EXPECT_EQ(busy.error().message, "Recent drawings are temporarily unavailable. Open the output folder or try again.");
  EXPECT_EQ(state->issues.snapshot().back(), busy.error());
  EXPECT_EQ(find_saved_output(*state, "id"), std::nullopt);
  EXPECT_FALSE(insert_saved_output(*state, {"x", "a", "/p", 1}, "m"));
}

TEST(SavedOutputId, UniqueEvenWhenTheClockStands) {
  testing::FrozenClock frozen(5000);
  std::string a = new_saved_output_id(), b = new_saved_output_id();
  EXPECT_NE(a, b);
  const std::string pid = "-" + std::to_string(::getpid());
  EXPECT_EQ(a.substr(a.size() - pid.size()), pid);
}

}  // namespace
}  // namespace velto
