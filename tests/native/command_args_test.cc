#include "core/command_args.h"

#include <memory>

#include <gtest/gtest.h>

#include "core/command_call.h"

namespace velto {
namespace {

using json = nlohmann::ordered_json;

// The plain text of the failure, or "" when reading succeeded.
template <typename F>
std::string failure(F read) {
  try {
    read();
  } catch (const ArgumentError& error) {
    return error.what();
  }
  return "";
}

TEST(CommandArgs, ReadsEachTypeFromItsJsonForm) {
  json object = json::parse(R"({"name":"a.png","enabled":false,"width":12,"scale":1.5,
                                "id":null,"tint":null,"code":"c","flag":true})");
  CommandArgs args("cmd", &object);
  EXPECT_EQ(args.text("name"), "a.png");
  EXPECT_FALSE(args.boolean("enabled"));
  EXPECT_EQ(args.number("width"), 12.0);
  EXPECT_EQ(args.number("scale"), 1.5);
  EXPECT_EQ(args.optional_text("id"), std::nullopt);      // null is absent
  EXPECT_EQ(args.optional_text("missing"), std::nullopt);
  EXPECT_EQ(args.optional_text("code"), "c");
  EXPECT_EQ(args.optional_boolean("tint"), std::nullopt);
  EXPECT_EQ(args.optional_boolean("flag"), true);
}

TEST(CommandArgs, MissingAndMistypedArgumentsAreNamedInPlainText) {
  json object = json::parse(R"({"enabled":"true","key":null,"width":"12","id":5,"tint":1})");
  CommandArgs args("set_desktop_option", &object);
  struct Case {
    std::string text;
    std::vector<std::string> parts;
  } cases[] = {
      {failure([&] { args.boolean("missing"); }), {"`missing`", "`set_desktop_option`", "missing required key"}},
      {failure([&] { args.boolean("enabled"); }), {"`enabled`", "invalid type: string \"true\"", "expected a boolean"}},
      {failure([&] { args.text("key"); }), {"`key`", "invalid type: null", "expected a string"}},
      {failure([&] { args.number("width"); }), {"`width`", "expected a number"}},
      {failure([&] { args.optional_text("id"); }), {"`id`", "integer `5`"}},
      {failure([&] { args.optional_boolean("tint"); }), {"`tint`", "expected a boolean or null"}},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.text.empty());
    for (const std::string& part : c.parts) EXPECT_NE(c.text.find(part), std::string::npos) << c.text;
  }
}

TEST(CommandArgs, ArgumentsThatAreNotAnObjectFailTheFirstKeyedRead) {
  json array = json::array({1});
  for (const json* object : {static_cast<const json*>(nullptr), static_cast<const json*>(&array)}) {
    CommandArgs args("save_dxf", object);
    std::string text = failure([&] { args.optional_text("id"); });
    EXPECT_NE(text.find("raw bytes"), std::string::npos) << text;
    EXPECT_NE(text.find("`save_dxf`"), std::string::npos);
  }
}

TEST(CommandArgs, ReadsHitRegionsWithTheirDefaultRadius) {
  json object = json::parse(R"({"regions":[
      {"kind":"circle","left":1,"top":2,"width":3,"height":4},
      {"kind":"roundRect","left":0.5,"top":0,"width":10,"height":20,"radius":17,"extra":"ignored"},
      {"kind":"roundRect","left":0,"top":0,"width":1,"height":1,"radius":null}]})");
  std::vector<HitRegion> regions = CommandArgs("set_hit_regions", &object).hit_regions("regions");
  ASSERT_EQ(regions.size(), 3u);
  EXPECT_EQ(regions[0], (HitRegion{"circle", 1, 2, 3, 4, 18}));
  EXPECT_EQ(regions[1], (HitRegion{"roundRect", 0.5, 0, 10, 20, 17}));
  EXPECT_EQ(regions[2].radius, 18);
  json empty = json::parse(R"({"regions":[]})");
  EXPECT_TRUE(CommandArgs("set_hit_regions", &empty).hit_regions("regions").empty());
}

TEST(CommandArgs, ABadHitRegionFailsTheWholeList) {
  const char* lists[] = {
      R"({"regions":{}})",
      R"({"regions":[1]})",
      R"({"regions":[{"left":0,"top":0,"width":1,"height":1}]})",
      R"({"regions":[{"kind":"circle","left":"0","top":0,"width":1,"height":1}]})",
      R"({"regions":[{"kind":"circle","left":0,"top":0,"width":1,"height":1,"radius":"4"}]})",
      R"({"regions":[{"kind":7,"left":0,"top":0,"width":1,"height":1}]})",
      R"({"regions":null})",
  };
  for (const char* text : lists) {
    json object = json::parse(text);
    std::string message = failure([&] { CommandArgs("set_hit_regions", &object).hit_regions("regions"); });
    EXPECT_NE(message.find("`regions`"), std::string::npos) << text << " -> " << message;
  }
}

TEST(CommandArgs, AnUnregisteredStateIsAPlainTextFailure) {
  std::string text = failure([] { required_state<int>("desktop_status", "DesktopState", nullptr); });
  EXPECT_NE(text.find("DesktopState"), std::string::npos);
  EXPECT_NE(text.find("must be registered before the command is used"), std::string::npos);
  EXPECT_EQ(*required_state("x", "y", std::make_shared<int>(3)), 3);
}

TEST(Answers, MapsAreWrittenInByteOrderAndRecordsKeepTheirs) {
  json status;
  status["version"] = "0.1.50";
  status["issues"] = json::array({to_value(ErrorRecord{"A_B", "m", 5})});
  status["Zeta"] = 1;
  status["\xc3\xa9t\xc3\xa9"] = 2;  // a UTF-8 key sorts after every ASCII one
  status["alpha"] = nullptr;
  EXPECT_EQ(sorted_map(status).dump(),
            R"({"Zeta":1,"alpha":null,"issues":[{"code":"A_B","message":"m","time":5}],"version":"0.1.50",)"
            "\"\xc3\xa9t\xc3\xa9\":2}");
  EXPECT_EQ(sorted_map(json::array({2, 1})).dump(), "[2,1]");
}

}  // namespace
}  // namespace velto
