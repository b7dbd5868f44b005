#include "shell/page_bridge.h"

#include <gtest/gtest.h>

#include "core/command_contract.h"
#include "shell_doubles.h"

namespace velto {
namespace {

using json = nlohmann::ordered_json;
using testing::FakeShell;
using testing::RecordingResponder;

const Caller kOwnPage{"main", "velto://localhost", true};

class PageBridgeTest : public ::testing::Test {
 protected:
  PageBridgeTest() : dispatcher_(table(), app_, shell_), bridge_(dispatcher_, shell_) {}

  CommandTable table() {
    CommandTable commands;
    commands.add({"desktop_status", Runs::kMain, [this](CommandCall& call) {
                    ++calls_;
                    call.answer(json{{"b", 1}, {"a", "é"}});
                  }});
    commands.add({"read_output_dxf", Runs::kMain, [](CommandCall& call) { call.answer(call.args().text("id")); }});
    return commands;
  }

  // Sends one message; the answer as {ok, value}.
  std::pair<bool, json> send(const std::string& message, const Caller& caller = kOwnPage) {
    auto responder = std::make_shared<RecordingResponder>();
    bridge_.handle(message, caller, responder);
    auto answer = responder->wait();
    EXPECT_TRUE(answer) << message;
    EXPECT_EQ(responder->count(), 1);
    return answer ? *answer : std::make_pair(false, json());
  }

  AppHandle app_;
  FakeShell shell_;
  Dispatcher dispatcher_;
  PageBridge bridge_;
  int calls_ = 0;
};

TEST_F(PageBridgeTest, CommandsFromOurPageReachTheDispatcher) {
  auto [ok, value] = send(R"({"kind":"command","name":"desktop_status","args":{}})");
  EXPECT_TRUE(ok);
  EXPECT_EQ(value.dump(), R"({"b":1,"a":"é"})");
  EXPECT_EQ(send(R"({"kind":"command","name":"read_output_dxf","args":{"id":"7","extra":1}})").second, "7");
  EXPECT_EQ(send(R"({"kind":"command","name":"desktop_status"})").first, true);  // no args: an empty object
}

TEST_F(PageBridgeTest, CommandsAreServedOnlyToOurPageInWindowMain) {
  for (const Caller& caller : {Caller{"main", "https://example.com", true}, Caller{"main", "", true},
                               Caller{"other", "velto://localhost", true}, Caller{"main", "velto://localhost:8080", true}}) {
    auto [ok, value] = send(R"({"kind":"command","name":"desktop_status","args":{}})", caller);
    EXPECT_FALSE(ok);
    EXPECT_EQ(value, "Command desktop_status is not served to this page.");
  }
  EXPECT_EQ(calls_, 0);
}

TEST_F(PageBridgeTest, OnlyTheTopFrameIsAnswered) {
  Caller subframe = kOwnPage;
  subframe.top_frame = false;
  for (const char* message : {R"({"kind":"command","name":"desktop_status","args":{}})",
                              R"({"kind":"op","op":"event|listen","args":{"event":"velto-x"}})"}) {
    auto [ok, value] = send(message, subframe);
    EXPECT_FALSE(ok);
    EXPECT_EQ(value, "The shell answers only the page's top frame.");
  }
  EXPECT_EQ(calls_, 0);
}

TEST(PageTransport, TheFrameKeyIsWrittenIntoTheScriptAndTakenOffEachMessage) {
  auto key = new_frame_key();
  ASSERT_TRUE(key);
  EXPECT_EQ(key->size(), 32u);
  EXPECT_NE(new_frame_key(), key);
  EXPECT_EQ(interface_script_with_key("var k = '@VELTO_FRAME_KEY@'; post(k + t);", *key),
            "var k = '" + *key + "'; post(k + t);");

  std::string message = *key + R"({"kind":"command"})";
  EXPECT_TRUE(take_frame_key(message, *key));
  EXPECT_EQ(message, R"({"kind":"command"})");
  for (std::string other : {std::string(R"({"kind":"command"})"), key->substr(1) + "{}", std::string("@VELTO_FRAME_KEY@{}"),
                            std::string(key->substr(0, 31))}) {
    std::string before = other;
    EXPECT_FALSE(take_frame_key(other, *key)) << before;
    EXPECT_EQ(other, before);
  }
  std::string any = "{}";
  EXPECT_FALSE(take_frame_key(any, ""));
}

TEST_F(PageBridgeTest, UnknownNamesUnreadableCallsAndRawArguments) {
  EXPECT_EQ(send(R"({"kind":"command","name":"desktop_status ","args":{}})").second,
            "Command desktop_status  not found");
  for (const char* message : {"", "not json", "[1]", R"({"kind":"other"})", R"({"name":"desktop_status"})",
                              "{\"kind\":\"command\"} trailing"}) {
    auto [ok, value] = send(message);
    EXPECT_FALSE(ok);
    EXPECT_EQ(value, "The shell could not read this call.") << message;
  }
  auto [ok, value] = send(R"({"kind":"command","name":"read_output_dxf","args":"id=7"})");
  EXPECT_FALSE(ok);
  EXPECT_NE(value.get<std::string>().find("raw bytes"), std::string::npos);
}

// Far deeper than any real call; copying or dumping it recursively would
// overflow the stack, so it is refused while it is read.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST_F(PageBridgeTest, DeeplyNestedMessagesAreRefusedWhileRead) {
  std::string deep = nested(100000);
  for (const std::string& message :
       {R"({"kind":"command","name":"read_output_dxf","args":{"id":"7","deep":)" + deep + "}}",
        R"({"kind":"op","op":"event|emit","args":{"event":"velto-x","payload":)" + deep + "}}"}) {
    auto [ok, value] = send(message);
    EXPECT_FALSE(ok);
    EXPECT_EQ(value, "The shell could not read this call.");
  }
  EXPECT_TRUE(shell_.events.empty());

