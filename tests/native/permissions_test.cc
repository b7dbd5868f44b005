#include "config/permissions.h"

#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace velto::config {
namespace {

constexpr char kOrigin[] = "velto://localhost";

TEST(Permissions, AdmitsTheCoreDefaultSetOf92Operations) {
  std::map<std::string, size_t> counts;
  std::set<std::string> names;
  for (const AdmittedArea& area : admitted_areas()) {
    counts[std::string(area.area)] = area.operations.size();
    for (std::string_view op : area.operations) names.insert(std::string(area.area) + "|" + std::string(op));
  }
  std::map<std::string, size_t> expected{{"app", 8},  {"event", 4},     {"image", 5},
                                         {"menu", 22}, {"path", 8},      {"resources", 1},
                                         {"tray", 12}, {"webview", 4},   {"window", 28}};
  EXPECT_EQ(counts, expected);
  EXPECT_EQ(names.size(), 92u);  // no duplicates
  for (const std::string& name : names) EXPECT_TRUE(admits(name, "main", kOrigin)) << name;
}

TEST(Permissions, RefusesWindowActionsFacilitiesAndExit) {
  for (const char* op : {"window|set_title", "window|set_position", "window|hide", "window|start_dragging",
                         "window|set_ignore_cursor_events", "window|toggle_maximize", "webview|set_zoom",
                         "app|exit", "app|hide", "autostart|enable", "dialog|message", "dialog|open",
                         "global-shortcut|register", "opener|open_url", "updater|check", "event",
                         "", "event|", "|listen", "event|listen|x", "Event|listen", "event|LISTEN"}) {
    EXPECT_FALSE(admits(op, "main", kOrigin)) << op;
  }
}

TEST(Permissions, QueriesAndFamiliesAreAdmitted) {
  for (const char* op : {"window|title", "window|scale_factor", "window|cursor_position",
                         "window|internal_toggle_maximize", "webview|internal_toggle_devtools", "menu|new",
                         "tray|new", "image|new", "event|emit", "event|listen"}) {
    EXPECT_TRUE(admits(op, "main", kOrigin)) << op;
  }
}

TEST(Permissions, OnlyWindowMainWithOurOwnPage) {
  EXPECT_FALSE(admits("event|listen", "other", kOrigin));
  EXPECT_FALSE(admits("event|listen", "Main", kOrigin));
  EXPECT_FALSE(admits("event|listen", "main", "https://example.com"));
  EXPECT_FALSE(admits("event|listen", "main", "velto://localhost:1"));
  EXPECT_FALSE(admits("event|listen", "main", ""));
}

}  // namespace
}  // namespace velto::config
