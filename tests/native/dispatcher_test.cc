#include "core/dispatcher.h"

#include <atomic>
#include <future>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "config/updater_config.h"
#include "core/command_contract.h"
#include "core/desktop_state.h"
#include "desktop/updates/pending_update.h"
#include "shell_doubles.h"
#include "test_support.h"

namespace velto {
namespace {

using json = nlohmann::ordered_json;
using testing::FakeShell;
using testing::RecordingResponder;

struct Call {
  std::shared_ptr<RecordingResponder> responder = std::make_shared<RecordingResponder>();
  Invocation invocation;
  Call(std::string name, json args = json::object()) {
    invocation.name = std::move(name);
    invocation.args = std::make_shared<const json>(std::move(args));
    invocation.responder = responder;
    invocation.window_label = "main";
  }
};

class DispatcherTest : public ::testing::Test {
 protected:
  Dispatcher make(CommandTable table) { return Dispatcher(std::move(table), app_, shell_); }
  AppHandle app_;
  FakeShell shell_;
};

TEST_F(DispatcherTest, OnlyExactNamesAreCommands) {
  std::atomic<int> runs = 0;
  CommandTable table;
  table.add({"desktop_status", Runs::kMain, [&](CommandCall& call) { ++runs; call.answer(1); }});
  Dispatcher dispatcher = make(std::move(table));
  for (const char* name : {"Desktop_status", "desktop_status ", " desktop_status", "desktop", "", "DESKTOP_STATUS"}) {
    Call call(name);
    EXPECT_FALSE(dispatcher.dispatch(std::move(call.invocation))) << name;
    EXPECT_EQ(call.responder->count(), 0);  // the shell answers its not-found text
  }
  Call call("desktop_status");
  EXPECT_TRUE(dispatcher.dispatch(std::move(call.invocation)));
  EXPECT_EQ(runs, 1);
}

TEST_F(DispatcherTest, AMainCommandAnswersBeforeDispatchReturns) {
  CommandTable table;
  table.add({"system_resources", Runs::kMain, [](CommandCall& call) { call.answer(json{{"cores", 8}}); }});
  table.add({"quit_app", Runs::kMain, [](CommandCall& call) { call.answer(); }});
  Dispatcher dispatcher = make(std::move(table));
  Call resources("system_resources"), quit("quit_app");
  dispatcher.dispatch(std::move(resources.invocation));
  dispatcher.dispatch(std::move(quit.invocation));
  ASSERT_EQ(resources.responder->count(), 1);
  EXPECT_EQ(resources.responder->wait()->second.dump(), R"({"cores":8})");
  EXPECT_EQ(quit.responder->wait()->second, nullptr);  // no value: JSON null
}

TEST_F(DispatcherTest, FailuresBecomeRecordsOrPlainText) {
  CommandTable table;
  table.add({"list_outputs", Runs::kMain,
             [](CommandCall& call) { call.fail(ErrorRecord{"HISTORY_BUSY", "Try again.", 42}); }});
  table.add({"set_desktop_option", Runs::kMain, [](CommandCall& call) {
               std::string key = call.args().text("key");
               bool enabled = call.args().boolean("enabled");
               call.answer(key + (enabled ? "on" : "off"));
             }});
  table.add({"read_output_dxf", Runs::kMain, [](CommandCall&) { throw std::runtime_error("disk"); }});
  table.add({"plugin_status", Runs::kMain, [](CommandCall&) {}});
  Dispatcher dispatcher = make(std::move(table));

  Call record("list_outputs");
  dispatcher.dispatch(std::move(record.invocation));
  auto answer = record.responder->wait();
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->first);
  EXPECT_EQ(answer->second.dump(), R"({"code":"HISTORY_BUSY","message":"Try again.","time":42})");

  Call mistyped("set_desktop_option", json{{"key", "shortcut"}, {"enabled", "true"}});
  dispatcher.dispatch(std::move(mistyped.invocation));
  answer = mistyped.responder->wait();
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->first);
  ASSERT_TRUE(answer->second.is_string());
  EXPECT_NE(answer->second.get<std::string>().find("`enabled`"), std::string::npos);

  Call thrown("read_output_dxf", json{{"id", "1"}});
  dispatcher.dispatch(std::move(thrown.invocation));
  EXPECT_TRUE(thrown.responder->wait()->second.is_string());

  Call silent("plugin_status");
  dispatcher.dispatch(std::move(silent.invocation));
  answer = silent.responder->wait();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->second, "The command plugin_status ended without an answer.");
  EXPECT_EQ(silent.responder->count(), 1);
}