  // The message object and its args are two levels of the limit.
  auto emit = [](std::size_t payload_depth) {
    return R"({"kind":"op","op":"event|emit","args":{"event":"velto-x","payload":)" + nested(payload_depth) + "}}";
  };
  EXPECT_TRUE(send(emit(kMessageDepthLimit - 2)).first);
  EXPECT_FALSE(send(emit(kMessageDepthLimit - 1)).first);
  ASSERT_EQ(shell_.events.size(), 1u);
  EXPECT_EQ(shell_.events[0].second.dump(), nested(kMessageDepthLimit - 2));
}

TEST_F(PageBridgeTest, MessagesAreReadStrictly) {
  using namespace std::string_literals;
  const std::string status = R"({"kind":"command","name":"desktop_status","args":{}})";
  for (const std::string& message : {
           R"({"kind":"command","name":"desktop_status","name":"read_output_dxf","args":{"id":"1"}})"s,
           R"({"kind":"command","kind":"op","name":"desktop_status","args":{}})"s,
           R"({"kind":"command","name":"read_output_dxf","args":{"id":"1","id":"2"}})"s,
           R"({"kind":"op","op":"event|emit","args":{"event":"velto-x","payload":{"a":1,"a":2}}})"s,
           "\xEF\xBB\xBF" + status,
           status + "\0"s,
           status + "\0 {}"s,
       }) {
    auto [ok, value] = send(message);
    EXPECT_FALSE(ok) << message;
    EXPECT_EQ(value, "The shell could not read this call.") << message;
  }
  EXPECT_EQ(calls_, 0);
  EXPECT_TRUE(shell_.events.empty());
  EXPECT_TRUE(send(status).first);  // the same call read once, whole
}

TEST_F(PageBridgeTest, RepliesShowOnlyAShortPrefixOfAnUnknownName) {
  std::string huge(1 << 20, 'a');
  auto [ok, value] = send(R"({"kind":"command","name":")" + huge + R"(","args":{}})");
  EXPECT_FALSE(ok);
  EXPECT_EQ(value, "Command " + std::string(kShownNameBytes, 'a') + "… not found");

  // Cut between characters, never inside one.
  std::string accented;
  while (accented.size() < 3 * kShownNameBytes) accented += "é";
  std::string reply = send(R"({"kind":"command","name":")" + accented + R"(","args":{}})").second;
  std::string shown = reply.substr(8, reply.size() - 8 - std::string("… not found").size());
  EXPECT_LE(shown.size(), kShownNameBytes);
  EXPECT_EQ(shown, accented.substr(0, shown.size()));
  EXPECT_EQ(shown.size() % 2, 0u);

  EXPECT_EQ(send(R"({"kind":"command","name":")" + huge + R"("})", {"main", "https://example.com", true}).second,
            "Command " + std::string(kShownNameBytes, 'a') + "… is not served to this page.");
  std::string op = send(R"({"kind":"op","op":")" + huge + R"(","args":{}})").second;
  EXPECT_EQ(op.substr(0, kShownNameBytes + 4), std::string(kShownNameBytes, 'a') + "… ");
  EXPECT_LT(op.size(), 200u);
}

TEST_F(PageBridgeTest, BuiltInOperationsPassThePermissionSet) {
  auto refused = send(R"({"kind":"op","op":"app|exit","args":{"code":0}})");
  EXPECT_FALSE(refused.first);
  EXPECT_EQ(refused.second, "app|exit not allowed. The permission set of window \"main\" does not admit it.");
  EXPECT_FALSE(send(R"({"kind":"op","op":"window|set_title","args":{"title":"x"}})").first);
  EXPECT_FALSE(send(R"({"kind":"op","op":"event|listen","args":{"event":"a"}})", {"main", "https://evil.example"}).first);

  auto offered = send(R"({"kind":"op","op":"window|title","args":{}})");  // admitted, not offered here
  EXPECT_FALSE(offered.first);
  EXPECT_EQ(offered.second, "window|title is not available in this shell.");
}

TEST_F(PageBridgeTest, ListenersGetIdsAndEmittedEventsGoToThePage) {
  json first = send(R"({"kind":"op","op":"event|listen","args":{"event":"velto-layout-changed"}})").second;
  json second = send(R"({"kind":"op","op":"event|listen","args":{"event":"velto-layout-changed"}})").second;
  EXPECT_TRUE(first.is_number_integer());
  EXPECT_GT(second.get<long long>(), first.get<long long>());
  EXPECT_TRUE(send(R"({"kind":"op","op":"event|unlisten","args":{"event":"x","id":1}})").first);
  EXPECT_FALSE(send(R"({"kind":"op","op":"event|listen","args":{"event":"bad name!"}})").first);
  EXPECT_FALSE(send(R"({"kind":"op","op":"event|listen","args":{}})").first);

  EXPECT_TRUE(send(R"({"kind":"op","op":"event|emit","args":{"event":"velto-x","payload":{"z":1,"a":2}}})").first);
  EXPECT_TRUE(send(R"({"kind":"op","op":"event|emit_to","args":{"target":"main","event":"velto-y"}})").first);
  EXPECT_TRUE(send(R"({"kind":"op","op":"event|emit_to","args":{"target":"other","event":"velto-z"}})").first);
  ASSERT_EQ(shell_.events.size(), 2u);
  EXPECT_EQ(shell_.events[0].first, "velto-x");
  EXPECT_EQ(shell_.events[0].second.dump(), R"({"z":1,"a":2})");  // the page's key order
  EXPECT_EQ(shell_.events[1].second, nullptr);
}

TEST(PageTransport, ReplyAndEventTexts) {
  EXPECT_EQ(resolve_text(nullptr), R"({"ok":true,"value":null})");
  EXPECT_EQ(reject_text("plain"), R"({"ok":false,"error":"plain"})");
  EXPECT_EQ(reject_text(to_value(ErrorRecord{"C", "a \"quoted\"\nline", 3})),
            R"({"ok":false,"error":{"code":"C","message":"a \"quoted\"\nline","time":3}})");
  // A path that is not valid UTF-8 is written with a replacement character, not dropped.
  EXPECT_EQ(resolve_text(std::string("/tmp/\xff.dxf")), "{\"ok\":true,\"value\":\"/tmp/\xef\xbf\xbd.dxf\"}");

  json payload;
  payload["reset"] = false;
  EXPECT_EQ(event_dispatch_script("velto-layout-changed", payload),
            "(function(i){if(i&&i.dispatch)i.dispatch({\"event\":\"velto-layout-changed\",\"payload\":"
            "{\"reset\":false}});})(window.__VELTO_SHELL_INTERNALS__);");
  // Text from outside reaches the script as escaped JSON, never as code.
  std::string script = event_dispatch_script("velto-native-issue", "</script>\u2028\"');alert(1)//é");
  EXPECT_NE(script.find(R"("</script>\u2028\"');alert(1)//\u00e9")"), std::string::npos) << script;
}

TEST(PageTransport, EventNames) {
  for (const char* name : {"velto-layout-changed", "a", "ns:event/x_1"}) EXPECT_TRUE(valid_event_name(name)) << name;
  for (const char* name : {"", "with space", "quote'", "x;y", "é"}) EXPECT_FALSE(valid_event_name(name)) << name;
}

}  // namespace
}  // namespace velto
