#include "desktop/window/dbus_menu_layout.h"

#include <gtest/gtest.h>

#include "desktop/window/tray_menu.h"

namespace velto {
namespace {

std::string text_of(const MenuProperty& property) {
  if (const auto* s = std::get_if<std::string>(&property.value)) return property.name + "=" + *s;
  return property.name + "=" + (std::get<bool>(property.value) ? "true" : "false");
}

std::vector<std::string> texts(const MenuNode& node) {
  std::vector<std::string> result;
  for (const auto& property : node.properties) result.push_back(text_of(property));
  return result;
}

TEST(DbusMenuLayout, TheRootHoldsTheTrayItemsInOrderWithTheirTexts) {
  DbusMenuLayout menu(tray_items());
  auto root = menu.layout(0, -1, {});
  ASSERT_TRUE(root);
  EXPECT_EQ(root->id, 0);
  EXPECT_EQ(texts(*root), std::vector<std::string>{"children-display=submenu"});
  ASSERT_EQ(root->children.size(), 8u);
  std::vector<std::string> labels;
  for (std::size_t i = 0; i < root->children.size(); ++i) {
    const MenuNode& child = root->children[i];
    EXPECT_EQ(child.id, static_cast<std::int32_t>(i + 1));
    EXPECT_TRUE(child.children.empty());
    ASSERT_EQ(child.properties.size(), 3u);
    labels.push_back(std::get<std::string>(child.properties[0].value));
    EXPECT_EQ(texts(child)[1], "enabled=true");
    EXPECT_EQ(texts(child)[2], "visible=true");
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Show Velto", "Hide Velto", "Settings", "Open output folder",
                                              "Move to next display", "Reset circle position", "About Velto",
                                              "Quit Velto"}));
}

TEST(DbusMenuLayout, DepthAndPropertyNamesLimitTheAnswer) {
  DbusMenuLayout menu(tray_items());
  EXPECT_TRUE(menu.layout(0, 0, {})->children.empty());
  EXPECT_EQ(menu.layout(0, 1, {})->children.size(), 8u);
  auto labels_only = menu.layout(0, -1, {"label"});
  EXPECT_TRUE(labels_only->properties.empty());
  EXPECT_EQ(texts(labels_only->children[7]), std::vector<std::string>{"label=Quit Velto"});

  auto item = menu.layout(3, -1, {});
  ASSERT_TRUE(item);
  EXPECT_EQ(texts(*item)[0], "label=Settings");
  EXPECT_TRUE(item->children.empty());
  for (std::int32_t unknown : {-1, 9, 1000}) EXPECT_FALSE(menu.layout(unknown, -1, {})) << unknown;
}

TEST(DbusMenuLayout, GroupPropertiesSkipUnknownIds) {
  DbusMenuLayout menu(tray_items());
  auto nodes = menu.properties({8, 42, 0, -3, 1}, {"label", "nothing"});
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(texts(nodes[0]), std::vector<std::string>{"label=Quit Velto"});
  EXPECT_TRUE(nodes[1].properties.empty());
  EXPECT_EQ(texts(nodes[2]), std::vector<std::string>{"label=Show Velto"});
}

TEST(DbusMenuLayout, OnlyAClickOnAnItemChoosesIt) {
  DbusMenuLayout menu(tray_items());
  const struct {
    std::int32_t id;
    const char* event;
    std::optional<std::string> chosen;
  } cases[] = {
      {1, "clicked", "show"}, {8, "clicked", "quit"},   {5, "clicked", "display"},
      {0, "clicked", {}},     {9, "clicked", {}},       {-1, "clicked", {}},
      {1, "hovered", {}},     {1, "Clicked", {}},       {2, "opened", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(menu.chosen(c.id, c.event), c.chosen) << c.id << " " << c.event;
}

TEST(DbusMenuLayout, LabelsDoubleUnderscoresSoNoneBecomesAMnemonic) {
  EXPECT_EQ(dbus_menu_label("Quit Velto"), "Quit Velto");
  EXPECT_EQ(dbus_menu_label("_a__b_"), "__a____b__");
  EXPECT_EQ(dbus_menu_label(""), "");
}

}  // namespace
}  // namespace velto