TEST_F(DispatcherTest, TasksRunOffTheMainThreadWhileMainCommandsStillAnswer) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::thread::id main_thread = std::this_thread::get_id();
  std::atomic<bool> off_main = false;
  CommandTable table;
  table.add({"save_dxf", Runs::kTask, [&, released](CommandCall& call) {
               off_main = std::this_thread::get_id() != main_thread;
               std::string name = call.args().text("name");
               auto saved = call.block_on([released, name] {
                 released.wait();
                 return name + ".dxf";
               });
               call.answer(*saved);
             }});
  table.add({"desktop_status", Runs::kMain, [](CommandCall& call) { call.answer("status"); }});
  Dispatcher dispatcher = make(std::move(table));

  Call save("save_dxf", json{{"name", "part"}, {"content", "0\nEOF"}});
  EXPECT_TRUE(dispatcher.dispatch(std::move(save.invocation)));
  EXPECT_FALSE(save.responder->wait(std::chrono::milliseconds(100)));  // still waiting
  Call status("desktop_status");
  dispatcher.dispatch(std::move(status.invocation));
  EXPECT_EQ(status.responder->wait()->second, "status");

  release.set_value();
  auto answer = save.responder->wait();
  ASSERT_TRUE(answer);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->second, "part.dxf");
  EXPECT_TRUE(off_main);
}

TEST_F(DispatcherTest, ABlockingStepWithoutAResultIsTheCommandsOwnFailure) {
  CommandTable table;
  table.add({"choose_output_folder", Runs::kTask, [](CommandCall& call) {
               auto chosen = call.block_on([]() -> std::string { throw std::runtime_error("dialog died"); });
               if (!chosen) {
                 call.fail(ErrorRecord{"FOLDER_PICKER", "The folder picker stopped unexpectedly. Try again.", 1});
                 return;
               }
               call.answer(*chosen);
             }});
  table.add({"capture_region", Runs::kTask, [](CommandCall& call) { call.args().number("width"); }});
  Dispatcher dispatcher = make(std::move(table));

  Call choose("choose_output_folder");
  dispatcher.dispatch(std::move(choose.invocation));
  EXPECT_EQ(choose.responder->wait()->second["code"], "FOLDER_PICKER");

  Call capture("capture_region", json{{"width", "10"}});
  dispatcher.dispatch(std::move(capture.invocation));
  auto answer = capture.responder->wait();
  ASSERT_TRUE(answer);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->second.is_string());  // argument failures of tasks are plain text too
}

TEST_F(DispatcherTest, ACommandNeverAnswersTwice) {
  CommandTable table;
  table.add({"hide_app", Runs::kMain, [](CommandCall& call) {
               call.answer(1);
               call.fail_text("late");
               call.answer(2);
             }});
  Dispatcher dispatcher = make(std::move(table));
  Call call("hide_app");
  dispatcher.dispatch(std::move(call.invocation));
  EXPECT_EQ(call.responder->count(), 1);
  EXPECT_EQ(call.responder->wait()->second, 1);
}

TEST_F(DispatcherTest, AWindowCommandNeedsTheInvokingWindow) {
  CommandTable table;
  table.add({"set_hit_regions", Runs::kMain, [](CommandCall& call) { call.answer(call.window_label()); }});
  Dispatcher dispatcher = make(std::move(table));
  Call call("set_hit_regions");
  call.invocation.window_label.clear();
  dispatcher.dispatch(std::move(call.invocation));
  EXPECT_TRUE(call.responder->wait()->second.is_string());
  EXPECT_FALSE(call.responder->wait()->first);
}

TEST(CommandTableTest, ANameIsAddedOnce) {
  CommandTable table;
  table.add({"quit_app", Runs::kMain, [](CommandCall&) {}});
  EXPECT_THROW(table.add({"quit_app", Runs::kMain, [](CommandCall&) {}}), std::logic_error);
}

class ProgramCommandsTest : public ::testing::Test {
 protected:
  CommandTable table() { return program_commands(CommandServices{opener_, launcher_, nullptr}); }
  json run(Dispatcher& dispatcher, const std::string& name, json args = json::object()) {
    Call call(name, std::move(args));
    EXPECT_TRUE(dispatcher.dispatch(std::move(call.invocation))) << name;
    auto answer = call.responder->wait();
    EXPECT_TRUE(answer) << name;
    return answer ? answer->second : json();
  }
  testing::NoOpener opener_;
  testing::NoLauncher launcher_;
  AppHandle app_;
  FakeShell shell_;
};

TEST_F(ProgramCommandsTest, EveryRowIsAContractCommandRunAsTheContractSays) {
  std::set<std::string> names;
  int tasks = 0;
  CommandTable commands = table();
  std::size_t built = 0;
  for (const ContractCommand& command : command_contract()) {
    names.insert(std::string(command.name));
    if (command.runs == Runs::kTask) ++tasks;
    if (const CommandRow* row = commands.find(command.name)) {
      ++built;
      EXPECT_EQ(row->runs, command.runs) << command.name;
    }
  }
  EXPECT_EQ(names.size(), 24u);
  EXPECT_EQ(tasks, 8);
  EXPECT_EQ(built, 24u);  // every area is built
  EXPECT_EQ(commands.size(), built);  // no row outside the contract
}

TEST_F(ProgramCommandsTest, ANameOutsideTheContractIsNotFound) {
  Dispatcher dispatcher(table(), app_, shell_);
  for (const char* name : {"Plugin_status", "plugin_status ", "run_script"}) {
    Call call(name, json::object());
    EXPECT_FALSE(dispatcher.dispatch(std::move(call.invocation))) << name;
  }
}

TEST_F(ProgramCommandsTest, BodiesNeedTheDesktopStateRegistered) {
  Dispatcher dispatcher(table(), app_, shell_);
  for (const char* name : {"list_outputs", "save_dxf", "read_output_glb"}) {
    json answer = run(dispatcher, name, json{{"name", "a.png"}, {"content", "x"}, {"id", "1"}});
    ASSERT_TRUE(answer.is_string()) << name;
    EXPECT_NE(answer.get<std::string>().find("must be registered before the command is used"), std::string::npos);
  }
}

TEST_F(ProgramCommandsTest, RowsReachTheirBodies) {
  testing::TempDir dir;
  testing::FakeKnownFolders folders;
  folders.roaming = dir / "roaming";
  folders.docs = dir / "docs";
  auto state = load_desktop_state(folders);
  ASSERT_TRUE(state);
  app_.manage(state.value());
  Dispatcher dispatcher(table(), app_, shell_);

  EXPECT_EQ(run(dispatcher, "list_outputs"), json::array());
  EXPECT_EQ(run(dispatcher, "read_output_dxf", json{{"id", "nope"}})["code"], "OUTPUT_NOT_FOUND");
  EXPECT_EQ(run(dispatcher, "read_output_glb", json{{"id", "nope"}})["code"], "OUTPUT_NOT_FOUND");
  EXPECT_EQ(run(dispatcher, "save_glb_thumb", json{{"filename", "../x.glb"}, {"encoded", ""}}), nullptr);
  EXPECT_TRUE(run(dispatcher, "save_dxf", json{{"name", "a.png"}}).is_string());  // content missing
  EXPECT_EQ(run(dispatcher, "save_glb", json{{"name", "a.png"}, {"encoded", "bm90IGEgZ2xi"}})["code"], "GLB_INVALID");
  EXPECT_EQ(run(dispatcher, "open_glb", json{{"filename", "a/b.glb"}})["code"], "OUTPUT_NOT_FOUND");
  EXPECT_EQ(run(dispatcher, "open_saved_output", json{{"id", "nope"}})["code"], "OUTPUT_NOT_FOUND");
  EXPECT_EQ(run(dispatcher, "save_dxf", json{{"name", "part.png"}, {"content", "x"}})["code"], "DXF_INVALID");
}

TEST_F(ProgramCommandsTest, UpdateRowsTakeThePendingSlot) {
  Dispatcher dispatcher(table(), app_, shell_);
  json unregistered = run(dispatcher, "install_update");
  ASSERT_TRUE(unregistered.is_string());
  EXPECT_NE(unregistered.get<std::string>().find("`Pending`"), std::string::npos);

  app_.manage(std::make_shared<Pending>());
  EXPECT_EQ(run(dispatcher, "install_update")["code"], "UPDATE_REQUIRED");
  EXPECT_TRUE(run(dispatcher, "check_updates", json{{"code", 5}}).is_string());  // not a text
  json checked = run(dispatcher, "check_updates", json{{"code", nullptr}});
  if (updater_config()) EXPECT_EQ(checked["code"], "UPDATE_ACCESS");
  else EXPECT_EQ(checked, json({{"status", "notConfigured"}}));
}

}  // namespace
}  // namespace velto
